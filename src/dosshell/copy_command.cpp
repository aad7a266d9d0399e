#include "dosshell/copy_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "pc/dos/far_strings.h"
#include "pc/dos/files.h"
#include "pc/dos/find.h"
#include "pc/dos/host_names.h"
#include "pc/dos/state.h"
#include "pc/machine.h"
#include "pc/memory_map.h"

namespace dosshell {

namespace {

constexpr uint16_t kDataSegment = pc::memory_map::kDataSegment;
constexpr uint16_t kPath = 0x0000;
constexpr uint16_t kPathBytes = 0x0400;
constexpr uint16_t kSearchBuffer = 0x0400;
constexpr uint16_t kWidePosition = 0x0500;  // the 8 bytes of the 64-bit seek
constexpr uint16_t kBuffer = 0x1000;
constexpr uint16_t kBufferBytes = 0xE000;

std::string capitals(std::string_view text) { return pc::dos::to_upper(text); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

pc::Cpu dos(uint8_t function, uint8_t al = 0) {
  pc::Cpu registers;
  registers.set_ah(function);
  registers.set_al(al);
  registers.ds = kDataSegment;
  registers.es = kDataSegment;
  return registers;
}

pc::Cpu call(pc::Cpu registers) {
  pc::current().raise(0x21, registers);
  return registers;
}

void say(std::string_view text) {
  pc::Machine& machine = pc::current();
  for (char c : text) {
    pc::Cpu registers = dos(0x02);
    registers.set_dl(uint8_t(c));
    machine.raise(0x21, registers);
  }
  for (char c : {'\r', '\n'}) {
    pc::Cpu registers = dos(0x02);
    registers.set_dl(uint8_t(c));
    machine.raise(0x21, registers);
  }
}

void put_path(std::string_view name) { pc::dos::write_far_string(pc::current(), kDataSegment, kPath, name.substr(0, kPathBytes - 1)); }

// Opens (3Dh, AL = access) or creates (3Ch); the handle, or -1 with the DOS error.
int open_name(uint8_t function, std::string_view name, uint8_t access, uint16_t& error) {
  put_path(name);
  pc::Cpu registers = dos(function, access);
  registers.cx = 0;
  registers.dx = kPath;
  const pc::Cpu result = call(registers);
  error = result.carry ? result.ax : 0;
  return result.carry ? -1 : result.ax;
}

void close_handle(int handle) {
  pc::Cpu registers = dos(0x3E);
  registers.bx = uint16_t(handle);
  call(registers);
}

// The emulated DOS's 64-bit seek (7142h): a library may pass the 4 GiB that 42h can count.
uint16_t seek(int handle, uint8_t origin, uint64_t offset, uint64_t& position) {
  pc::Machine& machine = pc::current();
  for (uint16_t i = 0; i < 8; ++i) machine.write_byte(kDataSegment, uint16_t(kWidePosition + i), uint8_t(offset >> (8 * i)));
  pc::Cpu registers = dos(0x71, 0x42);
  registers.bx = uint16_t(handle);
  registers.cx = origin;
  registers.dx = kWidePosition;
  const pc::Cpu result = call(registers);
  if (result.carry) return result.ax;
  position = 0;
  for (int i = 7; i >= 0; --i) position = position << 8 | machine.read_byte(kDataSegment, uint16_t(kWidePosition + i));
  return 0;
}

// Moves bytes of cx at the buffer; 0 or the DOS error, count the bytes moved.
uint16_t transfer(uint8_t function, int handle, uint16_t bytes, uint16_t& count) {
  pc::Cpu registers = dos(function);
  registers.bx = uint16_t(handle);
  registers.cx = bytes;
  registers.dx = kBuffer;
  const pc::Cpu result = call(registers);
  count = result.carry ? 0 : result.ax;
  return result.carry ? result.ax : 0;
}

std::string error_text(uint16_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    case 15: return "Invalid drive";
    case 25: return "Seek error";
    case 29: return "Write fault";
    case 30: return "Read fault";
    case 39: return "Insufficient disk space";
    default: return "DOS error " + std::to_string(code);
  }
}

// Every file a source names: itself, or each match of a wild-card pattern (in the
// pattern's folder). Empty when nothing matches.
std::vector<std::string> expand_source(const std::string& source) {
  if (source.find_first_of("*?") == std::string::npos) return {source};
  std::vector<std::string> names;
  const size_t last = source.find_last_of(":\\/");
  const std::string folder = last == std::string::npos ? std::string() : source.substr(0, last + 1);
  pc::Cpu set = dos(0x1A);
  set.dx = kSearchBuffer;
  call(set);
  put_path(source);
  pc::Cpu first = dos(0x4E);
  first.cx = 0;
  first.dx = kPath;
  for (bool found = !call(first).carry; found; found = !call(dos(0x4F)).carry) {
    names.push_back(folder + pc::dos::read_far_string(pc::current(), kDataSegment, uint16_t(kSearchBuffer + pc::dos::kDtaName), 13));
  }
  return names;
}

// Appends one source file to the open target; 0 or the DOS error (missing: 2). A limit
// stops the read there: a target appended in place grows while it is read as a source.
uint16_t append_file(const std::string& name, int target, std::optional<uint64_t> limit = std::nullopt) {
  uint16_t error = 0;
  const int source = open_name(0x3D, name, pc::dos::kAccessRead, error);
  if (source < 0) return error;
  for (;;) {
    const uint16_t want = limit ? uint16_t(std::min<uint64_t>(*limit, kBufferBytes)) : kBufferBytes;
    if (want == 0) break;
    uint16_t got = 0;
    error = transfer(0x3F, source, want, got);
    if (limit) *limit -= got;
    if (error != 0 || got == 0) break;
    uint16_t put = 0;
    error = transfer(0x40, target, got, put);
    if (error == 0 && put != got) error = 39;
    if (error != 0) break;
  }
  close_handle(source);
  return error;
}

struct Target {
  int handle = -1;
  bool appending = false;
  uint64_t original_size = 0;
};

// Leaves the target as it was: an appended file cut back to its old length, a created one
// never put in place.
void give_up(const Target& target) {
  if (target.appending) {
    uint64_t position = 0;
    uint16_t count = 0;
    if (seek(target.handle, pc::dos::kSeekStart, target.original_size, position) == 0) transfer(0x40, target.handle, 0, count);
    close_handle(target.handle);
  } else {
    pc::current().dos().files.abandon(uint16_t(target.handle));
  }
}

// The host file a DOS name resolves to, or where it would go: names differing only in case,
// or in the path that leads to them, or links to one file, are all one file.
struct HostFile {
  bool resolved = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // the resolved host path, for a file not there yet
};

HostFile host_file(std::string_view name) {
  HostFile file;
  const pc::dos::ResolvedPath resolved = pc::current().dos().drives.resolve(name);
  if (resolved.error != 0) return file;
  file.resolved = true;
  file.path = resolved.host_path;
  struct stat status {};
  if (resolved.exists && ::stat(resolved.host_path.c_str(), &status) == 0) {
    file.exists = true;
    file.device = status.st_dev;
    file.inode = status.st_ino;
  }
  return file;
}

bool same_file(const HostFile& a, const HostFile& b) {
  if (!a.resolved || !b.resolved) return false;
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

bool same_name(std::string_view a, std::string_view b) {
  if (capitals(a) == capitals(b)) return true;
  return same_file(host_file(a), host_file(b));
}

}  // namespace

bool is_empty_name(std::string_view name) {
  const size_t last = name.find_last_of(":\\/");
  const std::string_view file = last == std::string_view::npos ? name : name.substr(last + 1);
  return file.empty() || file[0] == '.';
}

CopyCommand parse_command(std::string_view command) {
  CopyCommand result;
  size_t position = 0;
  auto skip_blanks = [&] {
    while (position < command.size() && is_blank(command[position])) ++position;
  };
  skip_blanks();
  size_t word_end = position;
  while (word_end < command.size() && !is_blank(command[word_end]) && command[word_end] != '/') ++word_end;
  if (capitals(command.substr(position, word_end - position)) != "COPY") {
    result.error = "Bad command or file name";
    return result;
  }
  position = word_end;
  // Names, '+' and switches; a name after a name with no '+' between is the target, and
  // only switches may follow it.
  bool joined = true;  // the next name joins the sources
  bool have_target = false;
  for (;;) {
    skip_blanks();
    if (position >= command.size()) break;
    const char c = command[position];
    if (c == '/') {
      const char option = position + 1 < command.size() ? command[position + 1] : '\0';
      if (option != 'B' && option != 'b') {
        result.error = std::string("Invalid switch - /") + (option ? std::string(1, option) : std::string());
        return result;
      }
      position += 2;
      continue;
    }
    if (have_target) {
      // Sources that go on after the target, or a second target: which file is written
      // would be a guess, so nothing is.
      size_t end = position;
      while (end < command.size() && !is_blank(command[end])) ++end;
      result.error = "Too many parameters - " + std::string(command.substr(position, end - position));
      return result;
    }
    if (c == '+') {
      if (joined) result.sources.emplace_back();  // "A+ +B": an empty name between
      joined = true;
      ++position;
      continue;
    }
    const size_t start = position;
    while (position < command.size() && !is_blank(command[position]) && command[position] != '+' && command[position] != '/') ++position;
    std::string name(command.substr(start, position - start));
    if (joined || result.sources.empty()) {
      result.sources.push_back(std::move(name));
      joined = false;
    } else {
      result.target = std::move(name);
      have_target = true;
    }
  }
  if (joined && result.sources.size() > 0 && !have_target) result.sources.emplace_back();  // a trailing '+'
  if (result.sources.empty()) result.error = "Required parameter missing";
  if (result.error.empty() && result.target.empty() && result.sources.size() == 1) result.error = "File cannot be copied onto itself";
  if (result.error.empty() && result.target.find_first_of("*?") != std::string::npos) result.error = "Invalid target - " + result.target;
  return result;
}

int run_copy(const CopyCommand& command) {
  if (!command.error.empty()) {
    say(command.error);
    return 1;
  }
  const bool append = command.target.empty() || same_name(command.target, command.sources.front());
  if (append && command.sources.size() == 1) {
    say("File cannot be copied onto itself");
    say("        0 file(s) copied");
    return 1;
  }
  const std::string target_name = capitals(append ? command.sources.front() : command.target);
  // Taken before the target is opened: a created target is written under another name, so
  // the file found here keeps its old bytes to be read as a source until the close.
  const HostFile target_file = host_file(target_name);
  Target target;
  uint16_t error = 0;
  size_t first_source = 0;
  if (append) {
    target.handle = open_name(0x3D, target_name, pc::dos::kAccessReadWrite, error);
    if (target.handle >= 0) {
      if ((error = seek(target.handle, pc::dos::kSeekEnd, 0, target.original_size)) != 0) {
        close_handle(target.handle);  // nothing written, and no length known to cut back to
        say("Cannot append to " + target_name + " - " + error_text(error));
        return 1;
      }
      target.appending = true;
      say(target_name);
      first_source = 1;
    } else if (error != 2) {
      say("Cannot open " + target_name + " - " + error_text(error));
      return 1;
    } else {
      say("File not found - " + target_name);
      first_source = 1;
    }
  }
  if (target.handle < 0) {
    target.handle = open_name(0x3C, target_name, 0, error);
    if (target.handle < 0) {
      say("Cannot create " + target_name + " - " + error_text(error));
      return 1;
    }
  }
  int copied = target.appending ? 1 : 0;
  for (size_t i = first_source; i < command.sources.size(); ++i) {
    const std::string source = capitals(command.sources[i]);
    if (is_empty_name(source)) continue;  // the ".SYM" of an unused slot of sympak's command
    const std::vector<std::string> files = expand_source(source);
    if (files.empty()) say("File not found - " + source);
    for (const std::string& file : files) {
      // The target appended in place holds its old bytes up to its old length.
      std::optional<uint64_t> limit;
      if (target.appending && same_file(host_file(file), target_file)) limit = target.original_size;
      error = append_file(file, target.handle, limit);
      if (error == 2) {
        say("File not found - " + file);
        continue;
      }
      if (error != 0) {
        give_up(target);
        say("Cannot copy " + file + " to " + target_name + " - " + error_text(error));
        say("        0 file(s) copied");
        return 1;
      }
      say(file);
      ++copied;
    }
  }
  if (copied == 0) {
    give_up(target);
    say("        0 file(s) copied");
    return 1;
  }
  pc::Cpu close = dos(0x3E);
  close.bx = uint16_t(target.handle);
  if (const pc::Cpu result = call(close); result.carry) {
    say("Cannot write " + target_name + " - " + error_text(result.ax));
    say("        0 file(s) copied");
    return 1;
  }
  say("        1 file(s) copied");
  return 0;
}

int shell_main(std::string_view tail) {
  size_t position = tail.find_first_not_of(" \t");
  if (position == std::string_view::npos || tail.size() < position + 2 || tail[position] != '/' ||
      (tail[position + 1] != 'C' && tail[position + 1] != 'c')) {
    say("This interpreter only runs /C COPY commands.");
    return 1;
  }
  return run_copy(parse_command(tail.substr(position + 2)));
}

}  // namespace dosshell
