#include "sympak/text_file.h"

#include "pc/machine.h"
#include "sympak/runtime.h"

namespace sympak {

namespace {

struct TextFile {
  bool open = false;
  uint16_t handle = 0;
  bool end_of_file = false;
};
TextFile text_file;

int read_byte() {
  pc::Cpu registers = registers_ah(0x3F);
  registers.bx = text_file.handle;
  registers.cx = 1;
  registers.dx = layout::kByteBuffer;
  const pc::Cpu result = dos_call(registers);
  if (result.carry || result.ax == 0) return -1;
  return pc::current().read_byte(registers.ds, layout::kByteBuffer);
}

}  // namespace

std::string_view next_name(std::string_view line, size_t& position) {
  while (position < line.size() && line[position] == ' ') ++position;
  const size_t start = position;
  while (position < line.size() && line[position] != ' ') ++position;
  return line.substr(start, position - start);
}

std::string read_text_line(std::string_view file_name) {
  const size_t first = file_name.find_first_not_of(' ');
  if (first != std::string_view::npos) {
    close_text_file();
    put_text(layout::kPathA, file_name);
    pc::Cpu registers = registers_ah(0x3D, 0);
    registers.dx = layout::kPathA;
    const pc::Cpu result = dos_call(registers);
    if (!result.carry) {
      text_file.open = true;
      text_file.handle = result.ax;
      text_file.end_of_file = false;
    }
  }
  if (!text_file.open) {
    text_file.end_of_file = true;
    return {};
  }
  LineRead read = cut_line(read_byte);
  if (read.end_of_file) text_file.end_of_file = true;
  // The buffer is a C string: a NUL byte in the file ends the line's text there.
  return read.line.substr(0, read.line.find('\0'));
}

bool text_file_at_end() { return text_file.end_of_file; }

void close_text_file() {
  if (!text_file.open) return;
  pc::Cpu registers = registers_ah(0x3E);
  registers.bx = text_file.handle;
  dos_call(registers);
  text_file.open = false;
}

}  // namespace sympak
