// The one UTF-8 decoder: what is a character, what is cut short, and how much of what is
// neither is dropped at once.
#include "host_base/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host_base/cp437.h"

namespace {

using pc::host::utf8_character;
using pc::host::Utf8Character;
using Status = Utf8Character::Status;

std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    out += text;
  }
  return out;
}

TEST(Utf8, CharactersCutsAndInvalidBytes) {
  const struct {
    std::string bytes;
    Status status;
    char32_t code_point;
    size_t length;
  } cases[] = {
      {"A", Status::whole, 'A', 1},
      {std::string(1, '\0'), Status::whole, 0, 1},
      {"\x7F", Status::whole, 0x7F, 1},
      {"\xC2\x80", Status::whole, 0x80, 2},
      {"\xC3\xA9x", Status::whole, 0xE9, 2},  // what follows is not looked at
      {"\xDF\xBF", Status::whole, 0x7FF, 2},
      {"\xE0\xA0\x80", Status::whole, 0x800, 3},
      {"\xED\x9F\xBF", Status::whole, 0xD7FF, 3},
      {"\xEE\x80\x80", Status::whole, 0xE000, 3},
      {"\xEF\xBF\xBF", Status::whole, 0xFFFF, 3},
      {"\xF0\x90\x80\x80", Status::whole, 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", Status::whole, 0x10FFFF, 4},
      // Cut short by the end: it may still become whole.
      {"", Status::unfinished, 0, 0},
      {"\xC3", Status::unfinished, 0, 0},
      {"\xE2\x82", Status::unfinished, 0, 0},
      {"\xF0\x9F\x98", Status::unfinished, 0, 0},
      // Overlong forms, surrogates, past U+10FFFF: the lead alone is dropped.
      {"\xC0\xAF", Status::invalid, 0, 1},
      {"\xC1\xBF", Status::invalid, 0, 1},
      {"\xE0\x9F\xBF", Status::invalid, 0, 1},
      {"\xF0\x8F\xBF\xBF", Status::invalid, 0, 1},
      {"\xED\xA0\x80", Status::invalid, 0, 1},
      {"\xED\xBF\xBF", Status::invalid, 0, 1},
      {"\xF4\x90\x80\x80", Status::invalid, 0, 1},
      {"\xF5\x80\x80\x80", Status::invalid, 0, 1},
      {"\xFF", Status::invalid, 0, 1},
      // A continuation byte where a character starts.
      {"\x80", Status::invalid, 0, 1},
      {"\xBF\xBF", Status::invalid, 0, 1},
      // Broken off: dropped up to the byte that broke it, which may start the next.
      {"\xC3(", Status::invalid, 0, 1},
      {"\xE2\x82(", Status::invalid, 0, 2},
      {"\xF0\x9F\x98(", Status::invalid, 0, 3},
      {"\xE2\xC3\xA9", Status::invalid, 0, 1},
  };
  for (const auto& c : cases) {
    const Utf8Character got = utf8_character(c.bytes);
    EXPECT_EQ(got.status, c.status) << hex(c.bytes);
    EXPECT_EQ(got.length, c.length) << hex(c.bytes);
    if (c.status == Status::whole) {
      EXPECT_EQ(uint32_t(got.code_point), uint32_t(c.code_point)) << hex(c.bytes);
    }
  }
}

// Every scalar value reads back from its encoding, and every sequence of up to three bytes
// that reads as whole is the one encoding of what it reads as: no second form gets through.
TEST(Utf8, EachCharacterHasExactlyOneForm) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    std::string bytes;
    pc::host::append_utf8(bytes, code_point);
    const Utf8Character got = utf8_character(bytes);
    ASSERT_TRUE(got.whole()) << hex(bytes);
    ASSERT_EQ(got.length, bytes.size()) << hex(bytes);
    ASSERT_EQ(uint32_t(got.code_point), uint32_t(code_point)) << hex(bytes);
  }
  std::string bytes(3, '\0');
  for (uint32_t value = 0; value < (1u << 24); ++value) {
    for (size_t i = 0; i < 3; ++i) bytes[i] = char(value >> (8 * (2 - i)));
    const Utf8Character got = utf8_character(bytes);
    if (got.status == Status::invalid) {
      ASSERT_GE(got.length, 1u) << hex(bytes);
    }
    if (!got.whole()) continue;
    std::string encoded;
    pc::host::append_utf8(encoded, got.code_point);
    ASSERT_EQ(encoded, bytes.substr(0, got.length)) << hex(bytes);
    ASSERT_FALSE(got.code_point >= 0xD800 && got.code_point <= 0xDFFF) << hex(bytes);
  }
}

}  // namespace
