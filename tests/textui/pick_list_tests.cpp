/*
 * Plays key scripts against the pick list on an emulated PC and checks the picture, the beeps and
 * the returned number. Runs through run_until_script_ends inspect the box while it still stands on
 * the screen. The other runs put Enter, ESC or another ending key in the script, so that the call
 * returns and the restored screen can be compared. Keys are pushed before the list starts, because
 * the list reads them while it runs. A box left open by one run is painted over with repaint()
 * before the next.
 */
#include "textui/pick_list.h"

#include <string>
#include <vector>

#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
using textui::kFrameNone;
using textui::kFrameSingle;
using textui::kNormalBg;
using textui::kNormalFg;
namespace keys = pc::keys;

// Pads one-digit numbers, so entries 0 to 99 are 8 characters wide: i = 7 gives "Entry 07". That
// matches kWidth and puts the digits at position 6, where view() reads them. The shared first
// letter also means that two or more entries have no working hot keys.
std::vector<std::string> numbered(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back("Entry " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return texts;
}

// The result borrows the characters, so the strings must stay alive and unchanged while the
// pointers are in use. A temporary such as numbered(3) passed straight to pick() lives until that
// full expression ends, which is long enough.
std::vector<const char*> pointers(const std::vector<std::string>& texts) {
  std::vector<const char*> out;
  for (const std::string& text : texts) out.push_back(text.c_str());
  return out;
}

// A framed list at (3, 10): entries on rows 4.. from column 11, 8 characters wide.
constexpr int kTop = 3, kLeft = 10, kTextTop = 4, kTextLeft = 11, kWidth = 8;

class PickListTest : public WidgetTest {
 protected:
  // Refills entries_ on each call and takes the count from it, so a test that needs a count of its
  // own must call pick_list directly.
  int pick(const std::vector<std::string>& texts, int rows, const char* title = "", int title_below = 0,
           const textui::HelpLine* help = nullptr, int frame = kFrameSingle) {
    entries_ = pointers(texts);
    return textui::pick_list(kTop, kLeft, entries_.data(), int(entries_.size()), rows, kNormalFg, kNormalBg, frame,
                             title, title_below, help);
  }

  // The current entry is first + highlight: 12 entries on 5 rows after End give 7 + 4 = 11.
  struct View {
    int first = -1;  // number of the entry on the top row
    int highlight = -1;
    bool consistent = true;  // rows show first, first + 1, ... and one row is highlighted across the width
  };
  // Works back from the cells to the list's state: "Entry 07" cut at position 6 leaves "07", so 7.
  // std::stoi throws where it finds no digits, so use this for numbered() texts in a framed box,
  // with no more rows than the box shows.
  View view(int rows) const {
    View out;
    int highlighted = 0;
    for (int i = 0; i < rows; ++i) {
      const std::string text = pc.text(kTextTop + i, kTextLeft, kWidth);
      const int number = std::stoi(text.substr(6));
      if (i == 0) out.first = number;
      if (number != out.first + i) out.consistent = false;
      const uint8_t left = pc.attribute(kTextTop + i, kTextLeft);
      const uint8_t right = pc.attribute(kTextTop + i, kTextLeft + kWidth - 1);
      // Comparing both ends catches a highlight that does not reach across the full width.
      if (left != right) out.consistent = false;
      if (left == kHighlight) {
        out.highlight = i;
        ++highlighted;
      }
    }
    // Without this count, two highlighted rows would go unnoticed, since highlight just keeps the
    // lower one.
    if (highlighted != 1) out.consistent = false;
    return out;
  }

  // Pointers into the caller's strings, which this vector does not own. As a member, the array
  // itself outlives the call that uses it.
  std::vector<const char*> entries_;
};

// The 8-character entries fill columns 11 to 18 between borders in columns 10 and 19. "Files"
// leaves three border cells over, one before it and two after.
TEST_F(PickListTest, DrawsAFramedBoxWithTheFirstEntryHighlighted) {
  const auto texts = numbered(3);
  run_until_script_ends([&] { pick(texts, 3, "Files"); });
  expect_open_box(3, 10, {"┌─Files──┐", "│Entry 00│", "│Entry 01│", "│Entry 02│", "└────────┘"}, 18);
}

// In a frame the title replaces part of the border, so the entries stay on rows 4 to 6 and the
// title is on row 3 or 7. Without a frame it needs a row of its own: above, it pushes the entries
// down to row 4; below, they start on row 3 and the title follows on 3 + 3 = 6.
TEST_F(PickListTest, TitlePlacesAndWidths) {
  struct Case {
    const char* title;
    int title_below;
    int frame;
    // -1 stands for no title and skips the title check.
    int title_row;
    const char* title_line;  // from column 10
    int title_cells;
    int first_entry_row;
  };
  const Case cases[] = {
      {"Files", 0, kFrameSingle, 3, "┌─Files──┐", 10, 4},
      {"Files", 1, kFrameSingle, 7, "└─Files──┘", 10, 4},
      {"Files", 0, kFrameNone, 3, " Files  ", 8, 4},
      {"Files", 1, kFrameNone, 6, " Files  ", 8, 3},
      {"", 0, kFrameNone, -1, "", 0, 3},
      // A title wider than every entry widens the box and the highlight.
      {"Wide title", 0, kFrameNone, 3, "Wide title", 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("title '") + c.title + "' below " + std::to_string(c.title_below) + " frame " +
                 std::to_string(c.frame));
    repaint();
    const auto texts = numbered(3);
    run_until_script_ends([&] { pick(texts, 3, c.title, c.title_below, nullptr, c.frame); });
    const std::string title_line = c.title_line;
    if (c.title_row >= 0) {
      EXPECT_EQ(pc.text(c.title_row, 10, c.title_cells), title_line);
    }
    const int text_left = c.frame != 0 ? 11 : 10;
    EXPECT_EQ(pc.text(c.first_entry_row, text_left, 8), "Entry 00");
    // The wider of entry and title sets the end: "Files" in a frame gives 11 + 8 - 1 = 18, "Wide
    // title" without one gives 10 + 10 - 1 = 19.
    const int highlight_end = text_left + std::max<int>(8, int(std::string(c.title).size())) - 1;
    EXPECT_EQ(pc.attribute(c.first_entry_row, highlight_end), kHighlight);
    EXPECT_NE(pc.attribute(c.first_entry_row, highlight_end + 1), kHighlight);
  }
}

// A title that would carry the box past the screen's right edge keeps its end behind a
// "«", so the box stays where it was asked for and on the screen; one that fits stays whole.
TEST_F(PickListTest, ATitleTooWideForTheBoxsPlaceKeepsItsEnd) {
  struct Case {
    int left;
    int frame;
    const char* title;
    const char* title_line;  // from column left to the screen's edge
  };
  // From column 54 there are 26 columns left, 24 of them inside a frame. The 29-character title
  // then keeps its leading blank, the mark and its last 22 characters. Without a frame there is
  // room for the last 24. The final case is exactly 24 long and must not be cut.
  const Case cases[] = {
      {54, kFrameSingle, " C:\\TMP\\X\\AAAAAAAA\\BBBBBBBB\\ ", "┌ «\\X\\AAAAAAAA\\BBBBBBBB\\ ┐"},
      {54, kFrameNone, " C:\\TMP\\X\\AAAAAAAA\\BBBBBBBB\\ ", " «MP\\X\\AAAAAAAA\\BBBBBBBB\\ "},
      {29, kFrameSingle, " D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\ ",
       "┌ «\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\ ┐"},
      {54, kFrameSingle, "Exactly twenty-four wide", "┌Exactly twenty-four wide┐"},
  };
  const auto texts = numbered(3);
  const auto entries = pointers(texts);
  auto pick_at = [&](const Case& c) {
    return textui::pick_list(7, c.left, entries.data(), 3, 3, kNormalFg, kNormalBg, c.frame, c.title, 0, nullptr);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("title '") + c.title + "' at column " + std::to_string(c.left));
    repaint();
    std::vector<std::string> beside;  // what lies left of the box, where a wrapped line lands
    // A framed box covers rows 7 to 11, a border, three entries and a border; row 12 lies just
    // below it.
    for (int row = 7; row <= 12; ++row) beside.push_back(pc.text(row, 0, c.left));
    run_until_script_ends([&] { pick_at(c); });
    // Reading up to column 79 also fails if the box ends short of the edge.
    EXPECT_EQ(pc.text(7, c.left, 80 - c.left), c.title_line);
    if (c.frame != kFrameNone) {
      EXPECT_EQ(pc.text(8, 79, 1), "│");
    }
    for (int row = 7; row <= 12; ++row) EXPECT_EQ(pc.text(row, 0, c.left), beside[size_t(row - 7)]) << "row " << row;
    repaint();
    // The second run lets the list return, to show that a shortened title changes neither the
    // choice nor the restoring of the screen.
    push(script({keys::kDown, keys::kEnter}));
    EXPECT_EQ(pick_at(c), 1);
    expect_untouched();
  }
  // A place left of the screen, or entries wider than it, cut the title to the screen's width.
  const std::string long_title(100, 't');
  // A 90-character entry cannot fit in 80 columns wherever the box starts. Just the result is
  // checked here: Enter still has to choose entry 0.
  const std::vector<std::string> wide = {std::string(90, 'w')};
  for (const int left : {-5, 0}) {
    repaint();
    const auto wide_entries = pointers(wide);
    push(script({keys::kEnter}));
    EXPECT_EQ(textui::pick_list(7, left, wide_entries.data(), 1, 1, kNormalFg, kNormalBg, kFrameSingle,
                                long_title.c_str(), 0, nullptr),
              0)
        << "left " << left;
  }
}

// The keys hold no closing Enter; the test adds it for its second run.
struct MoveCase {
  const char* name;
  int count, rows;
  std::vector<uint16_t> keys;
  int first, highlight;  // entry on the top row, highlighted row
  int beeps;
};

TEST_F(PickListTest, MovingScrollingWrappingAndPaging) {
  // With 12 entries on 5 rows the last window starts at 12 - 5 = 7. Wrapping stays inside the
  // window: Up on entry 0 goes to 4, Down on 11 goes to 7. A full page moves the window by 5 and
  // keeps the highlighted row, so 0-4 with 2 highlighted becomes 5-9 with 7. Where the window
  // reaches entry 0, or cannot move further down, the highlight goes to the first or last entry
  // instead.
  const MoveCase cases[] = {
      {"all shown: Up on entry 0 wraps to the last", 5, 5, {keys::kUp}, 0, 4, 0},
      {"all shown: Down on the last wraps to entry 0", 5, 5, {keys::kEnd, keys::kDown}, 0, 0, 0},
      {"all shown: Space moves down", 5, 5, {keys::kSpace, keys::kSpace}, 0, 2, 0},
      {"all shown: PgUp and PgDn beep", 5, 5, {keys::kDown, keys::kPageDown, keys::kPageUp}, 0, 1, 2},
      {"all shown: End then Home", 5, 5, {keys::kEnd, keys::kHome}, 0, 0, 0},
      {"Down on the last row scrolls one line",
       12,
       5,
       {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown},
       1,
       4,
       0},
      {"Down on the last entry wraps to entry count - rows on top", 12, 5, {keys::kEnd, keys::kDown}, 7, 0, 0},
      {"Up on the first row scrolls back",
       12,
       5,
       {keys::kEnd, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp},
       6,
       0,
       0},
      {"Up on entry 0 wraps to entry rows - 1", 12, 5, {keys::kUp}, 0, 4, 0},
      {"End shows the last page", 12, 5, {keys::kEnd}, 7, 4, 0},
      {"PgUp from 7 on the third row of 5-9 goes to entry 0",
       12,
       5,
       {keys::kEnd, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kDown, keys::kDown,
        keys::kPageUp},
       0,
       0,
       0},
      {"PgDn from 9 on the third row of 7-11 keeps 7-11 and goes to 11",
       12,
       5,
       {keys::kEnd, keys::kUp, keys::kUp, keys::kPageDown},
       7,
       4,
       0},
      {"PgDn from 2 on the third row shows 5-9 with 7 on the third row",
       30,
       5,
       {keys::kDown, keys::kDown, keys::kPageDown},
       5,
       2,
       0},
      {"PgUp a full page keeps the highlight's row",
       30,
       5,
       {keys::kPageDown, keys::kPageDown, keys::kDown, keys::kPageUp},
       5,
       1,
       0},
      {"PgDn on the last entry does nothing", 12, 5, {keys::kEnd, keys::kPageDown}, 7, 4, 0},
      {"PgUp on entry 0 does nothing", 12, 5, {keys::kPageUp}, 0, 0, 0},
      {"letters beep when hot keys repeat", 12, 5, {keys::for_ascii('e'), keys::for_ascii('x')}, 0, 0, 2},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    // The log is emptied for each case so that the beeps counted below belong to this case alone.
    pc.presenter.clear_log();
    push(c.keys);
    const auto texts = numbered(c.count);
    run_until_script_ends([&] { pick(texts, c.rows); });
    const View seen = view(c.rows);
    EXPECT_TRUE(seen.consistent);
    EXPECT_EQ(seen.first, c.first);
    EXPECT_EQ(seen.highlight, c.highlight);
    EXPECT_EQ(beeps(), c.beeps);
    // The entry the list takes as current is the one it shows highlighted.
    repaint();
    push(c.keys);
    push(script({keys::kEnter}));
    EXPECT_EQ(pick(texts, c.rows), c.first + c.highlight);
  }
}

// End goes to entry 29 of 0 to 29 and Up to 28. The depth must be back at 0 and the cursor
// visible, because no outer menu is running.
TEST_F(PickListTest, EnterReturnsTheHighlightedEntryAndRestoresTheScreen) {
  push(script({keys::kEnd, keys::kUp, keys::kEnter}));
  EXPECT_EQ(pick(numbered(30), 5), 28);
  expect_untouched();
  EXPECT_TRUE(pc.cursor().visible);
  EXPECT_EQ(textui::menu_depth, 0);
}

// The page key scrolls the list before ESC, so the restored screen must not depend on what the box
// showed last.
TEST_F(PickListTest, EscapeReturnsMinusOneAndRestoresTheScreen) {
  push(script({keys::kDown, keys::kPageDown, keys::kEscape}));
  EXPECT_EQ(pick(numbered(12), 5, "Title"), -1);
  expect_untouched();
}

TEST_F(PickListTest, CursorStaysHiddenWhileAnEnclosingMenuRuns) {
  // Stands in for an outer menu that is still open. The cursor is switched on first, so finding it
  // hidden afterwards shows that the list hid it and did not show it again at depth 1. The depth
  // must come back as 1, not 0.
  textui::menu_depth = 1;
  textui::cursor_show();
  push(script({keys::kEscape}));
  EXPECT_EQ(pick(numbered(3), 3), -1);
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(textui::menu_depth, 1);
}

struct HotKeyCase {
  const char* name;
  std::vector<std::string> texts;
  std::vector<uint16_t> keys;
  int result;
  int beeps;
};

TEST_F(PickListTest, HotKeys) {
  // Leading blanks do not count: "g" finds "  gamma" as entry 2. Two entries with the same first
  // letter, such as Beta and Bravo, switch hot keys off for the whole list, so even the unique "a"
  // and "d" beep. The consumed key gives -2 while hot keys work and is passed over when they do
  // not.
  const HotKeyCase cases[] = {
      {"a small letter picks its capital, outside the window too",
       {"Alpha", "Beta", "  gamma", "Delta"},
       script({"g"}),
       2,
       0},
      {"capitals work as well", {"Alpha", "Beta", "Gamma", "Delta"}, script({"D"}), 3, 0},
      {"a letter no entry starts with beeps", {"Alpha", "Beta", "Gamma", "Delta"}, script({"x", "b"}), 1, 1},
      {"a consumed key ends the list while hot keys work", {"Alpha", "Beta", "Gamma", "Delta"}, {kConsumedKey}, -2, 0},
      {"a consumed key never picks an empty entry", {"Alpha", "", "Gamma"}, {kConsumedKey}, -2, 0},
      {"a consumed key is ignored when hot keys repeat",
       {"Alpha", "Beta", "Bravo", "Delta"},
       script({kConsumedKey, keys::kDown, keys::kEnter}),
       1,
       0},
      {"repeated first letters turn every letter into a beep",
       {"Alpha", "Beta", "Bravo", "Delta"},
       script({"a", "d", keys::kEnter}),
       0,
       2},
      {"Left and Right are no exits in pick mode",
       {"Alpha", "Beta", "Bravo"},
       script({keys::kLeft, keys::kRight, keys::kEnter}),
       0,
       2},
  };
  for (const HotKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    pc.presenter.clear_log();
    push(c.keys);
    // Only two rows, so a hot key can pick an entry that is not shown.
    EXPECT_EQ(pick(c.texts, 2), c.result);
    EXPECT_EQ(beeps(), c.beeps);
    expect_untouched();
  }
}

TEST_F(PickListTest, HelpLinesShareOneSavedRow) {
  // The entries' help texts use the same row 22 but start in different columns, so moving the
  // highlight has to bring back the old row before the next text is drawn.
  const textui::HelpLine help[] = {
      {"first entry's help", kNormalFg, kNormalBg, 22, 2},
      {nullptr, kNormalFg, kNormalBg, 22, 0},
      {"third", kNormalFg, kNormalBg, 22, 40},
  };
  // Taken before a list opens, as the measure for what must reappear around and after a help text.
  const std::string row_before = pc.line(22);
  run_until_script_ends([&] { pick(numbered(3), 3, "", 0, help); });
  EXPECT_EQ(pc.text(22, 2, 18), "first entry's help");

  repaint();
  push(script({keys::kDown}));
  run_until_script_ends([&] { pick(numbered(3), 3, "", 0, help); });
  EXPECT_EQ(pc.line(22), row_before) << "an entry without help shows the row as it was";

  repaint();
  push(script({keys::kDown, keys::kDown}));
  run_until_script_ends([&] { pick(numbered(3), 3, "", 0, help); });
  // "third" covers columns 40 to 44, so the old row must show up to 39 and again from 45. Remains
  // of the first text at column 2 would fail here.
  EXPECT_EQ(pc.line(22), row_before.substr(0, 40) + "third" + row_before.substr(45));

  repaint();
  push(script({keys::kEnd, keys::kHome, keys::kDown, keys::kDown, keys::kEscape}));
  EXPECT_EQ(pick(numbered(3), 3, "", 0, help), -1);
  expect_untouched();
}

// Makes the first, second and third memory request fail in turn. Whichever one fails, what was
// obtained before it must leave no trace on the screen.
TEST_F(PickListTest, NoMemoryReturnsMinusOneWithoutDrawing) {
  for (int request = 1; request <= 3; ++request) {
    SCOPED_TRACE("failing request " + std::to_string(request));
    push(script({keys::kEnter}));
    textui::ui_fail_request(request);
    EXPECT_EQ(pick(numbered(3), 3, "Title"), -1);
    expect_untouched();
    EXPECT_EQ(keys_left(), 1) << "no key may be read";
    pc.presenter.clear_log();
    // Succeeds with the same key, so the failure applies to one request and does not last. It also
    // uses up the Enter before the next round.
    EXPECT_EQ(pick(numbered(3), 3, "Title"), 0) << "the key is still there";
  }
}

// Zero and negative values count as nothing to show, for entries and rows alike. Enter is pushed
// so that a list that opened by mistake would return 0 instead of waiting.
TEST_F(PickListTest, NoEntriesOrNoRowsDrawNothing) {
  const auto texts = numbered(3);
  entries_ = pointers(texts);
  struct Case {
    int count, rows;
  };
  for (const Case& c : {Case{0, 1}, Case{-1, 1}, Case{3, 0}, Case{3, -2}}) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " rows " + std::to_string(c.rows));
    push(script({keys::kEnter}));
    EXPECT_EQ(textui::pick_list(kTop, kLeft, entries_.data(), c.count, c.rows, kNormalFg, kNormalBg, kFrameSingle, "",
                                0, nullptr),
              -1);
    EXPECT_EQ(keys_left(), 1) << "no key may be read";
    expect_untouched();
    pc.presenter.clear_log();
    // Removes the unread Enter; otherwise the next case would find two keys and its count would
    // fail.
    textui::key_flush();
  }
}

// Nine rows asked for, three entries given: the box shrinks to three rows, which puts its bottom
// border on row 4 + 3 = 7.
TEST_F(PickListTest, MoreRowsThanEntriesShowTheEntries) {
  push(script({keys::kEnd}));
  run_until_script_ends([&] { pick(numbered(3), 9); });
  EXPECT_EQ(pc.text(7, 10, 1), "└") << "the box ends after the third entry";
  EXPECT_EQ(view(3).highlight, 2);
}

// Left and Right end the list here with results of their own, while pick mode answers them with a
// beep.
TEST_F(PickListTest, PulldownModeExitsAndLeavesCursorAlone) {
  struct Case {
    uint16_t key;
    int result;
  };
  const Case cases[] = {{keys::kLeft, textui::kListLeft}, {keys::kRight, textui::kListRight}, {keys::kEscape, -1}};
  for (const Case& c : cases) {
    repaint();
    // The cursor is made visible first, so that the check below can tell whether this mode changed
    // it.
    textui::cursor_show();
    push({c.key});
    const auto texts = numbered(3);
    entries_ = pointers(texts);
    EXPECT_EQ(textui::list_select(textui::kListPulldown, kTop, kLeft, entries_.data(), 3, 3, kNormalFg, kNormalBg,
                                  kFrameSingle, "Ignored", 0, nullptr),
              c.result);
    EXPECT_TRUE(pc.cursor().visible);
    EXPECT_EQ(textui::menu_depth, 0);
    expect_screen_untouched();
  }
}

// Page down on a fully shown list goes to the last entry without a beep, where pick mode beeps and
// stays. The unbroken top border shows that the title was ignored.
TEST_F(PickListTest, PulldownModeScrollsWhenAllEntriesShowAndDrawsNoTitle) {
  push(script({keys::kPageDown}));
  const auto texts = numbered(3);
  entries_ = pointers(texts);
  run_until_script_ends([&] {
    textui::list_select(textui::kListPulldown, kTop, kLeft, entries_.data(), 3, 3, kNormalFg, kNormalBg, kFrameSingle,
                        "Ignored", 0, nullptr);
  });
  EXPECT_EQ(pc.text(3, 10, 10), "┌────────┐");
  EXPECT_EQ(view(3).highlight, 2);
  EXPECT_EQ(beeps(), 0);
}

}  // namespace
