// The bytes a signal handler sends: whole or refused, never cut, and a handler that comes
// while they change still reads the old content whole.
#include "host_base/fatal_signals.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Bytes = pc::host::SignalBytes<8>;

// What does not fit is refused, and asserted in a debug build (where only the assertion
// can be seen: the statement runs in a child that it ends).
bool refused_set(Bytes& bytes, std::string_view text) {
  bool stored = false;
  EXPECT_DEBUG_DEATH(stored = bytes.set(text), "do not fit") << text;
  return !stored;
}
bool refused_append(Bytes& bytes, std::string_view text) {
  bool stored = false;
  EXPECT_DEBUG_DEATH(stored = bytes.append(text), "do not fit") << text;
  return !stored;
}

TEST(SignalBytes, SetTakesWhatFitsAndRefusesTheRestWhole) {
  const struct {
    const char* what;
    std::string_view text;
    bool fits;
  } cases[] = {
      {"nothing", "", true},
      {"a few", "abc", true},
      {"exactly full", "12345678", true},
      {"one over", "123456789", false},
      {"far over", std::string_view("a long escape sequence"), false},
  };
  for (const auto& c : cases) {
    Bytes bytes;
    ASSERT_TRUE(bytes.set("old"));
    if (c.fits) {
      EXPECT_TRUE(bytes.set(c.text)) << c.what;
      EXPECT_EQ(bytes.view(), c.text) << c.what;
      EXPECT_EQ(bytes.empty(), c.text.empty()) << c.what;
    } else {
      EXPECT_TRUE(refused_set(bytes, c.text)) << c.what;
      EXPECT_EQ(bytes.view(), "old") << c.what << ": the content as it was";
    }
  }
}

TEST(SignalBytes, AppendAddsUpToTheCapacityAndNoFurther) {
  Bytes bytes;
  ASSERT_TRUE(bytes.append("abc"));
  ASSERT_TRUE(bytes.append(""));
  ASSERT_TRUE(bytes.append("de"));
  EXPECT_EQ(bytes.view(), "abcde");
  EXPECT_TRUE(refused_append(bytes, "fghi"));
  EXPECT_EQ(bytes.view(), "abcde") << "nothing of a refused append stored";
  ASSERT_TRUE(bytes.append("fgh"));
  EXPECT_EQ(bytes.view(), "abcdefgh");
  EXPECT_TRUE(refused_append(bytes, "i"));
  EXPECT_EQ(bytes.view(), "abcdefgh");

  ASSERT_TRUE(bytes.set("xy"));
  ASSERT_TRUE(bytes.append("z"));
  EXPECT_EQ(bytes.view(), "xyz") << "an append goes on from the content set last";
  bytes.clear();
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(bytes.append("q"));
  EXPECT_EQ(bytes.view(), "q") << "a clear starts again from nothing";
}

// A handler reads view() once, at any moment: what it holds of the old content must not
// change while the new is written.
TEST(SignalBytes, AViewTakenBeforeAChangeStillReadsTheOldContentWhole) {
  Bytes bytes;
  ASSERT_TRUE(bytes.set("first"));
  const std::string_view before_set = bytes.view();
  ASSERT_TRUE(bytes.set("second"));
  EXPECT_EQ(before_set, "first");
  EXPECT_EQ(bytes.view(), "second");

  const std::string_view before_append = bytes.view();
  ASSERT_TRUE(bytes.append("!!"));
  EXPECT_EQ(before_append, "second");
  EXPECT_EQ(bytes.view(), "second!!");
}

}  // namespace
