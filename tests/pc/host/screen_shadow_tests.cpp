/*
 * Checks that the screen shadow returns the indexes of cells that differ from the frame before, so
 * the order of the update calls matters.
 */
#include "pc/host/screen_shadow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A cell is two bytes, character then attribute, hence the step of 2.
std::vector<uint8_t> blank_screen() {
  std::vector<uint8_t> cells(pc::host::kTextCells * 2);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  return cells;
}

TEST(ScreenShadow, ReportsOnlyCellsThatChanged) {
  pc::host::ScreenShadow shadow;
  auto cells = blank_screen();
  EXPECT_EQ(shadow.update(cells).size(), size_t(pc::host::kTextCells)) << "the first frame sends every cell";
  EXPECT_TRUE(shadow.update(cells).empty()) << "an unchanged frame sends nothing";

  cells[2 * (3 * 80 + 5)] = 'X';         // character only
  cells[2 * (24 * 80 + 79) + 1] = 0x70;  // attribute only, bottom-right cell
  // Indexes count cells, not bytes, and ascend: 245, then 1999.
  EXPECT_EQ(shadow.update(cells), (std::vector<int>{3 * 80 + 5, 24 * 80 + 79}));
  EXPECT_TRUE(shadow.update(cells).empty());

  shadow.invalidate();
  EXPECT_EQ(shadow.update(cells).size(), size_t(pc::host::kTextCells)) << "after a resize every cell is sent again";
}

}  // namespace
