/*
 * Joins argv into one DOS command tail and cuts a tail back into words; quotes the host shell has
 * removed are not put back, so an argument holding a blank splits again.
 */
#include "sympak/command_line.h"

namespace sympak {

namespace {

bool is_separator(char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view tail) {
  // The tail ends at its first NUL, as the C string it becomes.
  tail = tail.substr(0, tail.find('\0'));
  std::vector<std::string> words;
  size_t position = 0;
  while (words.size() < kArgumentSlots) {
    while (position < tail.size() && is_separator(tail[position])) ++position;
    if (position >= tail.size()) break;
    // A quote groups only where a word begins: AB"C D" gives the two words AB"C and D".
    const char first = tail[position];
    if (first == '"' || first == '\'') {
      const size_t start = position + 1;
      const size_t close = tail.find(first, start);
      const size_t end = close == std::string_view::npos ? tail.size() : close;
      // An empty pair of quotes still gives a word, an empty one, and it takes a slot.
      words.emplace_back(tail.substr(start, end - start));
      position = close == std::string_view::npos ? tail.size() : close + 1;
    } else {
      const size_t start = position;
      while (position < tail.size() && !is_separator(tail[position])) ++position;
      words.emplace_back(tail.substr(start, position - start));
      if (position < tail.size()) ++position;  // the separator became the word's NUL
    }
  }
  return words;
}

std::string tail_from_arguments(int argc, const char* const* argv) {
  std::string tail;
  // Starts at 1 because argv[0] is the program itself; without arguments the tail is empty.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace sympak
