/*
 * Runs the textui string routines on small inputs and checks both the number they return and the
 * string they leave. The table-driven tests start every row from a new buffer, so a refused call
 * must give its negative code and also leave the text as it was. The padding, prepend and append
 * checks run several calls on one buffer, so each expectation depends on the calls before it.
 */
#include "textui/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace textui;

// Holds a string that a routine can change in place. strcpy checks no length, so the starting text
// plus anything a call adds must fit in 63 characters and the terminator.
struct Buffer {
  explicit Buffer(const char* text) { std::strcpy(bytes, text); }
  char bytes[64] = {};
  std::string str() const { return bytes; }
};

TEST(Text, Insert) {
  struct Case {
    const char* text;
    int position, count;
    int result;
    const char* after;
  };
  // Success returns the count inserted. Position 3 in "abc" is its end and still valid, giving
  // "abc-", while 4 lies past the end and gives -3.
  const Case cases[] = {{"abc", 1, 2, 2, "a--bc"}, {"abc", 3, 1, 1, "abc-"},  {"abc", 4, 1, -3, "abc"},
                        {"abc", -1, 1, -2, "abc"}, {"abc", 0, -1, -1, "abc"}, {"", 0, 3, 3, "---"}};
  for (const Case& c : cases) {
    Buffer b(c.text);
    EXPECT_EQ(text_insert(c.position, c.count, '-', b.bytes), c.result) << c.text << " at " << c.position;
    EXPECT_EQ(b.str(), c.after) << c.text << " at " << c.position;
  }
}

TEST(Text, PadAndBlank) {
  Buffer left("ab");
  EXPECT_EQ(text_pad_left(2, '0', left.bytes), 2);
  EXPECT_EQ(left.str(), "00ab");
  EXPECT_EQ(text_pad_left(-1, '0', left.bytes), -1);
  Buffer right("ab");
  EXPECT_EQ(text_pad_right(3, '.', right.bytes), 3);
  EXPECT_EQ(right.str(), "ab...");
  EXPECT_EQ(text_pad_right(-2, '.', right.bytes), -1);

  struct Case {
    const char* text;
    int position, count, result;
    const char* after;
  };
  // The count is cut to what remains: "abcde" from 2 has three characters left, so asking for 10
  // blanks 3 and returns 3. A negative position gives -1 and a negative count -2, the reverse of
  // text_insert.
  const Case cases[] = {{"abcde", 2, 10, 3, "ab   "}, {"abcde", 0, 2, 2, "  cde"}, {"abc", 3, 1, 0, "abc"},
                        {"abc", 4, 1, -3, "abc"},     {"abc", -1, 1, -1, "abc"},   {"abc", 0, -1, -2, "abc"}};
  for (const Case& c : cases) {
    Buffer b(c.text);
    EXPECT_EQ(text_blank(c.position, c.count, b.bytes), c.result) << c.text << " " << c.position << "," << c.count;
    EXPECT_EQ(b.str(), c.after) << c.text << " " << c.position << "," << c.count;
  }
}

TEST(Text, Filter) {
  struct Case {
    const char* source;
    int flags;
    const char* result;
  };
  // Flags are bits that add up. In the first row 8 drops the leading blanks, 16 the trailing ones
  // and 32 shrinks each inner run to one, so "  A   B " becomes "A B".
  const Case cases[] = {
      {"  A   B ", 8 + 16 + 32, "A B"},
      {" a b ", 1, "ab"},
      {"a1-b2 c", 2, "ab c"},
      {"a1-b2 c3", 4, "12 3"},
      {"   ", 16, ""},
      {"Dir\\sub.x", 64, "DIR\\SUB.X"},
      {"MiXed", 64 + 128, "mixed"},
      {"  lead", 8, "lead"},
      {"x  y   z", 32, "x y z"},
      {"keep", 0, "keep"},
  };
  for (const Case& c : cases) {
    // The old text is longer than every result, so a missing terminator would show as leftover
    // characters.
    char destination[64] = "old contents that must go";
    text_filter(destination, c.source, c.flags);
    EXPECT_STREQ(destination, c.result) << "'" << c.source << "' flags " << c.flags;
  }
}

TEST(Text, FindSliceAndEmpty) {
  EXPECT_EQ(text_find('.', "NAME.PCX"), 4);
  EXPECT_EQ(text_find('*', "NAME.PCX"), -1);
  EXPECT_EQ(text_is_empty(""), 1);
  EXPECT_EQ(text_is_empty(" "), 0);

  struct Case {
    const char* source;
    int position, size, result;
    const char* copied;
  };
  // The size includes the terminator: size 3 copies only "C:" and returns 2, and size 1 leaves
  // room for an empty string. Refused calls must keep the "x" already in the destination.
  const Case cases[] = {{"C:\\WORK", 3, 10, 4, "WORK"}, {"C:\\WORK", 0, 3, 2, "C:"}, {"abc", 0, 1, 0, ""},
                        {"abc", 3, 5, 0, ""},           {"abc", 4, 5, -3, "x"},      {"abc", -1, 5, -1, "x"},
                        {"abc", 0, 0, -2, "x"}};
  for (const Case& c : cases) {
    char destination[16] = "x";
    EXPECT_EQ(text_slice(c.source, destination, c.position, c.size), c.result) << c.source << " " << c.position;
    EXPECT_STREQ(destination, c.copied) << c.source << " " << c.position << "," << c.size;
  }
}

TEST(Text, PrependAndAppend) {
  Buffer b("NAME");
  // The result is the number of characters added, not the new length.
  EXPECT_EQ(text_prepend("C:\\", b.bytes), 3);
  EXPECT_EQ(b.str(), "C:\\NAME");
  EXPECT_EQ(text_append(".DGX", b.bytes), 4);
  EXPECT_EQ(b.str(), "C:\\NAME.DGX");
  EXPECT_EQ(text_append("", b.bytes), 0);
}

}  // namespace
