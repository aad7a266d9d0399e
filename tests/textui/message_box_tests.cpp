/*
 * Runs message_box against a test machine and checks its look, its keys and what it leaves behind.
 * The keys are queued before the call, since the box returns only once it has read one that closes
 * it. As the box restores the screen on closing, its look is caught from the idle hook, which
 * copies the page while the box waits for a key. The fixture fills the video memory with a
 * pattern, so that a cell not restored shows up, and checks after each test that no memory block
 * is left in use.
 */
#include "textui/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "host_base/key_words.h"
#include "test_machine.h"
#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "textui/window.h"
#include "video_snapshot.h"

namespace {

using testing_support::TestMachine;
using namespace textui;
namespace keys = pc::keys;

// The shown page as it was at the last wait for a key, while the box was open.
std::vector<uint8_t> shown;
// Points at the fixture's machine. SetUp sets it before the hook is installed, and TearDown takes
// the hook out before that machine is destroyed.
pc::Machine* watched = nullptr;

// Each wait overwrites the last copy, so what stays is the box after all keys but the closing one
// were handled.
void snapshot_screen() {
  auto page = watched->displayed_text();
  shown.assign(page.begin(), page.end());
}

// A cell is two bytes, the character and then its attribute. A snapshot must have been taken, and
// a column of 80 runs on into the next row.
uint8_t shown_char(int row, int column) { return shown[size_t(row * kScreenColumns + column) * kCellBytes]; }
uint8_t shown_attribute(int row, int column) { return shown[size_t(row * kScreenColumns + column) * kCellBytes + 1]; }
std::string shown_text(int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += char(shown_char(row, column + i));
  return text;
}

// Holds the machine and the text buffer for one test. The step, the hook and the watched pointer
// are globals, which is why TearDown resets those that would affect other tests.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animation_step = 80;
    textui_testing::fill_pattern(pc.machine);
    watched = &pc.machine;
    idle_hook = snapshot_screen;
  }
  void TearDown() override {
    idle_hook = [] {};
    animation_step = 1;
    EXPECT_EQ(ui_blocks_in_use(), 0);
  }

  // Puts the box at row 4, column 49 with a single line of text and returns the chosen button. The
  // keys typed have to end with one that closes the box, unless the box fails before it reads any.
  int ask(int buttons, int frame, std::initializer_list<uint16_t> typed, const char* text = "Exit to DOS?") {
    line = text;
    // message_box takes writable character pointers, so the text is copied. The pointer is fetched
    // again after each assignment, which may have moved the string's buffer.
    lines[0] = line.data();
    pc.presenter.push_keys(typed);
    return message_box(buttons, 4, 49, frame, kNormalFg, kNormalBg, kReverseFg, kReverseBg, lines, 1);
  }

  TestMachine pc;
  std::string line;
  char* lines[1] = {nullptr};
};

TEST_F(MessageBoxTest, GeometryWithAndWithoutFrame) {
  struct Case {
    int frame;
    int text_row, text_column;
    int right;
    int yes_first, yes_last, yes_label, no_first, no_last, no_label;
  };
  // The single frame shifts the content by one row and one column, the text from (4, 49) to (5,
  // 50), and the buttons by one column only: both label rows are 8.
  const Case cases[] = {{kFrameNone, 4, 49, 77, 51, 57, 53, 70, 75, 72},
                        {kFrameSingle, 5, 50, 79, 52, 58, 54, 71, 76, 73}};
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    textui_testing::fill_pattern(pc.machine);
    const auto before = textui_testing::video_pages(pc.machine);
    EXPECT_EQ(ask(0, c.frame, {keys::kEnter}), 0);
    // The call has returned by now, so all video pages must be as before the box.
    EXPECT_EQ(textui_testing::video_pages(pc.machine), before);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown_text(c.text_row, c.text_column, 12), "Exit to DOS?");
    EXPECT_EQ(shown_text(8, c.yes_label, 3), "YES");
    EXPECT_EQ(shown_text(8, c.no_label, 2), "NO");
    // Buttons in the reverse pair; button 0 starts selected: a double frame in the colours swapped.
    EXPECT_EQ(shown_char(7, c.yes_first), 201);
    // 201 and 188 are corners of a double frame, 218 and 217 of a single one.
    EXPECT_EQ(shown_char(9, c.yes_last), 188);
    // The high half of an attribute is the background: 0x07 is light grey on black, 0x70 the
    // reverse. Only the selected button's frame is swapped, its label is not.
    EXPECT_EQ(shown_attribute(7, c.yes_first), 0x07);
    EXPECT_EQ(shown_attribute(8, c.yes_label), 0x70);
    EXPECT_EQ(shown_char(7, c.no_first), 218);
    EXPECT_EQ(shown_char(9, c.no_last), 217);
    EXPECT_EQ(shown_attribute(8, c.no_label), 0x70);
    EXPECT_EQ(shown_attribute(7, c.no_first), 0x70);
    // The cells right beside the buttons keep the box's normal pair, so neither button is drawn
    // wider than its columns.
    EXPECT_EQ(shown_attribute(8, c.yes_first - 1), 0x07);
    EXPECT_EQ(shown_attribute(8, c.no_last + 1), 0x07);
    EXPECT_EQ(shown_text(10, 50, 27), std::string(27, ' '));
    if (c.frame == kFrameNone) {
      // The frame is character 0, which shows blank, on rows 4 and 11.
      EXPECT_EQ(shown_char(4, 61), 0);
      EXPECT_EQ(shown_char(4, 77), 0);
      EXPECT_EQ(shown_text(11, 49, 29), std::string(29, '\0'));
      // The box without a frame covers columns 49 to 77, so column 78 must still show the pattern.
      EXPECT_EQ(shown_char(4, 78), before[(4 * kScreenColumns + 78) * kCellBytes]);
    } else {
      EXPECT_EQ(shown_char(4, 49), 218);
      EXPECT_EQ(shown_char(11, 79), 217);
      // The framed box ends at row 11, and the row below it is untouched.
      EXPECT_EQ(shown_char(12, 49), before[(12 * kScreenColumns + 49) * kCellBytes]);
    }
  }
}

// The result is the button's index and the selection starts at 0. In set 2, Shift-Tab from 0 wraps
// to 2, and three times Right goes 1, 2, 0. A letter that belongs to another set's button moves
// the selection, while Escape, Up and x only beep and leave the box open.
TEST_F(MessageBoxTest, KeysPerButtonSet) {
  struct Case {
    int buttons;
    std::vector<uint16_t> typed;
    int result;
    int beeps;
  };
  const uint16_t y = keys::for_ascii('y'), Y = keys::for_ascii('Y'), n = keys::for_ascii('n');
  const uint16_t c = keys::for_ascii('c'), o = keys::for_ascii('O');
  const Case cases[] = {
      {0, {y}, 0, 0},
      {0, {Y}, 0, 0},
      {0, {n}, 1, 0},
      {2, {Y}, 0, 0},
      {2, {n}, 1, 0},
      {1, {c}, 1, 0},
      {2, {c}, 2, 0},
      {1, {o}, 0, 0},
      {0, {o, keys::kEnter}, 1, 0},     // O names no button of set 0: it moves like Tab
      {0, {c, c, keys::kEnter}, 0, 0},  // and back
      {2, {keys::kTab, keys::kTab, keys::kEnter}, 2, 0},
      {2, {keys::kShiftTab, keys::kEnter}, 2, 0},
      {2, {keys::kRight, keys::kRight, keys::kRight, keys::kEnter}, 0, 0},
      {1, {keys::kLeft, keys::kEnter}, 1, 0},
      {0, {keys::kEscape, keys::kEnter}, 0, 1},
      {0, {keys::kUp, keys::for_ascii('x'), keys::kEnter}, 0, 2},
      {0, {keys::for_ascii(1), keys::kEnter}, 0, 2},  // the filter beeps, then the box
      {5, {y, keys::kEnter}, 1, 0},                   // no buttons: an invisible selection
  };
  for (const Case& k : cases) {
    // All cases share one machine, so the beeps of the case before are cleared.
    pc.presenter.clear_log();
    pc.presenter.push_keys({});
    for (uint16_t word : k.typed) pc.presenter.push_key(word);
    line = "Question";
    lines[0] = line.data();
    EXPECT_EQ(message_box(k.buttons, 4, 49, kFrameSingle, kNormalFg, kNormalBg, kReverseFg, kReverseBg, lines, 1),
              k.result)
        << "set " << k.buttons << " first key 0x" << std::hex << k.typed[0];
    EXPECT_EQ(pc.presenter.beeps(), k.beeps) << "set " << k.buttons << " first key 0x" << std::hex << k.typed[0];
    // The box must have read all keys of its case; one left over would answer the next box.
    EXPECT_EQ(pc.presenter.keys_left(), 0u);
  }
}

// The snapshot comes from the wait after Tab and before Enter. The double frame has moved to NO,
// and YES is back to a single frame in the reverse pair.
TEST_F(MessageBoxTest, TabRedrawsTheFrames) {
  EXPECT_EQ(ask(2, kFrameSingle, {keys::kTab, keys::kEnter}), 1);
  // x0 = 50: YES 51..57, NO 60..65.
  EXPECT_EQ(shown_char(7, 51), 218);
  EXPECT_EQ(shown_char(7, 60), 201);
  EXPECT_EQ(shown_attribute(7, 60), 0x07);
  EXPECT_EQ(shown_attribute(7, 51), 0x70);
}

TEST_F(MessageBoxTest, LongLinesAreCutAfterTheBoxWidth) {
  struct Case {
    int frame;
    int length;
    int last_written;  // screen column of the last character written
  };
  // Without a frame the width is 29, so 40 characters end at 49 + 28 = 77. With a frame the text
  // starts at 50: 30 characters end at 79, and the 31st has column 80.
  const Case cases[] = {{kFrameNone, 40, 77}, {kFrameSingle, 30, 79}, {kFrameSingle, 31, 80}};
  for (const Case& c : cases) {
    textui_testing::fill_pattern(pc.machine);
    ask(0, c.frame, {keys::kEnter}, std::string(size_t(c.length), '=').c_str());
    const int row = c.frame == kFrameNone ? 4 : 5;
    const int start = c.frame == kFrameNone ? 49 : 50;
    for (int column = start; column <= c.last_written; ++column) {
      // Column 80 is column 0 of the row below, as the cells follow each other in memory.
      const int r = column < kScreenColumns ? row : row + 1;
      const int col = column < kScreenColumns ? column : column - kScreenColumns;
      EXPECT_EQ(shown_char(r, col), '=') << "frame " << c.frame << " length " << c.length << " column " << column;
    }
    if (c.frame == kFrameNone) {
      // The box is closed by now, so the live screen has its old content back: column 78 looked
      // the same while the box was open.
      EXPECT_EQ(shown_char(row, 78), pc::screen_char(pc.machine, row, 78));
    }
  }
}

// The cursor was hidden before the call, yet it is visible afterwards: the box does not bring back
// the hidden state, only the position.
TEST_F(MessageBoxTest, CursorHiddenWhileOpenThenShownWhereItWas) {
  cursor_set(20, 7);
  cursor_hide();
  EXPECT_EQ(ask(0, kFrameSingle, {keys::kEnter}), 0);
  EXPECT_TRUE(pc.cursor().visible);
  EXPECT_EQ(pc.cursor().row, 20);
  EXPECT_EQ(pc.cursor().column, 7);
}

TEST_F(MessageBoxTest, StepOneZoomsAndRestores) {
  // Replaces the fixture's step of 80, so the box opens in small steps; whatever those draw has to
  // be gone at the end as well.
  animation_step = 1;
  const auto before = textui_testing::video_pages(pc.machine);
  EXPECT_EQ(ask(1, -2, {keys::kEnter}), 0);
  EXPECT_EQ(textui_testing::video_pages(pc.machine), before);
}

TEST_F(MessageBoxTest, NoMemoryDrawsNothing) {
  const auto before = textui_testing::video_pages(pc.machine);
  // Makes the first memory request fail. No keys are queued, as the box has to give up with -1
  // before it reads one.
  ui_fail_request(1);
  EXPECT_EQ(ask(0, kFrameSingle, {}), -1);
  // Switches the failure off again, or requests in later tests could fail too.
  ui_fail_request(0);
  EXPECT_EQ(textui_testing::video_pages(pc.machine), before);
  EXPECT_FALSE(pc.cursor().visible) << "the cursor was switched off before the allocation";
}

}  // namespace
