#include "sympak/runtime.h"

#include <algorithm>
#include <cstdlib>

#include "pc/dos/far_strings.h"
#include "pc/dos/find.h"
#include "pc/host/cp437.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "sympak/command_line.h"

namespace sympak {

namespace {

constexpr uint16_t kDataSegment = pc::memory_map::kDataSegment;
constexpr uint16_t kPrefixEnvironment = 0x2C;
constexpr uint16_t kPrefixTail = 0x81;
constexpr uint16_t kPrefixTailEnd = 0x1000;
constexpr uint16_t kEnvironmentBytes = 0x8000;
constexpr uint8_t kTeletypeColour = 15;
constexpr uint16_t kProgramParagraphs = (0x10000 + 1536) / 16;

struct RunTime {
  uint16_t prefix_segment = 0;
  uint16_t environment_segment = 0;
  std::string search_path;  // the searched name, its last part replaced by the found file
  size_t last_part = 0;     // where that last part begins
};
RunTime run_time;

void set_search_buffer() {
  pc::Cpu registers = registers_ah(0x1A);
  registers.dx = layout::kSearchBuffer;
  dos_call(registers);
}

// The name from the search buffer in place of the searched last part.
void take_found_name() {
  run_time.search_path.resize(run_time.last_part);
  run_time.search_path += search_buffer_name();
}

bool search_first(const std::string& pattern) {
  put_text(layout::kPathA, pattern);
  pc::Cpu registers = registers_ah(0x4E);
  registers.cx = 0;  // normal files only
  registers.dx = layout::kPathA;
  return !dos_call(registers).carry;
}

}  // namespace

pc::Cpu interrupt(uint8_t number, pc::Cpu registers) {
  pc::current().raise(number, registers);
  return registers;
}

pc::Cpu dos_call(pc::Cpu registers) { return interrupt(0x21, registers); }

pc::Cpu registers_ah(uint8_t function, uint8_t al) {
  pc::Cpu registers;
  registers.set_ah(function);
  registers.set_al(al);
  registers.ds = kDataSegment;
  registers.es = kDataSegment;
  return registers;
}

void put_text(uint16_t offset, std::string_view text, uint16_t capacity) {
  pc::dos::write_far_string(pc::current(), kDataSegment, offset, text.substr(0, capacity - 1u));
}

std::string search_buffer_name() {
  return pc::dos::read_far_string(pc::current(), kDataSegment, uint16_t(layout::kSearchBuffer + pc::dos::kDtaName), 13);
}

std::string prepare_program() {
  run_time.prefix_segment = dos_call(registers_ah(0x62)).bx;
  pc::Machine& machine = pc::current();
  // The program keeps only its own memory (64 KiB of code and data and 1,536 bytes of
  // stack), so the command interpreter has room to load.
  pc::Cpu shrink = registers_ah(0x4A);
  shrink.es = run_time.prefix_segment;
  shrink.bx = kProgramParagraphs;
  dos_call(shrink);
  run_time.environment_segment = machine.read_word(run_time.prefix_segment, kPrefixEnvironment);
  set_search_buffer();
  // The tail runs to its CR; a long one passes the length byte's 127.
  std::string tail;
  for (uint16_t offset = kPrefixTail; offset < kPrefixTailEnd; ++offset) {
    const uint8_t c = machine.read_byte(run_time.prefix_segment, offset);
    if (c == '\r') break;
    tail.push_back(char(c));
  }
  return tail;
}

bool file_exists(std::string_view name) {
  set_search_buffer();
  if (name.empty() || name == " ") return false;
  run_time.search_path.assign(name);
  run_time.last_part = run_time.search_path.find_last_of(":\\");
  run_time.last_part = run_time.last_part == std::string::npos ? 0 : run_time.last_part + 1;
  if (run_time.search_path.back() == '\\') run_time.search_path += "*.*";
  if (search_first(run_time.search_path)) {
    take_found_name();
    return true;
  }
  // A folder that holds a normal file counts as existing: its first file is the match.
  const std::string last = run_time.search_path.substr(run_time.last_part);
  if (last.find_first_of("*?") != std::string::npos) return false;
  run_time.search_path += "\\";
  run_time.last_part = run_time.search_path.size();
  run_time.search_path += "*.*";
  if (!search_first(run_time.search_path)) return false;
  take_found_name();
  return true;
}

bool file_exists_next() {
  set_search_buffer();
  if (dos_call(registers_ah(0x4F)).carry) return false;
  take_found_name();
  return true;
}

const std::string& found_name() { return run_time.search_path; }

uint16_t environment_segment() { return run_time.environment_segment; }

std::string environment_lookup(std::string_view name) {
  const uint16_t segment = run_time.environment_segment;
  uint32_t offset = 0;
  while (offset < kEnvironmentBytes) {
    const std::string entry = pc::dos::read_far_string(pc::current(), segment, uint16_t(offset), kEnvironmentBytes - offset);
    if (entry.empty()) break;
    offset += uint32_t(entry.size()) + 1;
    if (entry.size() <= name.size() || entry[name.size()] != '=') continue;
    if (to_capitals(entry.substr(0, name.size())) == to_capitals(name)) return entry.substr(name.size() + 1);
  }
  return {};
}

void print_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 4) == "\x1b[2J") {
      const pc::Cpu mode = interrupt(0x10, registers_ah(0x0F));
      interrupt(0x10, registers_ah(0x00, mode.al()));
      i += 3;
      continue;
    }
    pc::Cpu registers = registers_ah(0x0E, uint8_t(text[i]));
    registers.set_bl(kTeletypeColour);
    interrupt(0x10, registers);
  }
}

std::string cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > utf8.size()) {
      out.push_back(char(lead));
      ++i;
      continue;
    }
    char32_t code_point = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const int byte = pc::host::cp437_from_unicode(code_point);
    out.push_back(byte < 0 ? '?' : char(byte));
    i += length;
  }
  return out;
}

void print_line(std::string_view utf8_text) {
  print_text(cp437(utf8_text));
  print_text("\n\r");
}

int read_key() {
  const int character = dos_call(registers_ah(0x08)).al();
  if (character != 0) return character;
  return dos_call(registers_ah(0x08)).al() * 256;
}

bool escape_pressed() {
  if (dos_call(registers_ah(0x0B)).al() == 0) return false;
  return read_key() == kEscape;
}

const char* dos_error_text(uint16_t dos_error) {
  switch (dos_error) {
    case 7: return "Memory control blocks destroyed";
    case 8: return "Insufficient memory";
    case 9: return "Invalid memory block address";
    default: return "Unknown error";
  }
}

void print_error_line(uint16_t dos_error) {
  print_text("*** ERROR ***  ");
  print_text(dos_error_text(dos_error));
  print_text("\n\r");
}

void program_end() {
  dos_call(registers_ah(0x4C, 0));
  std::exit(0);  // DOS does not return from 4Ch; this only keeps the promise of [[noreturn]]
}

}  // namespace sympak
