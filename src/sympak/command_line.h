// Splitting a command tail into words the way SYMPAK always did: blanks, commas, semicolons
// and TABs separate; a double quote or an apostrophe holds a word together.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sympak {

constexpr size_t kArgumentSlots = 20;

// The words of a tail, at most kArgumentSlots (later words are ignored). A quote that never
// closes takes the word to the end of the tail.
std::vector<std::string> split_command_line(std::string_view tail);

// A Linux program gets argv, not a tail: the words joined by single blanks, as DOS would
// have handed them over.
std::string tail_from_arguments(int argc, const char* const* argv);

}  // namespace sympak
