/*
 * Checks how terminal input becomes BIOS key words, which carry a scan code in the high byte and a
 * character in the low byte. One table feeds raw bytes to the decoder, one asks when an escape
 * sequence is complete, and one maps curses key codes. The last test runs the fallback sequences
 * through the byte decoder, so the two sources cannot drift apart.
 */
#include "pc/host/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using pc::host::decode_key_bytes;

// Makes a byte string readable in a failure message: ESC becomes \e and other bytes outside
// printable ASCII become hex, so 0xC3 prints as \xC3.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c < 32 || c >= 127) {
      // The escape takes four characters and a terminating NUL, so eight bytes hold it for every
      // byte value.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// An empty words list means the bytes must decode to no key at all, which is different from a key
// whose word is zero.
struct BytesCase {
  std::string bytes;
  std::vector<uint16_t> words;
};

// Some literals are built to keep bytes apart. An octal escape ends after three digits, so \0331
// is ESC and then the digit 1. \xFF is split from the a, which a hex escape would take as another
// digit. NUL needs a counted string, because a plain literal would give an empty one.
TEST(KeyDecoder, TerminalBytesBecomeBiosWords) {
  const BytesCase cases[] = {
      // Keys as tmux and xterm send them.
      {"\033[A", {0x4800}}, {"\033OB", {0x5000}}, {"\033OD", {0x4B00}}, {"\033[C", {0x4D00}},
      {"\033[1~", {0x4700}}, {"\033[4~", {0x4F00}}, {"\033OH", {0x4700}}, {"\033[F", {0x4F00}},
      {"\033[5~", {0x4900}}, {"\033[6~", {0x5100}}, {"\033[2~", {0x5200}}, {"\033[3~", {0x5300}},
      {"\033OP", {0x3B00}}, {"\033[15~", {0x3F00}}, {"\033[17~", {0x4000}}, {"\033[21~", {0x4400}},
      {"\033[24~", {0x8600}}, {"\033[1;2P", {0x5400}}, {"\033[Z", {0x0F00}},
      {"\033[1;5D", {0x7300}}, {"\033[1;5C", {0x7400}}, {"\033[1;5H", {0x7700}}, {"\033[1;5F", {0x7500}},
      {"\033[5;5~", {0x8400}}, {"\033[6;5~", {0x7600}}, {"\033[1;3A", {0x9800}}, {"\033[1;2B", {0x5000}},
      {"\033Ok", {0x4E2B}}, {"\033Om", {0x4A2D}}, {"\033OM", {0x1C0D}}, {"\033Op", {0x5230}},
      {"\033[[A", {0x3B00}},
      // Alt, ESC and control characters.
      {"\033d", {0x2000}}, {"\033D", {0x2000}}, {"\0331", {0x7800}}, {"\033", {0x011B}},
      {"\033\033[A", {0x011B, 0x4800}}, {"\003", {0x2E03}}, {"\177", {0x0E08}}, {"\010", {0x0E08}},
      {"\r", {0x1C0D}}, {"\t", {0x0F09}}, {std::string(1, '\0'), {0x0300}},
      // Printable characters with the scan codes of a US keyboard.
      {"aZ7. +-", {0x1E61, 0x2C5A, 0x0837, 0x342E, 0x3920, 0x0D2B, 0x0C2D}},
      {"a\033[Ab", {0x1E61, 0x4800, 0x3062}},
      // UTF-8 above ASCII: the code-page-437 byte with scan code 0, or nothing.
      {"\xC3\xA9", {0x0082}}, {"\xE2\x95\x94", {0x00C9}}, {"\xE2\x82\xAC", {}}, {"\xFF" "a", {0x1E61}},
      {"\xC3", {}},
      // Sequences no PC key gives are swallowed whole.
      {"\033[200~x", {0x2D78}}, {"\033[<0;10;5M", {}}, {"\033[?1;2c", {}}, {"\033[99~", {}},
      {"\033[1;5", {}},
  };
  // Whole vectors are compared, so a missing, extra or reordered word fails: ESC ESC [ A must give
  // 0x011B and then 0x4800.
  for (const BytesCase& c : cases) EXPECT_EQ(decode_key_bytes(c.bytes), c.words) << "bytes " << printable(c.bytes);
}

TEST(KeyDecoder, EscapeSequenceEndsAtItsFinalByte) {
  // The text excludes the ESC itself. A second [ does not end a sequence, since the Linux console
  // sends [[A for F1. The last row has no final byte, yet 41 characters count as complete, so a
  // malformed sequence cannot keep a reader waiting forever.
  const struct {
    std::u32string after_escape;
    bool complete;
  } cases[] = {
      {U"", false},    {U"[", false},    {U"[1;5", false}, {U"[1;5D", true}, {U"[5~", true},
      {U"O", false},   {U"OA", true},    {U"O5", false},   {U"O5D", true},   {U"d", true},
      {U"[[", false},  {U"[[A", true},   {U"[" + std::u32string(40, U'1'), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::host::escape_sequence_complete(c.after_escape), c.complete)
        << "sequence of " << c.after_escape.size() << " characters starting "
        << (c.after_escape.empty() ? std::string("(empty)") : std::string(1, char(c.after_escape[0])));
  }
}

// Function keys come in banks of twelve: KEY_F(13) is Shift-F1, KEY_F(25) Ctrl-F1 and KEY_F(49)
// Alt-F1. Codes that are not keystrokes, such as a resize, must give no word.
TEST(KeyDecoder, CursesKeyCodesBecomeBiosWords) {
  const struct {
    int code;
    const char* name;
    std::optional<uint16_t> word;
  } cases[] = {
      {KEY_UP, "KEY_UP", 0x4800},          {KEY_DOWN, "KEY_DOWN", 0x5000},      {KEY_LEFT, "KEY_LEFT", 0x4B00},
      {KEY_RIGHT, "KEY_RIGHT", 0x4D00},    {KEY_HOME, "KEY_HOME", 0x4700},      {KEY_END, "KEY_END", 0x4F00},
      {KEY_PPAGE, "KEY_PPAGE", 0x4900},    {KEY_NPAGE, "KEY_NPAGE", 0x5100},    {KEY_IC, "KEY_IC", 0x5200},
      {KEY_DC, "KEY_DC", 0x5300},          {KEY_F(1), "F1", 0x3B00},            {KEY_F(10), "F10", 0x4400},
      {KEY_F(12), "F12", 0x8600},          {KEY_F(13), "Shift-F1", 0x5400},     {KEY_F(25), "Ctrl-F1", 0x5E00},
      {KEY_F(49), "Alt-F1", 0x6800},       {KEY_BTAB, "KEY_BTAB", 0x0F00},      {KEY_BACKSPACE, "KEY_BACKSPACE", 0x0E08},
      {KEY_ENTER, "KEY_ENTER", 0x1C0D},    {KEY_A1, "KEY_A1", 0x4700},          {KEY_C3, "KEY_C3", 0x5100},
      {KEY_RESIZE, "KEY_RESIZE", std::nullopt}, {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::host::word_for_curses_key(c.code), c.word) << c.name;
}

// The sequences the presenter teaches curses must mean what the decoder says they mean.
TEST(KeyDecoder, FallbackKeysAgreeWithTheByteDecoder) {
  for (const auto& key : pc::host::fallback_keys()) {
    EXPECT_EQ(decode_key_bytes(key.sequence), std::vector<uint16_t>{key.word}) << printable(key.sequence);
  }
}

}  // namespace
