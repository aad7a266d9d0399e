#include "sympak/building.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host_base/capitals.h"
#include "pc/dos/client_loops.h"
#include "pc/dos/files.h"
#include "pc/dos/process.h"
#include "sympak/command_line.h"
#include "sympak/messages.h"
#include "sympak/runtime.h"
#include "sympak/sympak.h"
#include "sympak/text_file.h"

namespace sympak {

namespace {

constexpr uint16_t kCopyParagraphs = 4095;  // 65,520 bytes
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kStandardOutput = 1;

// The DOS memory block of the copy buffer, with its size in bytes; 0 when none was had.
struct CopyBuffer {
  uint16_t segment = 0;
  uint16_t bytes = 0;
};

CopyBuffer allocate_copy_buffer() {
  pc::dos::Client dos = dos_client();
  uint16_t paragraphs = kCopyParagraphs;
  pc::dos::Block block = dos.allocate(paragraphs);
  if (block.error == kInsufficientMemory) {
    paragraphs = block.largest;  // the largest block DOS has
    block = dos.allocate(paragraphs);
  }
  if (block.error != 0) {
    print_error_line(block.error);
    return {};
  }
  return {block.segment, uint16_t(std::min<uint32_t>(uint32_t(paragraphs) * 16, 65520))};
}

void free_copy_buffer(const CopyBuffer& buffer) {
  if (const uint16_t error = dos_client().free(buffer.segment)) print_error_line(error);
}

void copy_date_time(pc::dos::Client& dos, uint16_t source, uint16_t destination) {
  const pc::dos::Stamp stamp = dos.date_time(source);
  if (stamp.error == 0) dos.set_date_time(destination, stamp.time, stamp.date);
}

// The copy itself, with the buffer had: the destination emptied, the bytes and the date
// and time of the source. False when nothing trustworthy was written.
bool copy_through(const std::string& source, const std::string& destination, const CopyBuffer& buffer) {
  pc::dos::Client dos = dos_client();
  const pc::dos::Opened input = dos.open(source, pc::dos::kAccessRead);
  if (input.error != 0) return false;
  const pc::dos::Opened existing = dos.open(destination, pc::dos::kAccessWrite);
  if (existing.error == 0) dos.close(existing.handle);
  const pc::dos::Opened output = dos.create(destination);
  if (output.error != 0) {
    dos.close(input.handle);
    return false;
  }
  const bool copied = pc::dos::copy_handle(dos, input.handle, output.handle, {buffer.segment, 0}, buffer.bytes) == 0;
  copy_date_time(dos, input.handle, output.handle);
  const bool closed = dos.close(output.handle) == 0;
  dos.close(input.handle);
  return copied && closed;
}

// The library's length before an append command, noted through DOS. The handle stays open
// over the command, so a cut reaches the very file the length was taken from.
class LibraryLength {
 public:
  explicit LibraryLength(const std::string& library_file) {
    pc::dos::Client dos = dos_client();
    const pc::dos::Opened opened = dos.open(library_file, pc::dos::kAccessReadWrite);
    if (opened.error != 0) return;  // then the command cannot write to it either
    const pc::dos::WidePosition end = dos.seek_wide(opened.handle, 0, pc::dos::kSeekEnd);
    if (end.error != 0) {
      dos.close(opened.handle);
      return;
    }
    handle_ = opened.handle;
    length_ = end.offset;
  }
  ~LibraryLength() {
    if (handle_) dos_client().close(*handle_);
  }
  LibraryLength(const LibraryLength&) = delete;
  LibraryLength& operator=(const LibraryLength&) = delete;

  // The library cut back to the noted length when it has grown since; 0 or the DOS error.
  uint16_t put_back() const {
    if (!handle_) return 0;
    pc::dos::Client dos = dos_client();
    const pc::dos::WidePosition end = dos.seek_wide(*handle_, 0, pc::dos::kSeekEnd);
    if (end.error != 0) return end.error;
    if (end.offset <= length_) return 0;
    const pc::dos::WidePosition back = dos.seek_wide(*handle_, int64_t(length_), pc::dos::kSeekStart);
    if (back.error != 0) return back.error;
    return dos.write(*handle_, layout::kByteBuffer, 0).error;  // a write of nothing cuts the file there
  }

 private:
  std::optional<uint16_t> handle_;
  uint64_t length_ = 0;
};

// Step 1 of the building pass: every file of the library's name goes; a folder of that name
// is not searched.
void delete_library(const std::string& library_file) {
  pc::dos::Client dos = dos_client();
  for (const std::string& path : pc::dos::matching_files(dos, library_file)) dos.delete_file(path);
}

// One name of a line: looked up, added, counted and listed. The first symbol of the
// library is copied by the program itself, every match of the name; the others are
// appended by the command interpreter with its output on NUL.
void add_symbol(const std::string& name, const std::string& library_file, std::string& names) {
  ProgramState& program = state();
  if (!symbol_exists(name)) {
    print_not_found(name);
    return;
  }
  bool added = false;
  ShellResult shell;
  if (program.symbol_count == 0) {
    for (bool match = true; match; match = file_exists_next()) added = copy_file(found_name(), library_file) || added;
  } else {
    shell = run_append(" /C COPY " + library_file + " /B + " + name + ".SYM ", library_file, true);
    added = shell.ok();
  }
  if (added) {
    names += " " + name;
    ++program.symbol_count;
    return;
  }
  ++program.not_added;
  if (program.symbol_count == 0) {
    print_line("*** " + name + ".SYM not added to " + library_file + ": the copy failed ***");
  } else {
    print_not_added(name + ".SYM", library_file, shell);
  }
}

// Step 4: the lines from the first (already read) on, until "*END" in any case or the end
// of the file. A line starting with '*' is skipped; each line's list is printed at its end.
void add_symbols_of_lines(std::string line, const std::string& library_file) {
  std::string names;
  size_t position = 0;
  for (;;) {
    if (escape_pressed()) program_end();
    if (line.size() >= 4 && pc::host::capitals(line.substr(0, 4)) == "*END") return;
    bool line_done = !line.empty() && line[0] == '*';
    if (!line_done) {
      const std::string name = pc::host::capitals(next_name(line, position));
      line_done = name.empty();
      if (line_done) {
        print_line(names);
        names.clear();
      } else {
        add_symbol(name, library_file, names);
      }
    }
    if (line_done) {
      line = read_text_line("");
      position = 0;
      if (text_file_at_end()) return;
    }
  }
}

}  // namespace

ShellResult run_shell(std::string_view command_tail) {
  ShellResult result;
  const std::optional<std::string> comspec = environment_value("COMSPEC");
  result.comspec_set = comspec.has_value();
  result.comspec = comspec.value_or("");
  result.program = result.comspec.substr(0, result.comspec.find_first_of(std::string_view(" /\0", 3)));
  if (result.program.empty()) return result;
  pc::dos::Client dos = dos_client();
  result.load_error = dos.exec(result.program, command_tail, environment_segment());
  if (result.load_error == 0) result.return_code = dos.child_return_code();
  return result;
}

ShellResult run_shell_quietly(std::string_view command_tail) {
  pc::dos::Client dos = dos_client();
  const pc::dos::Opened nul = dos.create("NUL");
  const pc::dos::Opened saved = dos.duplicate(kStandardOutput);
  const bool redirected = nul.error == 0 && saved.error == 0;
  if (redirected) dos.force_duplicate(nul.handle, kStandardOutput);
  const ShellResult result = run_shell(command_tail);
  if (redirected) {
    dos.force_duplicate(saved.handle, kStandardOutput);
    dos.close(saved.handle);
  }
  if (nul.error == 0) dos.close(nul.handle);
  return result;
}

ShellResult run_append(std::string_view command_tail, const std::string& library_file, bool quietly) {
  const LibraryLength before(library_file);
  ShellResult result = quietly ? run_shell_quietly(command_tail) : run_shell(command_tail);
  if (!result.ok()) result.cut_error = before.put_back();
  return result;
}

std::string shell_failure_text(const ShellResult& result) {
  if (!result.comspec_set) {
    // DOS sets COMSPEC to the dosshell beside sympak when the host has none: that one is missing.
    const std::string& bundled = state().bundled_shell;
    if (bundled.empty()) return "COMSPEC is not set and no command interpreter was found beside sympak";
    return "COMSPEC is not set and the bundled command interpreter " + bundled + " is missing";
  }
  if (result.program.empty()) return "COMSPEC names no command interpreter";
  if (result.load_error != 0) {
    return "the command interpreter " + result.program + " cannot be started (DOS error " +
           std::to_string(result.load_error) + ")";
  }
  const int code = result.return_code & 0xFF;
  if (result.return_code >> 8 == pc::dos::kEndedBySignal) {
    const char* description = sigdescr_np(code);
    return "the command interpreter was ended by signal " + std::to_string(code) +
           (description ? " (" + std::string(description) + ")" : "");
  }
  return "the command interpreter reported failure (return code " + std::to_string(code) + ")";
}

bool names_a_host_path(std::string_view comspec) {
  const std::string_view program = comspec.substr(0, comspec.find(' '));
  const size_t separator = program.find_first_of("/\\");
  return separator != std::string_view::npos && program[separator] == '/';
}

void print_not_added(const std::string& names, const std::string& library_file, const ShellResult& result) {
  print_line("*** " + names + " not added to " + library_file + ": " + shell_failure_text(result) + " ***");
  if (result.cut_error != 0) {
    print_line("*** " + library_file + " could not be cut back to its old length (DOS error " +
               std::to_string(result.cut_error) + "): it holds part of them ***");
  }
  ProgramState& program = state();
  if (program.comspec_explained || !names_a_host_path(result.comspec)) return;
  program.comspec_explained = true;
  print_line("*** COMSPEC takes a DOS path such as C:\\USR\\BIN\\DOSSHELL, not " + result.comspec + " ***");
}

bool fits_copy_command(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    return uint8_t(c) < 32 || c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '/';
  });
}

bool symbol_exists(const std::string& name) { return fits_copy_command(name) && file_exists(name + ".SYM"); }

bool copy_file(const std::string& source, const std::string& destination) {
  const CopyBuffer buffer = allocate_copy_buffer();
  if (buffer.segment == 0) return false;
  // An empty largest block copies nothing: not a copy.
  const bool copied = buffer.bytes != 0 && copy_through(source, destination, buffer);
  free_copy_buffer(buffer);
  return copied;
}

std::string format_1_command(bool library_exists) {
  const ProgramState& program = state();
  const std::string library = program.library_name + ".LIB";
  std::string symbols;
  for (size_t i = 0; i < program.symbol_names.size(); ++i) {
    // A name COPY would split is left out: its slot is written empty.
    const std::string& name = program.symbol_names[i];
    symbols += (fits_copy_command(name) ? name : std::string()) + ".SYM";
    if (i == 0 && !library_exists) symbols += "/B";
    if (i + 1 < program.symbol_names.size()) symbols += "+";
  }
  if (library_exists) return " /C COPY " + library + "/B+" + symbols + " ";
  return " /C COPY " + symbols + " " + library + "/B ";
}

void build_library() {
  ProgramState& program = state();
  const std::string& library = program.library_name;
  const std::string library_file = library + ".LIB";
  delete_library(library_file);
  program.symbol_count = 0;
  const std::string first_line = read_text_line(library + ".TXT");
  if (text_file_at_end()) {
    print_text_file_empty(library);  // the old library is gone by now
    program_end();
  }
  print_line("We are using the following symbol files to build library " + library_file + ".");
  print_line();
  add_symbols_of_lines(first_line, library_file);
  close_text_file();
  print_line();
  if (!file_exists(library_file)) end_without_library();
  print_report(
      "We have built library " + library_file + " with " + std::to_string(program.symbol_count) + " symbols.  ",
      program.not_added, library_file);
  program_end();
}

void end_without_library() {
  const ProgramState& program = state();
  if (program.not_added > 0) print_maintenance_failed(program.not_added, program.library_name + ".LIB");
  program_end();
}

}  // namespace sympak
