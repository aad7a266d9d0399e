// The library text file: lines of at most 127 characters cut at LF, CRs dropped, read one
// byte at a time through DOS; and the name scanner both passes use on a line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sympak {

constexpr size_t kLineMax = 127;

struct LineRead {
  std::string line;
  bool end_of_file = false;  // a read found no more data: the line is not to be used
};

// One line from a byte source (next_byte() gives 0-255, or -1 when no byte comes).
template <typename NextByte>
LineRead cut_line(NextByte&& next_byte) {
  LineRead result;
  while (result.line.size() < kLineMax) {
    const int byte = next_byte();
    if (byte < 0) {
      result.end_of_file = true;
      break;
    }
    if (byte == '\n') break;
    if (byte != '\r') result.line.push_back(char(byte));
  }
  return result;
}

// The next blank-separated name from position on (leading blanks skipped); empty when the
// line has no more. position moves past the name.
std::string_view next_name(std::string_view line, size_t& position);

// read_text_line: a non-blank file name opens that file (closing any open one); an empty
// one goes on with the open file. end_of_file() tells whether the read found no more data.
std::string read_text_line(std::string_view file_name);
bool text_file_at_end();
void close_text_file();

}  // namespace sympak
