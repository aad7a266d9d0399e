#include "sympak/runtime.h"

#include <algorithm>

#include "host_base/capitals.h"
#include "host_base/cp437.h"
#include "host_base/utf8.h"
#include "pc/dos/far_strings.h"
#include "pc/machine.h"
#include "sympak/command_line.h"

namespace sympak {

namespace {

constexpr uint16_t kPrefixEnvironment = 0x2C;
constexpr uint16_t kPrefixTail = 0x81;
constexpr uint16_t kPrefixTailEnd = 0x1000;
constexpr uint16_t kEnvironmentBytes = 0x8000;
constexpr uint8_t kVideo = 0x10;
constexpr uint8_t kTeletypeColour = 15;
constexpr uint16_t kProgramParagraphs = (0x10000 + 1536) / 16;

struct RunTime {
  uint16_t prefix_segment = 0;
  uint16_t environment_segment = 0;
  std::string search_path;  // the searched name, its last part replaced by the found file
  size_t last_part = 0;     // where that last part begins
};
RunTime run_time;

// A BIOS video service; the registers as it left them. Text goes to the screen this way,
// never through DOS, so it cannot be redirected.
pc::Cpu video(uint8_t function, uint8_t al = 0, uint8_t bl = 0) {
  pc::Cpu registers;
  registers.set_ah(function);
  registers.set_al(al);
  registers.set_bl(bl);
  registers.ds = registers.es = pc::memory_map::kDataSegment;
  pc::current().raise(kVideo, registers);
  return registers;
}

// The found name in place of the searched last part; false when nothing (more) matched.
bool take_found_name(const pc::dos::Found& found) {
  if (found.error != 0) return false;
  run_time.search_path.resize(run_time.last_part);
  run_time.search_path += found.name;
  return true;
}

// Normal files only.
bool search_first(const std::string& pattern) { return take_found_name(dos_client().find_first(pattern, 0)); }

}  // namespace

pc::dos::Client dos_client() { return pc::dos::Client(pc::current(), layout::kDosArea); }

std::string prepare_program() {
  pc::dos::Client dos = dos_client();
  run_time.prefix_segment = dos.program_prefix();
  // The program keeps only its own memory (64 KiB of code and data and 1,536 bytes of
  // stack), so the command interpreter has room to load.
  dos.resize(run_time.prefix_segment, kProgramParagraphs);
  pc::Machine& machine = pc::current();
  run_time.environment_segment = machine.read_word(run_time.prefix_segment, kPrefixEnvironment);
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
  if (name.empty() || name == " ") return false;
  run_time.search_path.assign(name);
  run_time.last_part = run_time.search_path.find_last_of(":\\");
  run_time.last_part = run_time.last_part == std::string::npos ? 0 : run_time.last_part + 1;
  if (run_time.search_path.back() == '\\') run_time.search_path += "*.*";
  if (search_first(run_time.search_path)) return true;
  // A folder that holds a normal file counts as existing: its first file is the match.
  const std::string last = run_time.search_path.substr(run_time.last_part);
  if (last.find_first_of("*?") != std::string::npos) return false;
  run_time.search_path += "\\";
  run_time.last_part = run_time.search_path.size();
  run_time.search_path += "*.*";
  return search_first(run_time.search_path);
}

bool file_exists_next() { return take_found_name(dos_client().find_next()); }

const std::string& found_name() { return run_time.search_path; }

uint16_t environment_segment() { return run_time.environment_segment; }

std::string environment_lookup(std::string_view name) { return environment_value(name).value_or(""); }

std::optional<std::string> environment_value(std::string_view name) {
  const uint16_t segment = run_time.environment_segment;
  uint32_t offset = 0;
  while (offset < kEnvironmentBytes) {
    const std::string entry =
        pc::dos::read_far_string(pc::current(), segment, uint16_t(offset), kEnvironmentBytes - offset);
    if (entry.empty()) break;
    offset += uint32_t(entry.size()) + 1;
    if (entry.size() <= name.size() || entry[name.size()] != '=') continue;
    if (pc::host::capitals(entry.substr(0, name.size())) == pc::host::capitals(name))
      return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void print_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 4) == "\x1b[2J") {
      video(0x00, video(0x0F).al());  // the mode set again
      i += 3;
      continue;
    }
    video(0x0E, uint8_t(text[i]), kTeletypeColour);
  }
}

std::string cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const pc::host::Utf8Character character = pc::host::utf8_character(utf8.substr(i));
    // A byte that starts no character (a name typed in code page 437) is shown as it is.
    if (!character.whole() || character.code_point < 0x80) {
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    const int byte = pc::host::cp437_from_unicode(character.code_point);
    out.push_back(byte < 0 ? '?' : char(byte));
    i += character.length;
  }
  return out;
}

void print_line(std::string_view utf8_text) {
  print_text(cp437(utf8_text));
  print_text("\n\r");
}

int read_key() {
  pc::dos::Client dos = dos_client();
  const int character = dos.read_character();
  if (character != 0) return character;
  return dos.read_character() * 256;
}

bool escape_pressed() {
  if (!dos_client().character_waiting()) return false;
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

void program_end() { dos_client().terminate(0); }

}  // namespace sympak
