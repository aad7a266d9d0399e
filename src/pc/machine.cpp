/*
 * Emulates a PC for a program written against DOS and BIOS: flat memory, a BIOS data area, a few
 * I/O ports and a table of interrupt services. Construction fills the data area before the BIOS
 * and DOS services are installed; afterwards raise() dispatches to them by number. No thread
 * refreshes the display. Interrupts and reads of the tick counter double as chances to compare
 * video memory with a remembered copy and call the presenter, while present() shows it
 * unconditionally. Ticks are computed from the clock when read, not counted.
 */
#include "pc/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host_base/no_color.h"
#include "pc/bios/services.h"
#include "pc/bios/video_modes.h"
#include "pc/bios_data_area.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

extern char** environ;

namespace pc {

namespace {

// Not owned: set_current and ScopedMachine store a plain pointer, and the machine's destructor
// clears it if it still points there.
Machine* current_machine = nullptr;

constexpr uint32_t kPitHz = 1193180;
constexpr uint16_t kColourCrtPort = 0x3D4;
constexpr uint16_t kMonoCrtPort = 0x3B4;

}  // namespace

MachineConfig MachineConfig::from_host() {
  MachineConfig config;
  config.monochrome = no_color_requested();
  // The error_code overloads keep a failed lookup from throwing: a working directory that cannot
  // be read gives an empty path, and an unreadable /proc/self/exe leaves program_dir at its
  // default.
  std::error_code error;
  config.host_start_dir = std::filesystem::current_path(error).string();
  if (const char* drives = std::getenv("DOS_DRIVES")) config.dos_drives = drives;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    config.environment.emplace_back(*entry);
  }
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) config.program_dir = exe.parent_path().string();
  return config;
}

Machine::Machine(const MachineConfig& config, Presenter& presenter, Clock& clock)
    : config_(config), presenter_(&presenter), clock_(&clock), memory_(memory_map::kSize, 0) {
  // Must come before the data area is reset, because that ends in sync_ticks, which measures from
  // this moment.
  start_us_ = clock_->now_us();
  reset_bios_data_area();
  cpu_.ds = memory_map::kDataSegment;
  cpu_.es = memory_map::kDataSegment;
  bios::install(*this);
  dos_ = std::make_unique<dos::State>(config_, *this);
  dos::install(*this);
  // The display starts out as blank as video memory.
  remember_shown();
  shown_checked_us_ = clock_->coarse_now_us();
}

Machine::~Machine() {
  if (current_machine == this) current_machine = nullptr;
}

void Machine::reset_bios_data_area() {
  // One diskette drive, 80x25 colour or monochrome display.
  const uint16_t video_bits = config_.monochrome ? 0x30 : 0x20;
  set_bda_word(bda::kEquipmentWord, uint16_t(0x0001 | video_bits));
  set_bda_word(bda::kMemorySizeKb, 640);
  set_bda_byte(bda::kVideoMode, config_.monochrome ? 7 : 3);
  set_bda_word(bda::kColumns, 80);
  set_bda_word(bda::kPageSize, 4096);
  set_bda_word(bda::kPageStart, 0);
  for (int page = 0; page < 8; ++page) set_bda_word(uint16_t(bda::kCursorPositions + 2 * page), 0);
  set_bda_word(bda::kCursorType, config_.monochrome ? 0x0B0C : 0x0607);
  set_bda_byte(bda::kActivePage, 0);
  set_bda_word(bda::kCrtPort, config_.monochrome ? kMonoCrtPort : kColourCrtPort);
  set_bda_byte(bda::kRowsMinusOne, 24);
  set_bda_byte(bda::kEgaInfo, 0);  // no EGA BIOS: screen copies take the retrace-paced path
  set_bda_byte(bda::kCgaRegister, bios::kCgaRegisterAtModeSet);
  graphics_.mode = bda_byte(bda::kVideoMode);
  // Blank text pages in light grey on black.
  const uint32_t base = memory_map::linear(text_segment(), 0);
  for (uint32_t i = 0; i < memory_map::kTextPageBytes * memory_map::kTextPages; i += 2) {
    memory_[base + i] = ' ';
    memory_[base + i + 1] = 0x07;
  }
  start_ticks_ = 0;
  sync_ticks();
}

uint8_t Machine::read_byte(uint16_t segment, uint16_t offset) {
  const uint32_t address = memory_map::linear(segment, offset);
  // The counter's four bytes are brought up to date just before they are read, so a loop polling
  // them sees time pass though nothing else advances them.
  if (address >= bda::linear(bda::kTickCounter) && address < bda::linear(bda::kTickCounter) + 4) {
    sync_ticks();
    present_if_busy();  // a program waiting on the ticks shows what it drew, as an animation
  }
  return memory_[address];
}

uint16_t Machine::read_word(uint16_t segment, uint16_t offset) {
  // The offset wraps within the segment: a word at offset 0xFFFF takes its high byte from offset
  // 0.
  return uint16_t(read_byte(segment, offset) | (read_byte(segment, uint16_t(offset + 1)) << 8));
}

void Machine::write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
  memory_[memory_map::linear(segment, offset)] = value;
}

void Machine::write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  write_byte(segment, offset, uint8_t(value & 0xFF));
  write_byte(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

std::span<uint8_t> Machine::far_span(uint16_t segment, uint16_t offset, uint32_t count) {
  // The first test keeps the subtraction in the second from wrapping below zero. A range that does
  // not fit entirely in memory yields an empty span, so callers must check the size before using
  // it.
  const uint32_t address = (uint32_t(segment) << 4) + offset;
  if (address > memory_map::kSize || count > memory_map::kSize - address) return {};
  return std::span<uint8_t>(memory_).subspan(address, count);
}

uint16_t Machine::bda_word(uint16_t offset) const {
  // Goes straight to memory, past read_byte, so reading the data area here neither syncs the ticks
  // nor presents.
  return uint16_t(memory_[0x400 + offset] | (memory_[0x401 + offset] << 8));
}

void Machine::set_bda_word(uint16_t offset, uint16_t value) {
  memory_[0x400 + offset] = uint8_t(value & 0xFF);
  memory_[0x401 + offset] = uint8_t(value >> 8);
}

uint8_t Machine::port_in(uint16_t port) {
  const uint16_t crt = bda_word(bda::kCrtPort);
  if (port == uint16_t(crt + 6)) {
    // Horizontal retrace (bit 0) toggles every read, vertical (bit 3) every second read,
    // so every wait for either edge ends within a few reads.
    const uint32_t n = status_reads_++;
    // Successive reads give 0x00, 0x01, 0x08, 0x09 and then repeat.
    return uint8_t(((n & 1) ? 0x01 : 0) | ((n & 2) ? 0x08 : 0));
  }
  if (port == 0x61) return speaker_on_ ? 0x03 : 0x00;
  return 0xFF;
}

void Machine::port_out(uint16_t port, uint8_t value) {
  switch (port) {
    // Whatever the control value, the next byte to port 0x42 is taken as the low half of the
    // divisor.
    case 0x43: timer_low_next_ = true; break;
    case 0x42:
      // The divisor arrives in two writes, low byte first: 0xA9 then 0x04 make 0x04A9, which is
      // 1193, or 1000 Hz.
      if (timer_low_next_) {
        timer_divisor_ = uint16_t((timer_divisor_ & 0xFF00) | value);
      } else {
        timer_divisor_ = uint16_t((timer_divisor_ & 0x00FF) | (value << 8));
      }
      timer_low_next_ = !timer_low_next_;
      break;
    case 0x61: {
      // The speaker sounds when both low bits are set. Writes that leave that state unchanged do
      // not reach the presenter.
      const bool on = (value & 0x03) == 0x03;
      if (on == speaker_on_) break;
      speaker_on_ = on;
      // A divisor of 0 counts as 65536, as on the timer chip, which also avoids dividing by zero;
      // it gives 18 Hz.
      const uint32_t divisor = timer_divisor_ == 0 ? 65536u : timer_divisor_;
      presenter_->speaker(on, on ? kPitHz / divisor : 0);
      break;
    }
    default: break;
  }
}

void Machine::raise(uint8_t number, Cpu& cpu) {
  // A number with no service installed is ignored, but the busy check below still runs.
  if (Service service = vectors_[number]) service(*this, cpu);
  present_if_busy();
}

void Machine::present() {
  presenter_->present(*this);
  remember_shown();
  shown_checked_us_ = clock_->coarse_now_us();
}

// A long way between two waits for a key (a load under its status window) would leave the
// display as it was before it: the presenter is asked to show video memory once it has
// waited a while and the memory moved. The look costs one coarse clock reading, and a
// compare of the shown page at most once a while.
void Machine::present_if_busy() {
  const uint64_t now = clock_->coarse_now_us();
  if (now - shown_checked_us_ < kBusyPresentUs) return;
  // Set before the comparison, so an unchanged screen also waits a full interval before it is
  // compared again.
  shown_checked_us_ = now;
  if (shown_is_current()) return;
  presenter_->present_busy(*this);
  remember_shown();
}

uint16_t Machine::shown_cursor_position() const {
  // The page comes from the display start, not from the BIOS active page, so the cursor belongs to
  // what is on view.
  const uint32_t page = (display_start_ / memory_map::kTextPageBytes) & 7;
  return bda_word(uint16_t(bda::kCursorPositions + 2 * page));
}

void Machine::remember_shown() {
  shown_.graphics = graphics_mode();
  shown_.graphics_version = graphics_.version;
  // In graphics the version number stands for the picture; the text fields keep old values, which
  // shown_is_current does not consult until a text screen has been remembered.
  if (shown_.graphics) return;
  shown_.cursor_position = shown_cursor_position();
  shown_.cursor_type = bda_word(bda::kCursorType);
  const auto cells = displayed_text();
  std::copy(cells.begin(), cells.end(), shown_.cells.begin());
}

bool Machine::shown_is_current() const {
  if (shown_.graphics != graphics_mode()) return false;
  if (shown_.graphics) return shown_.graphics_version == graphics_.version;
  const auto cells = displayed_text();
  return shown_.cursor_position == shown_cursor_position() && shown_.cursor_type == bda_word(bda::kCursorType) &&
         std::equal(cells.begin(), cells.end(), shown_.cells.begin());
}

uint16_t Machine::text_segment() const {
  return config_.monochrome ? memory_map::kMonoSegment : memory_map::kColourSegment;
}

std::span<const uint8_t> Machine::displayed_text() const {
  // A view of live memory, not a copy, 4000 bytes of character and attribute pairs; the start
  // offset wraps after eight pages.
  const uint32_t base = memory_map::linear(text_segment(), 0) + (display_start_ % (memory_map::kTextPageBytes * 8));
  return std::span<const uint8_t>(memory_).subspan(base, 80 * 25 * 2);
}

bool Machine::graphics_mode() const { return !bios::is_text_mode(bda_byte(bda::kVideoMode)); }

void Machine::sync_ticks() {
  // 18.2065 ticks per second: 1193180 / 65536.
  const uint64_t elapsed_us = clock_->now_us() - start_us_;
  // Multiplying before dividing keeps the fraction: 10 seconds give 182 ticks, where 18 a second
  // would give 180.
  const uint32_t ticks = start_ticks_ + uint32_t(elapsed_us * 1193180ull / 65536ull / 1'000'000ull);
  for (int i = 0; i < 4; ++i) memory_[bda::linear(bda::kTickCounter) + i] = uint8_t(ticks >> (8 * i));
}

// Needs a current machine: the pointer is dereferenced unchecked, so ask has_current first where
// there may be none.
Machine& current() { return *current_machine; }
bool has_current() { return current_machine != nullptr; }
void set_current(Machine* machine) { current_machine = machine; }

// Scopes nest: each remembers the machine it displaced and puts it back, so they must end in
// reverse order.
ScopedMachine::ScopedMachine(Machine& machine) : previous_(current_machine) { current_machine = &machine; }
ScopedMachine::~ScopedMachine() { current_machine = previous_; }

}  // namespace pc
