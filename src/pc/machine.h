// The emulated PC: memory, BIOS data area, ports, speaker, clock and the interrupt table.
// Programs reach it through current(); services are plain functions keyed by interrupt.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "pc/clock.h"
#include "pc/graphics_screen.h"
#include "pc/memory_map.h"
#include "pc/presenter.h"
#include "pc/registers.h"

namespace pc {

namespace dos {
struct State;
}

class Machine;
using Service = void (*)(Machine&, Cpu&);

// State a layer above the machine keeps for one machine (the PCX toolkit's buffers and
// view, the graphics library's drivers), as DOS keeps its state: made on first use and
// gone with the machine, so a new machine never sees an old one's. The machine knows
// only the slot, never what is kept in it.
class Attachment {
 public:
  virtual ~Attachment() = default;
};

struct MachineConfig {
  bool monochrome = false;               // NO_COLOR: a monochrome adapter
  std::string host_start_dir;            // the host's current directory at start
  std::string dos_drives;                // DOS_DRIVES, e.g. "D=/mnt/data;E=/tmp"
  std::vector<std::string> environment;  // NAME=value, as the host gave them
  std::string program_dir;               // host folder of the running executable

  // Everything from the host process: NO_COLOR, cwd, DOS_DRIVES, environ, /proc/self/exe.
  static MachineConfig from_host();
};

class Machine {
 public:
  Machine(const MachineConfig& config, Presenter& presenter, Clock& clock);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Presenter& presenter() { return *presenter_; }
  Clock& clock() { return *clock_; }
  Cpu& cpu() { return cpu_; }
  dos::State& dos() { return *dos_; }

  // Memory. Addresses wrap at one megabyte, as on the 8086.
  std::span<uint8_t> memory() { return memory_; }
  std::span<const uint8_t> memory() const { return memory_; }
  uint8_t read_byte(uint16_t segment, uint16_t offset);
  uint16_t read_word(uint16_t segment, uint16_t offset);
  void write_byte(uint16_t segment, uint16_t offset, uint8_t value);
  void write_word(uint16_t segment, uint16_t offset, uint16_t value);
  // A host view of count bytes at segment:offset; empty when it would pass the megabyte.
  std::span<uint8_t> far_span(uint16_t segment, uint16_t offset, uint32_t count);
  uint8_t bda_byte(uint16_t offset) const { return memory_[0x400 + offset]; }
  uint16_t bda_word(uint16_t offset) const;
  void set_bda_byte(uint16_t offset, uint8_t value) { memory_[0x400 + offset] = value; }
  void set_bda_word(uint16_t offset, uint16_t value);

  // Ports: CRT status (retrace bits toggle), speaker gate 0x61, timer 0x42/0x43.
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);

  // Interrupts.
  void install(uint8_t number, Service service) { vectors_[number] = service; }
  void raise(uint8_t number, Cpu& cpu);

  // Video as the display shows it.
  bool monochrome() const { return config_.monochrome; }
  uint16_t text_segment() const;
  uint32_t display_start() const { return display_start_; }  // byte offset of the shown page
  void set_display_start(uint32_t offset) { display_start_ = offset; }
  std::span<const uint8_t> displayed_text() const;  // 80x25 cells of the shown page
  // The BIOS mode in force is a graphics mode: the display shows graphics(), not text.
  bool graphics_mode() const;
  GraphicsScreen& graphics() { return graphics_; }
  const GraphicsScreen& graphics() const { return graphics_; }

  // Has the presenter show video memory (the program is about to wait for a key).
  void present();
  // How long a busy program may change video memory before the presenter is asked to show
  // it: a PC's display shows video memory at once, so a long load is seen under its status
  // window. Looked at after every service call and every read of the tick counter.
  static constexpr uint64_t kBusyPresentUs = 50'000;

  // The BIOS keyboard buffer: keys the presenter delivered, not yet taken.
  std::deque<uint16_t>& key_buffer() { return key_buffer_; }
  // Mouse events the presenter delivered beside the keys, not yet taken by the mouse driver.
  std::deque<MouseEvent>& mouse_queue() { return mouse_queue_; }

  // Brings the tick counter at 0x40:0x6C up to the clock's time.
  void sync_ticks();

  // The machine's one T, made on first use.
  template <typename T>
  T& attachment() {
    static_assert(std::is_base_of_v<Attachment, T> && std::is_default_constructible_v<T>);
    std::unique_ptr<Attachment>& slot = attachments_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
  }

 private:
  void reset_bios_data_area();
  void present_if_busy();
  void remember_shown();
  bool shown_is_current() const;
  uint16_t shown_cursor_position() const;

  // What the presenter was last asked to show, so an unchanged screen is not sent again.
  struct Shown {
    bool graphics = false;
    uint64_t graphics_version = 0;
    uint16_t cursor_position = 0;
    uint16_t cursor_type = 0;
    std::array<uint8_t, 80 * 25 * 2> cells{};
  };

  MachineConfig config_;
  Presenter* presenter_;
  Clock* clock_;
  Cpu cpu_;
  std::vector<uint8_t> memory_;
  std::array<Service, 256> vectors_{};
  std::unique_ptr<dos::State> dos_;
  std::deque<uint16_t> key_buffer_;
  std::deque<MouseEvent> mouse_queue_;
  Shown shown_;
  uint64_t shown_checked_us_ = 0;  // when video memory was last shown or found unchanged
  GraphicsScreen graphics_;
  uint32_t display_start_ = 0;
  uint64_t start_us_ = 0;
  uint32_t start_ticks_ = 0;
  uint32_t status_reads_ = 0;
  uint16_t timer_divisor_ = 0;
  bool timer_low_next_ = true;
  bool speaker_on_ = false;
  std::unordered_map<std::type_index, std::unique_ptr<Attachment>> attachments_;
};

// The machine the running program uses. Programs are single-threaded.
Machine& current();
bool has_current();
void set_current(Machine* machine);

// Installs a machine as current for a scope and puts the previous one back.
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine& machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
