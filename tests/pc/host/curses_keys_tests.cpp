/*
 * Checks how curses key codes become the words a BIOS keyboard read returns, and that codes
 * without such a word give none.
 */
#include "pc/host/curses_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

TEST(CursesKeys, CursesKeyCodesBecomeBiosWords) {
  // The high byte is the scan code and the low byte the character, 0 for keys without one: Enter
  // is 0x1C0D, scan code 0x1C with character 13. Curses numbers shifted function keys on in
  // twelves, so F13 is Shift-F1, F25 Ctrl-F1 and F49 Alt-F1.
  const struct {
    int code;
    const char* name;
    std::optional<uint16_t> word;
  } cases[] = {
      {KEY_UP, "KEY_UP", 0x4800},
      {KEY_DOWN, "KEY_DOWN", 0x5000},
      {KEY_LEFT, "KEY_LEFT", 0x4B00},
      {KEY_RIGHT, "KEY_RIGHT", 0x4D00},
      {KEY_HOME, "KEY_HOME", 0x4700},
      {KEY_END, "KEY_END", 0x4F00},
      {KEY_PPAGE, "KEY_PPAGE", 0x4900},
      {KEY_NPAGE, "KEY_NPAGE", 0x5100},
      {KEY_IC, "KEY_IC", 0x5200},
      {KEY_DC, "KEY_DC", 0x5300},
      {KEY_F(1), "F1", 0x3B00},
      {KEY_F(10), "F10", 0x4400},
      {KEY_F(12), "F12", 0x8600},
      {KEY_F(13), "Shift-F1", 0x5400},
      {KEY_F(25), "Ctrl-F1", 0x5E00},
      {KEY_F(49), "Alt-F1", 0x6800},
      {KEY_F(60), "Alt-F12", 0x8C00},
      {KEY_BTAB, "KEY_BTAB", 0x0F00},
      {KEY_BACKSPACE, "KEY_BACKSPACE", 0x0E08},
      {KEY_ENTER, "KEY_ENTER", 0x1C0D},
      {KEY_A1, "KEY_A1", 0x4700},
      {KEY_C3, "KEY_C3", 0x5100},
      {KEY_RESIZE, "KEY_RESIZE", std::nullopt},
      {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
      {KEY_MAX + 1, "an extended key's code", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::host::word_for_curses_key(c.code), c.word) << c.name;
}

}  // namespace
