/*
 * Checks how file bytes become lines and how a line becomes names, using tables of literal input
 * and expected output. The bytes of a case go one at a time to cut_line until a read reports the
 * end of the file, and the reads are then flattened into one string, so a single comparison covers
 * text, count and end mark.
 */
#include "sympak/text_file.h"

#include <gtest/gtest.h>

namespace sympak {
namespace {

// All lines a file gives, the last one (which met the end of the file) marked.
std::vector<LineRead> all_lines(const std::string& bytes) {
  size_t position = 0;
  // The cast keeps bytes from 0x80 up non-negative, so none is mistaken for the -1 that means the
  // end.
  auto next_byte = [&]() { return position < bytes.size() ? static_cast<unsigned char>(bytes[position++]) : -1; };
  std::vector<LineRead> lines;
  do lines.push_back(cut_line(next_byte));
  while (!lines.back().end_of_file);
  return lines;
}

std::string describe(const std::vector<LineRead>& lines) {
  std::string text;
  for (const LineRead& line : lines) text += "[" + line.line + (line.end_of_file ? "|EOF]" : "]");
  return text;
}

// A cut at 127 characters consumes no line feed: 127 characters and a line feed give the full
// line, then an empty one.
TEST(TextFile, LinesAreCutAtLineFeedsAnd127Characters) {
  const std::string long_line = std::string(127, 'a') + std::string(73, 'b') + "\n";
  const struct {
    std::string bytes;
    std::string lines;
  } cases[] = {
      {"TV RADIO\r\n*end\r\n", "[TV RADIO][*end][|EOF]"},
      {"ONLY", "[ONLY|EOF]"},
      {"", "[|EOF]"},
      {"A\rB\r\r\nC\n", "[AB][C][|EOF]"},
      {"X\x1aY\n", "[X\x1aY][|EOF]"},
      {"\n\n", "[][][|EOF]"},
      {long_line, "[" + std::string(127, 'a') + "][" + std::string(73, 'b') + "][|EOF]"},
      {std::string(127, 'c') + "\n", "[" + std::string(127, 'c') + "][][|EOF]"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(all_lines(c.bytes)), c.lines) << "file: [" << c.bytes << "]";
}

TEST(TextFile, NamesAreSeparatedByBlanksOnly) {
  const struct {
    std::string line;
    std::vector<std::string> names;
  } cases[] = {
      {"  TV RADIO  NEWSPAPR ", {"TV", "RADIO", "NEWSPAPR"}},
      {"A\tB C", {"A\tB", "C"}},
      {"", {}},
      {"   ", {}},
      {"* x", {"*", "x"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    size_t position = 0;
    // An empty name ends the loop; position carries the progress from call to call.
    for (std::string_view name; !(name = next_name(c.line, position)).empty();) names.emplace_back(name);
    EXPECT_EQ(names, c.names) << "line: [" << c.line << "]";
  }
}

}  // namespace
}  // namespace sympak
