#include "dosshell/copy_command.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "dosshell/stop_signals.h"
#include "host_base/capitals.h"
#include "pc/dos/client_loops.h"
#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/machine.h"
#include "pc/memory_map.h"

namespace dosshell {

namespace {

namespace error = pc::dos::error;

// What the interpreter hands DOS, in its data segment: the client's names, search and
// 64-bit position, then the copy buffer.
constexpr pc::dos::ClientArea kDosArea{{pc::memory_map::kDataSegment, 0x0000}, 0x1000};
constexpr pc::dos::FarPointer kBuffer{pc::memory_map::kDataSegment, 0x1000};
constexpr uint16_t kBufferBytes = 0xE000;
static_assert(kDosArea.bytes >= pc::dos::Client::kMinimumAreaBytes &&
              kDosArea.start.offset + kDosArea.bytes <= kBuffer.offset);

constexpr int kCopied = 0;
constexpr int kNotCopied = 1;
// Beside the DOS errors of a copy: a signal came, the copy stopped.
constexpr uint16_t kStopped = pc::dos::kCopyStopped;

pc::dos::Client dos_client() { return pc::dos::Client(pc::current(), kDosArea); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void say(std::string_view text) {
  pc::dos::Client dos = dos_client();
  for (char c : text) dos.write_character(c);
  for (char c : {'\r', '\n'}) dos.write_character(c);
}

// The line every failure after the target was chosen ends with.
int nothing_copied() {
  say("        0 file(s) copied");
  return kNotCopied;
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

// DOS's word on whether two names are one file; a name that does not resolve is no file.
bool one_file(pc::dos::Client& dos, std::string_view a, std::string_view b) {
  const pc::dos::Sameness sameness = dos.same_file(a, b);
  return sameness.error == error::kNone && sameness.same;
}

// Names spelled alike are one file without asking.
bool same_name(pc::dos::Client& dos, std::string_view a, std::string_view b) {
  return pc::host::capitals(a) == pc::host::capitals(b) || one_file(dos, a, b);
}

// Every file a source names: itself, or each match of a wild-card pattern (in the
// pattern's folder). Empty when nothing matches.
std::vector<std::string> expand_source(pc::dos::Client& dos, const std::string& source) {
  if (source.find_first_of("*?") == std::string::npos) return {source};
  return pc::dos::matching_files(dos, source);
}

struct Target {
  std::string name;
  uint16_t handle = 0;
  bool appending = false;
  uint64_t original_size = 0;
  size_t first_source = 0;  // the sources from here on are copied into it
};

// A source that is not there, which is skipped: the file, a folder of its path or its drive.
bool is_missing(uint16_t failure) {
  return failure == error::kFileNotFound || failure == error::kPathNotFound || failure == error::kInvalidDrive;
}

// Appends one source file to the open target, at most limit bytes of it; 0, the DOS error
// (missing: 2, 3 or 15) or kStopped.
uint16_t append_file(pc::dos::Client& dos, const std::string& name, const Target& target, uint64_t limit,
                     const StopSignals& stop) {
  const pc::dos::Opened source = dos.open(name, pc::dos::kAccessRead);
  if (source.error != error::kNone) return source.error;
  const uint16_t failure = pc::dos::copy_handle(dos, source.handle, target.handle, kBuffer, kBufferBytes, limit,
                                                [&] { return stop.caught(); });
  dos.close(source.handle);
  return failure;
}

// Leaves the target as it was: an appended file cut back to its old length (past 4 GiB
// too), a created one never put in place.
void give_up(pc::dos::Client& dos, const Target& target) {
  if (!target.appending) {
    dos.abandon(target.handle);
    return;
  }
  if (dos.seek_wide(target.handle, int64_t(target.original_size), pc::dos::kSeekStart).error == error::kNone) {
    dos.write(target.handle, kBuffer, 0);
  }
  dos.close(target.handle);
}

// The first source, opened for appending, at its end; nullopt after saying why not.
std::optional<Target> appended_target(pc::dos::Client& dos, const std::string& name, uint16_t handle) {
  const pc::dos::WidePosition end = dos.seek_wide(handle, 0, pc::dos::kSeekEnd);
  if (end.error != error::kNone) {
    dos.close(handle);  // nothing written, and no length known to cut back to
    say("Cannot append to " + name + " - " + error_text(end.error));
    return std::nullopt;
  }
  say(name);
  return Target{name, handle, true, end.offset, 1};
}

// The target, open to take the sources: the first source appended to in place, or a file
// created (an old one stays until the close); nullopt after saying why not. A first source
// that is missing is created like any target.
std::optional<Target> open_target(pc::dos::Client& dos, const CopyCommand& command, bool append) {
  const std::string name = pc::host::capitals(append ? command.sources.front() : command.target);
  if (append) {
    const pc::dos::Opened opened = dos.open(name, pc::dos::kAccessReadWrite);
    if (opened.error == error::kNone) return appended_target(dos, name, opened.handle);
    if (opened.error != error::kFileNotFound) {
      say("Cannot open " + name + " - " + error_text(opened.error));
      return std::nullopt;
    }
    say("File not found - " + name);
  }
  const pc::dos::Opened created = dos.create(name);
  if (created.error != error::kNone) {
    say("Cannot create " + name + " - " + error_text(created.error));
    return std::nullopt;
  }
  return Target{name, created.handle, false, 0, append ? size_t(1) : size_t(0)};
}

// Copies the sources into the target, saying each file copied; the count of files the
// target holds, or nullopt when a copy failed or a signal came (the target is then given up).
std::optional<int> copy_sources(pc::dos::Client& dos, const CopyCommand& command, const Target& target,
                                const StopSignals& stop) {
  int copied = target.appending ? 1 : 0;
  for (size_t i = target.first_source; i < command.sources.size(); ++i) {
    if (stop.caught()) {
      give_up(dos, target);
      return std::nullopt;
    }
    const std::string source = pc::host::capitals(command.sources[i]);
    if (is_empty_name(source)) continue;  // the ".SYM" of an unused slot of sympak's command
    const std::vector<std::string> files = expand_source(dos, source);
    if (files.empty()) say("File not found - " + source);
    for (const std::string& file : files) {
      // The target appended in place grows while it is read: only its old bytes are copied.
      const bool is_target = target.appending && one_file(dos, file, target.name);
      const uint64_t limit = is_target ? target.original_size : std::numeric_limits<uint64_t>::max();
      const uint16_t failure = append_file(dos, file, target, limit, stop);
      if (is_missing(failure)) {
        say(error_text(failure) + " - " + file);
        continue;
      }
      if (failure == kStopped) {
        give_up(dos, target);
        return std::nullopt;
      }
      if (failure != error::kNone) {
        give_up(dos, target);
        say("Cannot copy " + file + " to " + target.name + " - " + error_text(failure));
        return std::nullopt;
      }
      say(file);
      ++copied;
    }
  }
  return copied;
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
  if (pc::host::capitals(command.substr(position, word_end - position)) != "COPY") {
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
    while (position < command.size() && !is_blank(command[position]) && command[position] != '+' &&
           command[position] != '/')
      ++position;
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
  if (result.error.empty() && result.target.empty() && result.sources.size() == 1)
    result.error = "File cannot be copied onto itself";
  if (result.error.empty() && result.target.find_first_of("*?") != std::string::npos)
    result.error = "Invalid target - " + result.target;
  return result;
}

int run_copy(const CopyCommand& command) {
  if (!command.error.empty()) {
    say(command.error);
    return kNotCopied;
  }
  pc::dos::Client dos = dos_client();
  const bool append = command.target.empty() || same_name(dos, command.target, command.sources.front());
  if (append && command.sources.size() == 1) {
    say("File cannot be copied onto itself");
    return nothing_copied();
  }
  // From here on a signal that would end the program ends it only once the target is as it
  // was: an appended library cut back to its old length, a created one never put in place.
  StopSignals stop;
  const std::optional<Target> target = open_target(dos, command, append);
  if (!target) {
    stop.end_if_caught();
    return kNotCopied;
  }
  const std::optional<int> copied = copy_sources(dos, command, *target, stop);
  if (copied && stop.caught()) give_up(dos, *target);  // came after the last piece
  stop.end_if_caught();
  if (!copied) return nothing_copied();
  if (*copied == 0) {
    give_up(dos, *target);
    return nothing_copied();
  }
  const uint16_t failure = dos.close(target->handle);
  stop.end_if_caught();  // during the close: the target is whole, but the command was cut short
  if (failure != error::kNone) {
    say("Cannot write " + target->name + " - " + error_text(failure));
    return nothing_copied();
  }
  say("        1 file(s) copied");
  return kCopied;
}

int shell_main(std::string_view tail) {
  size_t position = tail.find_first_not_of(" \t");
  if (position == std::string_view::npos || tail.size() < position + 2 || tail[position] != '/' ||
      (tail[position + 1] != 'C' && tail[position + 1] != 'c')) {
    say("This interpreter only runs /C COPY commands.");
    return kNotCopied;
  }
  return run_copy(parse_command(tail.substr(position + 2)));
}

}  // namespace dosshell
