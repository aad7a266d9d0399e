/*
 * Checks how a command tail is cut into words and how a tail is put together from argv, including
 * the way from one into the other.
 */
#include "sympak/command_line.h"

#include <gtest/gtest.h>

namespace sympak {
namespace {

struct SplitCase {
  std::string tail;
  std::vector<std::string> words;
};

TEST(SplitCommandLine, SeparatorsQuotesAndLimits) {
  // Two words more than the twenty expected below, so 21 and 22 must be dropped.
  const std::string twenty_two = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22";
  // A quote counts only at the start of a word, so AB"C keeps its own. The explicit length 3
  // carries the zero byte into the string.
  const SplitCase cases[] = {
      {"  MEDIA, TV;RADIO", {"MEDIA", "TV", "RADIO"}},
      {"\"MY LIB\" TV", {"MY LIB", "TV"}},
      {"'A B'C", {"A B", "C"}},
      {"\"OPEN ENDED", {"OPEN ENDED"}},
      {"A\tB", {"A", "B"}},
      {"\"\" X", {"", "X"}},
      {"AB\"C D", {"AB\"C", "D"}},
      {"'x\"y' z", {"x\"y", "z"}},
      {"", {}},
      {" ,; \t", {}},
      {std::string("A\0B", 3), {"A"}},
      {twenty_two,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split_command_line(c.tail), c.words) << "tail: [" << c.tail << "]";
}

TEST(SplitCommandLine, TailFromArgumentsJoinsWithSingleBlanks) {
  const char* argv[] = {"sympak", "\"MY", "LIB\"", "tv"};
  EXPECT_EQ(tail_from_arguments(4, argv), "\"MY LIB\" tv");
  // The quoted name arrives as two arguments and becomes one word again.
  EXPECT_EQ(split_command_line(tail_from_arguments(4, argv)), (std::vector<std::string>{"MY LIB", "tv"}));
  const char* alone[] = {"sympak"};
  EXPECT_EQ(tail_from_arguments(1, alone), "");
}

}  // namespace
}  // namespace sympak
