/*
 * Opens, prints to and closes windows on a test machine, then reads the screen, the cursor and the
 * window's own fields to judge the result. Page 0 is filled with a pattern before each test, so
 * both drawing and restoring leave visible differences. Tear-down expects no UI memory block in
 * use, which means a test must close every window it opened. The animation step is a global that
 * win_open and win_close run under, so tests that depend on it set it before opening.
 */
#include "textui/window.h"

#include <gtest/gtest.h>

#include <string>

#include "test_machine.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "video_snapshot.h"

namespace {

using testing_support::TestMachine;
using namespace textui;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { textui_testing::fill_pattern(pc.machine); }
  void TearDown() override {
    // Without this reset a step such as 80 would carry over into the next test.
    animation_step = 1;
    EXPECT_EQ(ui_blocks_in_use(), 0);
  }
  TestMachine pc;
};

TEST_F(WindowTest, CloseGivesBackTheCoveredCellsAtEveryStep) {
  struct Case {
    int step;
    int top, left, bottom, right, style;
    int animated;
  };
  // The last number is what win_close must return: 1 for the larger windows at steps 1 and 3, but
  // 0 at step 80. The window from 5,5 to 6,6 is only two cells each way and returns 0 even at step
  // 1.
  const Case cases[] = {{1, 14, 0, 22, kLastColumn, kFrameNone, 1}, {80, 14, 0, 22, kLastColumn, kFrameNone, 0},
                        {1, 3, 10, 12, 50, kFrameDouble, 1},        {80, 3, 10, 12, 50, kFrameSingle, 0},
                        {1, 5, 5, 6, 6, kFrameSingle, 0},           {3, 0, 0, kLastRow, kLastColumn, 42, 1}};
  for (const Case& c : cases) {
    animation_step = c.step;
    const auto before = textui_testing::video_pages(pc.machine);
    Window* window = win_open(c.top, c.left, c.bottom, c.right, c.style, kLightGrey, kBlue, kYellow, kBlack);
    ASSERT_NE(window, nullptr);
    // Proves that opening changed the screen; otherwise the comparison after closing would pass
    // for a window that drew nothing.
    EXPECT_NE(textui_testing::video_pages(pc.machine), before);
    EXPECT_EQ(win_close(window), c.animated) << "step " << c.step << " at " << c.top << "," << c.left;
    EXPECT_EQ(textui_testing::video_pages(pc.machine), before) << "step " << c.step << " at " << c.top << "," << c.left;
  }
}

TEST_F(WindowTest, UnframedOpensAsAPlainBlock) {
  animation_step = 80;
  Window* window = win_open(14, 0, 22, kLastColumn, kFrameNone, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
  ASSERT_NE(window, nullptr);
  for (int row = 14; row <= 22; ++row) {
    EXPECT_EQ(pc.line(row), std::string(kScreenColumns, ' ')) << row;
    EXPECT_EQ(pc.attribute(row, 0), 0x07);
    EXPECT_EQ(pc.attribute(row, kLastColumn), 0x07);
  }
  // The row just above the window must still show the pattern. With 80 columns its first cell is
  // number 1040, which divides evenly by 26, so the letter is 'A'.
  EXPECT_EQ(pc.text(13, 0, 1), std::string(1, char('A' + (13 * kScreenColumns) % 26)));
  // Without a frame there is no offset: row 3 of a window whose top is 14 is screen row 17, and
  // column 0 stays 0.
  EXPECT_EQ(win_goto(window, 3, 0), 0);
  EXPECT_EQ(pc.cursor().row, 17);
  EXPECT_EQ(pc.cursor().column, 0);
  win_close(window);
}

TEST_F(WindowTest, FramedOpensWithFrameAndBlankInside) {
  animation_step = 1;
  Window* window = win_open(2, 10, 6, 20, kFrameSingle, kYellow, kBlue, kWhite, kRed);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(pc.text(2, 10, 11), "┌─────────┐");
  EXPECT_EQ(pc.text(4, 10, 11), "│         │");
  EXPECT_EQ(pc.text(6, 10, 11), "└─────────┘");
  // The background is in the high four bits. White on red, the second colour pair, gives 0x4F on
  // the frame, and yellow on blue, the first pair, gives 0x1E inside.
  EXPECT_EQ(pc.attribute(2, 10), 0x4F);
  EXPECT_EQ(pc.attribute(4, 11), 0x1E);
  // The window keeps its cursor in screen coordinates, and a new framed one starts on the first
  // cell inside the frame, 2 + 1 and 10 + 1.
  EXPECT_EQ(window->cursor_row, 3);
  EXPECT_EQ(window->cursor_column, 11);
  win_close(window);
}

TEST_F(WindowTest, GotoLimits) {
  Window* framed = win_open(2, 10, 6, 20, kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
  struct Case {
    int row, column, result, screen_row, screen_column;
  };
  // Positions count from the first inside cell at 3,11. The last accepted ones reach the frame
  // itself: column 9 is screen column 20 and row 3 is screen row 6. One step further, or a
  // negative value, gives -1.
  const Case cases[] = {{0, 0, 0, 3, 11}, {0, 9, 0, 3, 20},  {0, 10, -1, 0, 0}, {3, 0, 0, 6, 11},
                        {4, 0, -1, 0, 0}, {-1, 0, -1, 0, 0}, {0, -1, -1, 0, 0}};
  for (const Case& c : cases) {
    // Moving the cursor to 0,0 first lets the refused rows show that win_goto left it where it
    // was.
    cursor_set(0, 0);
    EXPECT_EQ(win_goto(framed, c.row, c.column), c.result) << c.row << "," << c.column;
    EXPECT_EQ(pc.cursor().row, c.screen_row) << c.row << "," << c.column;
    EXPECT_EQ(pc.cursor().column, c.screen_column) << c.row << "," << c.column;
  }
  win_close(framed);
}

TEST_F(WindowTest, PrintWrapsAtExactCountsAndKeepsTheLastInsideRow) {
  struct Case {
    int bottom;
    int wrap;
    std::vector<int> row_lengths;
  };
  // Columns 0 to 39 leave 38 inside the frame, so 100 characters wrap as 38, 38 and 24. Without
  // wrapping the text stops after the first 38. With bottom 4 the inside rows are 2 and 3, and row
  // 3 must stay blank even though wrapping is on.
  const Case cases[] = {{10, 1, {38, 38, 24}}, {10, 0, {38, 0, 0}}, {4, 1, {38, 0}}};
  for (const Case& c : cases) {
    Window* window = win_open(1, 0, c.bottom, 39, kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
    ASSERT_NE(window, nullptr);
    win_goto(window, 0, 0);
    win_print(window, std::string(100, '#').c_str(), kNormalFg, kNormalBg, c.wrap);
    for (size_t i = 0; i < c.row_lengths.size(); ++i) {
      const int row = 2 + int(i);
      if (row >= c.bottom) break;
      const std::string inside = pc.text(row, 1, 38);
      EXPECT_EQ(inside, std::string(size_t(c.row_lengths[i]), '#') + std::string(38 - size_t(c.row_lengths[i]), ' '))
          << "bottom " << c.bottom << " wrap " << c.wrap << " row " << row;
    }
    win_close(window);
  }
}

TEST_F(WindowTest, PrintTracksTheWindowCursor) {
  Window* window = win_open(1, 0, 10, 39, kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
  win_goto(window, 0, 0);
  win_print(window, std::string(50, 'x').c_str(), kNormalFg, kNormalBg, 1);
  // Of the 50 characters 38 fill screen row 2 and 12 go to row 3, so the cursor stands one past
  // them at column 13, the left frame included.
  EXPECT_EQ(window->cursor_row, 3);
  EXPECT_EQ(window->cursor_column, 1 + 12);
  win_close(window);
}

TEST_F(WindowTest, NoMemoryMeansNoWindowAndNothingDrawn) {
  const auto before = textui_testing::video_pages(pc.machine);
  // Failing the second request means the first had already succeeded, so win_open has to release
  // that block itself. The count in tear-down would reveal one left behind.
  for (int failing : {1, 2}) {
    ui_fail_request(failing);
    EXPECT_EQ(win_open(3, 3, 8, 30, kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg), nullptr)
        << "request " << failing;
    EXPECT_EQ(textui_testing::video_pages(pc.machine), before);
  }
  // The failure setting is global too, so it is cleared before other tests open windows.
  ui_fail_request(0);
}

}  // namespace
