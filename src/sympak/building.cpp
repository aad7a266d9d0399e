#include "sympak/building.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/memory_map.h"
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

// Opens (AL = access) or creates (CX = attributes) the name; the handle, or -1.
int open_file(uint8_t function, std::string_view name, uint8_t access, uint16_t path = layout::kPathA) {
  put_text(path, name);
  pc::Cpu registers = registers_ah(function, access);
  registers.cx = 0;
  registers.dx = path;
  const pc::Cpu result = dos_call(registers);
  return result.carry ? -1 : result.ax;
}

bool close_file(int handle) {
  pc::Cpu registers = registers_ah(0x3E);
  registers.bx = uint16_t(handle);
  return !dos_call(registers).carry;
}

// The DOS memory block of the copy buffer, with its size in bytes; 0 when none was had.
struct CopyBuffer {
  uint16_t segment = 0;
  uint16_t bytes = 0;
};

CopyBuffer allocate_copy_buffer() {
  pc::Cpu registers = registers_ah(0x48);
  registers.bx = kCopyParagraphs;
  pc::Cpu result = dos_call(registers);
  if (result.carry && result.ax == kInsufficientMemory) {
    registers.bx = result.bx;  // the largest block DOS has
    result = dos_call(registers);
  }
  if (result.carry) {
    print_error_line(result.ax);
    return {};
  }
  return {result.ax, uint16_t(std::min<uint32_t>(uint32_t(registers.bx) * 16, 65520))};
}

void free_copy_buffer(const CopyBuffer& buffer) {
  pc::Cpu registers = registers_ah(0x49);
  registers.es = buffer.segment;
  const pc::Cpu result = dos_call(registers);
  if (result.carry) print_error_line(result.ax);
}

// Reads and writes until the source ends; false on a read or write error.
bool copy_bytes(int source, int destination, const CopyBuffer& buffer) {
  for (;;) {
    pc::Cpu read = registers_ah(0x3F);
    read.ds = buffer.segment;
    read.bx = uint16_t(source);
    read.cx = buffer.bytes;
    read.dx = 0;
    const pc::Cpu got = dos_call(read);
    if (got.carry) return false;
    if (got.ax == 0) return true;
    pc::Cpu write = registers_ah(0x40);
    write.ds = buffer.segment;
    write.bx = uint16_t(destination);
    write.cx = got.ax;
    write.dx = 0;
    const pc::Cpu put = dos_call(write);
    if (put.carry || put.ax != got.ax) return false;
  }
}

void copy_date_time(int source, int destination) {
  pc::Cpu get = registers_ah(0x57, 0);
  get.bx = uint16_t(source);
  const pc::Cpu stamp = dos_call(get);
  if (stamp.carry) return;
  pc::Cpu set = registers_ah(0x57, 1);
  set.bx = uint16_t(destination);
  set.cx = stamp.cx;
  set.dx = stamp.dx;
  dos_call(set);
}

// The text of the command buffer: a length byte, the command, a CR.
void store_command(std::string_view command_tail) {
  pc::Machine& machine = pc::current();
  const uint16_t segment = pc::memory_map::kDataSegment;
  const size_t length = std::min<size_t>(command_tail.size(), layout::kCommandBytes - 3);
  machine.write_byte(segment, layout::kCommandBuffer, uint8_t(std::min<size_t>(length, 255)));
  for (size_t i = 0; i < length; ++i) machine.write_byte(segment, uint16_t(layout::kCommandBuffer + 1 + i), uint8_t(command_tail[i]));
  machine.write_byte(segment, uint16_t(layout::kCommandBuffer + 1 + length), '\r');
}

// The exec parameter block: our environment, the command buffer, two blank FCBs.
void fill_exec_block() {
  pc::Machine& machine = pc::current();
  const uint16_t segment = pc::memory_map::kDataSegment;
  machine.write_word(segment, layout::kExecBlock, environment_segment());
  machine.write_word(segment, layout::kExecBlock + 2, layout::kCommandBuffer);
  machine.write_word(segment, layout::kExecBlock + 4, segment);
  for (uint16_t fcb : {layout::kFcb1, layout::kFcb2}) {
    machine.write_byte(segment, fcb, 0);
    for (uint16_t i = 1; i <= 11; ++i) machine.write_byte(segment, uint16_t(fcb + i), ' ');
  }
  machine.write_word(segment, layout::kExecBlock + 6, layout::kFcb1);
  machine.write_word(segment, layout::kExecBlock + 8, segment);
  machine.write_word(segment, layout::kExecBlock + 10, layout::kFcb2);
  machine.write_word(segment, layout::kExecBlock + 12, segment);
}

// A DOS handle service with BX (and CX); the result registers.
pc::Cpu handle_call(uint8_t function, uint16_t bx, uint16_t cx = 0) {
  pc::Cpu registers = registers_ah(function);
  registers.bx = bx;
  registers.cx = cx;
  return dos_call(registers);
}

}  // namespace

ShellResult run_shell(std::string_view command_tail) {
  ShellResult result;
  store_command(command_tail);
  result.comspec = environment_lookup("COMSPEC");
  result.program = result.comspec.substr(0, result.comspec.find_first_of(std::string_view(" /\0", 3)));
  if (result.program.empty()) return result;
  put_text(layout::kProgramPath, result.program, layout::kProgramPathBytes);
  fill_exec_block();
  pc::Cpu exec = registers_ah(0x4B, 0);
  exec.dx = layout::kProgramPath;
  exec.bx = layout::kExecBlock;
  const pc::Cpu loaded = dos_call(exec);
  if (loaded.carry) {
    result.load_error = loaded.ax;
    return result;
  }
  result.return_code = dos_call(registers_ah(0x4D)).ax;
  return result;
}

ShellResult run_shell_quietly(std::string_view command_tail) {
  const int nul = open_file(0x3C, "NUL", 0);
  const pc::Cpu saved = handle_call(0x45, kStandardOutput);
  const bool redirected = nul >= 0 && !saved.carry;
  if (redirected) handle_call(0x46, uint16_t(nul), kStandardOutput);
  const ShellResult result = run_shell(command_tail);
  if (redirected) {
    handle_call(0x46, saved.ax, kStandardOutput);
    close_file(saved.ax);
  }
  if (nul >= 0) close_file(nul);
  return result;
}

std::string shell_failure_text(const ShellResult& result) {
  if (result.program.empty()) return "COMSPEC names no command interpreter";
  if (result.load_error != 0) {
    return "the command interpreter " + result.program + " cannot be started (DOS error " + std::to_string(result.load_error) + ")";
  }
  return "the command interpreter reported failure (return code " + std::to_string(result.return_code & 0xFF) + ")";
}

void print_not_added(const std::string& names, const std::string& library_file, const ShellResult& result) {
  print_line("*** " + names + " not added to " + library_file + ": " + shell_failure_text(result) + " ***");
  ProgramState& program = state();
  if (program.comspec_explained || result.comspec.find('/') == std::string::npos) return;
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
  if (buffer.bytes == 0) {  // an empty largest block copies nothing: not a copy
    free_copy_buffer(buffer);
    return false;
  }
  const int input = open_file(0x3D, source, 0);
  if (input < 0) {
    free_copy_buffer(buffer);
    return false;
  }
  const int existing = open_file(0x3D, destination, 1, layout::kPathB);
  if (existing >= 0) close_file(existing);
  const int output = open_file(0x3C, destination, 0, layout::kPathB);
  if (output < 0) {
    close_file(input);
    free_copy_buffer(buffer);
    return false;
  }
  const bool copied = copy_bytes(input, output, buffer);
  copy_date_time(input, output);
  const bool closed = close_file(output);
  close_file(input);
  free_copy_buffer(buffer);
  return copied && closed;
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
  // Every file of the library's name goes; a folder of that name is not searched.
  put_text(layout::kPathA, library_file);
  {
    pc::Cpu search = registers_ah(0x1A);
    search.dx = layout::kSearchBuffer;
    dos_call(search);
    pc::Cpu first = registers_ah(0x4E);
    first.cx = 0;
    first.dx = layout::kPathA;
    for (bool found = !dos_call(first).carry; found; found = !dos_call(registers_ah(0x4F)).carry) {
      const std::string name = search_buffer_name();
      const size_t last = library_file.find_last_of(":\\");
      const std::string path = (last == std::string::npos ? std::string() : library_file.substr(0, last + 1)) + name;
      put_text(layout::kPathB, path);
      pc::Cpu remove = registers_ah(0x41);
      remove.dx = layout::kPathB;
      dos_call(remove);
    }
  }

  program.symbol_count = 0;
  std::string line = read_text_line(library + ".TXT");
  if (text_file_at_end()) {
    print_text_file_empty(library);
    program_end();
  }
  print_line("We are using the following symbol files to build library " + library_file + ".");
  print_line();
  std::string names;
  size_t position = 0;
  for (;;) {
    if (escape_pressed()) program_end();
    bool next = false;
    if (line.size() >= 4 && to_capitals(line.substr(0, 4)) == "*END") break;
    if (!line.empty() && line[0] == '*') {
      next = true;
    } else {
      const std::string name = to_capitals(next_name(line, position));
      if (name.empty()) {
        print_line(names);
        names.clear();
        next = true;
      } else if (!symbol_exists(name)) {
        print_not_found(name);
      } else {
        bool added = false;
        ShellResult shell;
        if (program.symbol_count == 0) {
          // The first symbol is copied by the program itself, every match of the name.
          for (bool match = true; match; match = file_exists_next()) added = copy_file(found_name(), library_file) || added;
        } else {
          shell = run_shell_quietly(" /C COPY " + library_file + " /B + " + name + ".SYM ");
          added = shell.ok();
        }
        if (added) {
          names += " " + name;
          ++program.symbol_count;
        } else if (program.symbol_count == 0) {
          print_line("*** " + name + ".SYM not added to " + library_file + ": the copy failed ***");
        } else {
          print_not_added(name + ".SYM", library_file, shell);
        }
      }
    }
    if (next) {
      line = read_text_line("");
      position = 0;
      if (text_file_at_end()) break;
    }
  }
  close_text_file();
  print_line();
  if (!file_exists(library_file)) program_end();
  print_report("We have built library " + library_file + " with " + std::to_string(program.symbol_count) + " symbols.  ");
  program_end();
}

}  // namespace sympak
