/*
 * Keeps one text file open between calls and hands out its lines, each byte fetched by its own DOS
 * read into the data segment. A name given to read_text_line starts a file, a blank one goes on
 * with it. Since an empty line and no line return the same text, callers must ask text_file_at_end
 * after each call.
 */
#include "sympak/text_file.h"

#include "pc/dos/files.h"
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
  const pc::dos::Moved read = dos_client().read(text_file.handle, layout::kByteBuffer, 1);
  if (read.error != 0 || read.count == 0) return -1;
  return pc::current().read_byte(layout::kByteBuffer.segment, layout::kByteBuffer.offset);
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
    const pc::dos::Opened opened = dos_client().open(file_name, pc::dos::kAccessRead);
    if (opened.error == 0) {
      text_file.open = true;
      text_file.handle = opened.handle;
      text_file.end_of_file = false;
    }
  }
  // A failed open lands here too, as the close above cleared the flag: a missing file reads as one
  // already at its end.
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
  dos_client().close(text_file.handle);
  text_file.open = false;
}

}  // namespace sympak
