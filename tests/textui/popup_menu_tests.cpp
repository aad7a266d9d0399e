/*
 * Checks the popup menu through its drawn box, its answers to keys and its behaviour when memory
 * runs out. The fixture opens menus at row 5, column 26, and the tests push their keys beforehand.
 * A menu is either left open when the script ends, to look at its cells, or ended by a key, to
 * compare the result and the restored screen.
 */
#include "textui/popup_menu.h"

#include <string>
#include <vector>

#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
using textui::kFrameSingle;
using textui::kNormalBg;
using textui::kNormalFg;
namespace keys = pc::keys;

// The longer text has 20 characters, so the framed box spans columns 26 to 47 and its text columns
// 27 to 46.
const char* const kDirectoryEntries[] = {"1 - Change Drive", "2 - Change Directory"};

class PopupMenuTest : public WidgetTest {
 protected:
  int directory_menu() {
    return textui::popup_menu(5, 26, kDirectoryEntries, 2, kNormalFg, kNormalBg, kFrameSingle, "Directory", 0, nullptr);
  }
  // Takes the vector by value, which keeps the pointer array alive until popup_menu returns.
  int menu(std::vector<const char*> entries, const char* title = "", int frame = kFrameSingle, int title_below = 0) {
    return textui::popup_menu(5, 26, entries.data(), int(entries.size()), kNormalFg, kNormalBg, frame, title,
                              title_below, nullptr);
  }
  // Returns the row's index counted from first_row, -1 for none and -2 for more than one, so a
  // highlight left behind by a move cannot pass as a valid row.
  int highlighted_row(int first_row, int count, int column) const {
    int found = -1;
    for (int i = 0; i < count; ++i)
      if (pc.attribute(first_row + i, column) == kHighlight) found = found == -1 ? i : -2;
    return found;
  }
};

TEST_F(PopupMenuTest, DirectoryBoxAtFiveTwentySix) {
  run_until_script_ends([&] { directory_menu(); });
  expect_open_box(
      5, 26, {"┌─────Directory──────┐", "│1 - Change Drive    │", "│2 - Change Directory│", "└────────────────────┘"},
      46);
}

// The two entries take rows 5 and 6 and the title row 7. The five-letter title widens the
// three-letter entries, so the highlight ends in column 26 + 5 - 1 = 30.
TEST_F(PopupMenuTest, UnframedTitleBelowGoesUnderTheEntries) {
  run_until_script_ends([&] { menu({"One", "Two"}, "Title", 0, 1); });
  EXPECT_EQ(pc.text(5, 26, 5), "One  ");
  EXPECT_EQ(pc.text(6, 26, 5), "Two  ");
  EXPECT_EQ(pc.text(7, 26, 5), "Title");
  EXPECT_EQ(pc.attribute(5, 30), kHighlight) << "the highlight spans the title's width";
}

struct KeyCase {
  const char* name;
  std::vector<uint16_t> keys;
  int result;
  int beeps;
};

TEST_F(PopupMenuTest, Keys) {
  // Down, Space, Down goes 0, 1, 2 and back to 0. Unlike the pick list, this menu refuses Home,
  // End and the page keys with a beep, and a consumed key does not end it although the first
  // letters differ.
  const KeyCase cases[] = {
      {"Enter chooses the first entry", script({keys::kEnter}), 0, 0},
      {"Up on the first entry wraps to the last", script({keys::kUp, keys::kEnter}), 2, 0},
      {"Down on the last wraps to the first", script({keys::kDown, keys::kSpace, keys::kDown, keys::kEnter}), 0, 0},
      {"page, Home, End, Left and Right keys beep",
       script({keys::kPageUp, keys::kPageDown, keys::kHome, keys::kEnd, keys::kLeft, keys::kRight, keys::kEnter}), 0,
       6},
      {"a consumed key changes nothing and does not beep", script({kConsumedKey, keys::kEnter}), 0, 0},
      {"a hot key ends at once", script({"c"}), 2, 0},
      {"a letter without an entry beeps", script({"x", keys::kEscape}), -1, 1},
      {"ESC leaves", script({keys::kDown, keys::kEscape}), -1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    pc.presenter.clear_log();
    push(c.keys);
    EXPECT_EQ(menu({"Apples", "Bananas", "Cherries"}, "Fruit"), c.result);
    EXPECT_EQ(beeps(), c.beeps);
    expect_untouched();
    EXPECT_TRUE(pc.cursor().visible);
    EXPECT_EQ(textui::menu_depth, 0);
  }
}

// Two entries begin with B, which also disables the unique "a"; both letters beep and the
// highlight stays on entry 0 until Down.
TEST_F(PopupMenuTest, RepeatedFirstLettersDisableHotKeys) {
  push(script({"b", "a", keys::kDown, keys::kEnter}));
  EXPECT_EQ(menu({"Apples", "Bananas", "Blueberries"}), 1);
  EXPECT_EQ(beeps(), 2);
  expect_untouched();
}

TEST_F(PopupMenuTest, UpAndDownMoveTheHighlightWithTheHelpLine) {
  const textui::HelpLine help[] = {{"Pick a drive", kNormalFg, kNormalBg, 20, 0},
                                   {"Type a directory", kNormalFg, kNormalBg, 20, 0}};
  // "Type a directory" is 16 characters long, so columns 16 to 19 must still match this copy.
  const std::string row_before = pc.line(20);
  push(script({keys::kDown}));
  run_until_script_ends([&] {
    textui::popup_menu(5, 26, kDirectoryEntries, 2, kNormalFg, kNormalBg, kFrameSingle, "Directory", 0, help);
  });
  EXPECT_EQ(highlighted_row(6, 2, 27), 1);
  EXPECT_EQ(pc.text(20, 0, 16), "Type a directory");
  EXPECT_EQ(pc.text(20, 16, 4), row_before.substr(16, 4)) << "the first help line is gone";
}

// After the failure the second call reads the Enter that was left, so each round starts with an
// empty key queue.
TEST_F(PopupMenuTest, NoMemoryReturnsMinusOneWithoutDrawing) {
  for (int request = 1; request <= 3; ++request) {
    SCOPED_TRACE("failing request " + std::to_string(request));
    push(script({keys::kEnter}));
    textui::ui_fail_request(request);
    EXPECT_EQ(directory_menu(), -1);
    expect_untouched();
    EXPECT_EQ(keys_left(), 1);
    EXPECT_EQ(directory_menu(), 0);
  }
}

}  // namespace
