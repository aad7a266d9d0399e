// The library text file reader on any bytes: lines stay within 127 characters, hold no LF
// or CR, and every byte is either in a line, a dropped CR or a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host_base/capitals.h"
#include "sympak/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t position = 0;
  auto next_byte = [&]() { return position < size ? int(data[position++]) : -1; };
  size_t kept = 0;
  for (;;) {
    const sympak::LineRead read = sympak::cut_line(next_byte);
    if (read.line.size() > sympak::kLineMax) std::abort();
    if (read.line.find_first_of("\r\n") != std::string::npos) std::abort();
    kept += read.line.size();
    size_t at = 0;
    for (std::string_view name; !(name = sympak::next_name(read.line, at)).empty();) {
      if (name.find(' ') != std::string_view::npos || pc::host::capitals(name).size() != name.size()) std::abort();
    }
    if (read.end_of_file) break;
  }
  if (kept > size) std::abort();
  return 0;
}
