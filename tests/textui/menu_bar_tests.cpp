/*
 * Runs the menu bar and its pull-downs on an emulated machine with scripted keys, then compares
 * results, screen text and the order of commands. Menu commands take no arguments, so they report
 * through the shared command_log and reach the screen through running_machine, which the
 * MenuBarTest fixture sets up and clears. Tests about leaving the bar end their script with a key
 * that closes it; tests about an open bar let the keys run out inside run_until_script_ends and
 * examine the screen as it stands. Keys must be queued before the bar starts.
 */
#include "textui/menu_bar.h"

#include <string>
#include <vector>

#include "textui/pick_list.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
using textui::kFrameNone;
using textui::kFrameSingle;
using textui::kNormalBg;
using textui::kNormalFg;
using textui::kScreenColumns;
namespace keys = pc::keys;

// What the commands saw, in order.
std::vector<std::string> command_log;
// Points to the fixture's machine while a MenuBarTest exists and is null otherwise, so the
// commands below may only run inside such a test.
testing_support::TestMachine* running_machine = nullptr;

// Samples the first six cells of row 1, the item row of a framed bar placed at row 0. The log thus
// tells whether the bar or the screen beneath it was showing when the command ran.
void log_bar_row(const char* name) { command_log.push_back(std::string(name) + ": " + running_machine->text(1, 0, 6)); }
void convert_first() { log_bar_row("convert 0"); }
void convert_second() { log_bar_row("convert 1"); }
void change_drive() { log_bar_row("drive"); }
void run_command() { log_bar_row("run"); }
// Logs first and writes afterwards, so the entry shows the row before the change. Column 5 is the
// last of the six sampled cells.
void scribble_under_bar() {
  log_bar_row("scribble");
  textui::print_at(1, 5, kNormalFg, kNormalBg, "X");
}

const char* const kConvertTexts[] = {"1 - DIAGRIX to PCX", "2 - PCX to DIAGRIX"};
const char* const kDirectoryTexts[] = {"1 - Change Drive", "2 - Change Directory"};
const char* const kModifyTexts[] = {"1 - B & W (640x200)", "2 - Color (320x200)", "3 - Black & White Reversed",
                                    "4 - Black & White",   "5 - View Input File", "6 - No Files Viewed"};
const char* const kQuitTexts[] = {"Exit to DOS"};
// Commands match the pull-down texts by index: choosing the second text runs convert_second.
const textui::MenuCommand kConvertCommands[] = {convert_first, convert_second};
// A null entry makes a sub-item that can be chosen but runs nothing.
const textui::MenuCommand kDirectoryCommands[] = {change_drive, nullptr};

// The two numbers after the texts must fit the length of the text array. The last two items have
// no command array, so choosing in their pull-downs only reports the sub-item.
const textui::MenuItem kMainMenu[] = {
    {"Convert File", kConvertTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, kConvertCommands, nullptr},
    {"Directory", kDirectoryTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, kDirectoryCommands, nullptr},
    {"Modify Parameters", kModifyTexts, 6, 6, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr},
    {"Quit", kQuitTexts, 1, 1, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr},
};
// One help line per item, in the same order. They lie on row 3, directly under the bar, where the
// pull-downs also open, so a help line has to go before a box is drawn.
const textui::HelpLine kMainHelp[] = {
    {"Convert DIAGRIX to PCX or PCX to DIAGRIX", kNormalFg, kNormalBg, 3, 1},
    {"Change Drive, Change Directory", kNormalFg, kNormalBg, 3, 20},
    {"Change Parameters Used in Conversion", kNormalFg, kNormalBg, 3, 43},
    {"Return to DOS", kNormalFg, kNormalBg, 3, 66},
};
constexpr const char* kTitle = " T R A X I M   1.2 ";

// The test pattern's letters, as the screen showed them before the widget ran.
std::string original(int row, int column, int length) {
  // The pattern runs on through the rows: with 80 columns, row 1 starts at 80 % 26 = 2, so
  // original(1, 0, 6) is "cdefgh".
  std::string out;
  for (int i = 0; i < length; ++i) out += char('a' + (row * kScreenColumns + column + i) % 26);
  return out;
}

class MenuBarTest : public WidgetTest {
 protected:
  // The log is a global and would otherwise carry entries from one test into the next.
  MenuBarTest() {
    command_log.clear();
    running_machine = &pc;
  }
  // Runs before the base class destroys the machine, so the pointer never outlives it.
  ~MenuBarTest() override { running_machine = nullptr; }

  // keep 1 leaves the bar on screen after it returns, while 0 puts back what was beneath it.
  int main_menu(int keep = 1) {
    return textui::menu_bar(kTitle, 0, 0, kNormalFg, kNormalBg, kMainMenu, 4, textui::kFrameDouble, keep, kMainHelp,
                            &out_sub);
  }
  // Starts at 99 so that a later -1 proves that menu_bar wrote it.
  int16_t out_sub = 99;
};

TEST_F(MenuBarTest, MainMenuLayout) {
  // With no keys queued the bar draws itself and stops at its first wait. It never reaches its
  // leaving steps, which is why the cursor is still hidden and menu_depth still 1 below.
  run_until_script_ends([&] { main_menu(); });
  // The 19-character title is centred: (80 - 19) / 2 rounds down to column 30.
  EXPECT_EQ(pc.text(0, 30, 19), kTitle);
  EXPECT_EQ(pc.text(0, 0, 2), "╔═");
  EXPECT_EQ(pc.text(2, 78, 2), "═╝");
  // Holds the 78 cells between the side borders, so an index here is one less than the screen
  // column: "Directory" at 25 stands in column 26.
  std::string items(78, ' ');
  items.replace(1, 12, "Convert File").replace(25, 9, "Directory").replace(45, 17, "Modify Parameters");
  items.replace(73, 4, "Quit");
  EXPECT_EQ(pc.text(1, 0, kScreenColumns), "║" + items + "║");
  // The highlight covers exactly the 12 letters of "Convert File", columns 2 to 13.
  EXPECT_EQ(pc.attribute(1, 2), kHighlight);
  EXPECT_EQ(pc.attribute(1, 13), kHighlight);
  EXPECT_EQ(pc.attribute(1, 14), kNormal);
  // The help text fills columns 1 to 40, and the pattern must survive on both sides of it.
  EXPECT_EQ(pc.text(3, 0, 42), original(3, 0, 1) + "Convert DIAGRIX to PCX or PCX to DIAGRIX" + original(3, 41, 1));
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(textui::menu_depth, 1);
  EXPECT_EQ(out_sub, -1);
}

struct SpreadCase {
  std::vector<int> lengths;
  int frame;
  std::vector<int> starts;  // empty: the items do not fit
};

TEST_F(MenuBarTest, ItemsSpreadOverTheRow) {
  // A framed bar has columns 2 to 77 for its items, 76 cells. Lengths 12, 9, 17 and 4 take 42 and
  // leave 34 for three gaps: 11 each, with the odd cell going to the first, hence 2, 26, 46, 74.
  // Without a frame all 80 columns count, and 38 spare cells give gaps of 13, 13 and 12. The fit
  // test adds one blank per item, frame or not, so 77 letters in four items make 81 and are
  // refused.
  const SpreadCase cases[] = {
      {{12, 9, 17, 4}, -2, {2, 26, 46, 74}},
      {{12, 9, 17, 4}, 0, {0, 25, 47, 76}},
      {{1, 1, 1}, 0, {0, 40, 79}},
      {{19, 20, 20, 17}, -1, {2, 21, 41, 61}},  // 80 with the blanks: fits, no gap
      {{39, 39}, -1, {2, 39}},                  // more than 76: the items overlap
      {{20, 20, 20, 17}, -1, {}},               // 81 with the blanks
      {{20, 20, 20, 17}, 0, {}},
      {{5}, 0, {}},  // one item: no gap to spread
  };
  for (const SpreadCase& c : cases) {
    std::string name;
    for (int length : c.lengths) name += std::to_string(length) + " ";
    SCOPED_TRACE("lengths " + name + "frame " + std::to_string(c.frame));
    repaint();
    std::vector<std::string> texts;
    std::vector<textui::MenuItem> items;
    // Each item is a run of one capital letter, which cannot be confused with the small letters of
    // the test pattern.
    for (size_t i = 0; i < c.lengths.size(); ++i) texts.emplace_back(size_t(c.lengths[i]), char('A' + i));
    // Pointers are taken only after texts is complete, because a growing vector moves its strings
    // and would leave them dangling.
    for (const std::string& text : texts)
      items.push_back({text.c_str(), nullptr, 0, 0, kNormalFg, kNormalBg, kFrameNone, nullptr, nullptr});
    const auto run = [&] {
      return textui::menu_bar("", 0, 10, kNormalFg, kNormalBg, items.data(), int(items.size()), c.frame, 1, nullptr,
                              &out_sub);
    };
    // A menu that does not fit returns -2 without waiting for a key, so it can be called directly
    // with no script.
    if (c.starts.empty()) {
      EXPECT_EQ(run(), -2);
      EXPECT_EQ(out_sub, -1);
      expect_untouched();
      continue;
    }
    run_until_script_ends(run);
    // The title is empty and takes no row, so only a frame's top border pushes the items down from
    // row 10.
    const int item_row = c.frame != 0 ? 11 : 10;
    const std::string row = pc.text(item_row, 0, kScreenColumns);
    // The row text is UTF-8 and a border character takes several bytes, so a plain string offset
    // would not be the screen column.
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(cell_of(row, char('A' + i)), c.starts[i]) << "item " << i;
  }
}

struct LeaveCase {
  const char* name;
  std::vector<uint16_t> keys;
  int result;
  int out_sub;
};

TEST_F(MenuBarTest, ResultIsTheItemLastMovedToOrChosen) {
  // The result stays -1 until the user moves or opens something. Left and then Right ends on item
  // 0 and returns 0, not -1, although the highlight is back where it began. In the "m" case End
  // goes to the last of six sub-items, hence out_sub 5.
  const LeaveCase cases[] = {
      {"ESC at once", script({keys::kEscape}), -1, -1},
      {"Right, ESC", script({keys::kRight, keys::kEscape}), 1, -1},
      {"Space is Right", script({keys::kSpace, keys::kSpace, keys::kEscape}), 2, -1},
      {"Left wraps to the last", script({keys::kLeft, keys::kEscape}), 3, -1},
      {"Right wraps to the first", script({keys::kLeft, keys::kRight, keys::kEscape}), 0, -1},
      {"ESC in the pull-down, ESC on the bar", script({keys::kEnter, keys::kEscape, keys::kEscape}), 0, -1},
      {"a hot key opens its pull-down", script({"m", keys::kEscape, keys::kEscape}), 2, -1},
      {"a chosen sub-item without command", script({"m", keys::kEnd, keys::kEnter, keys::kEscape}), 2, 5},
      {"Right in a pull-down moves the result", script({keys::kEnter, keys::kRight, keys::kEscape, keys::kEscape}), 1,
       -1},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    push(c.keys);
    EXPECT_EQ(main_menu(0), c.result);
    EXPECT_EQ(out_sub, c.out_sub);
    EXPECT_EQ(keys_left(), 0);
    expect_untouched();
    EXPECT_TRUE(pc.cursor().visible);
    // Unlike in the layout test, the bar has left normally here, so the cursor is visible and the
    // depth is back to 0.
    EXPECT_EQ(textui::menu_depth, 0);
  }
}

TEST_F(MenuBarTest, KeptBarStaysWithoutItsHelpLine) {
  push(script({keys::kRight, keys::kEscape}));
  EXPECT_EQ(main_menu(1), 1);
  EXPECT_EQ(pc.text(1, 2, 12), "Convert File");
  // The bar occupies rows 0 to 2 and stays; the help line on row 3 is taken away even with keep 1.
  EXPECT_EQ(pc.text(3, 0, kScreenColumns), original(3, 0, kScreenColumns));
  EXPECT_EQ(pc.cursor().row, cursor_row_);
  EXPECT_EQ(pc.cursor().column, cursor_column_);
}

struct DropCase {
  const char* name;
  std::vector<uint16_t> keys;
  int box_left;               // where the open pull-down's frame starts on row 3
  const char* first_sub;      // on row 4 from box_left + 1
  std::vector<int> restored;  // columns of row 4 that must show the screen as it was
};

TEST_F(MenuBarTest, PulldownsOpenBelowTheirItems) {
  // A box is its longest text plus two border cells. The Convert texts are 18 wide, so that box
  // covers columns 2 to 21 and column 22 must show the pattern. "Exit to DOS" needs 13 cells;
  // opened at its item's column 74 it would pass the right edge, so it moves to 67 and ends at 79.
  const DropCase cases[] = {
      {"Enter opens below the item", script({keys::kEnter}), 2, "1 - DIAGRIX to PCX", {0, 1, 22}},
      {"Right in a pull-down opens the next one",
       script({keys::kEnter, keys::kRight}),
       26,
       "1 - Change Drive",
       {2, 25, 48}},
      {"Left from the first opens the last, pushed left to end at column 79",
       script({keys::kEnter, keys::kLeft}),
       67,
       "Exit to DOS",
       {2, 21, 66}},
      {"a hot key opens its pull-down", script({"d"}), 26, "1 - Change Drive", {25, 48}},
      {"dropping goes on through every item",
       script({keys::kEnter, keys::kLeft, keys::kLeft}),
       46,
       "1 - B & W (640x200)",
       {2, 45, 75}},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    push(c.keys);
    run_until_script_ends([&] { main_menu(); });
    EXPECT_EQ(pc.text(3, c.box_left, 1), "┌");
    EXPECT_EQ(pc.text(4, c.box_left + 1, int(std::string(c.first_sub).size())), c.first_sub);
    EXPECT_EQ(pc.attribute(4, c.box_left + 1), kHighlight);
    // These columns lie beside the open box or inside a box that was open earlier, so a pull-down
    // that was not restored fails here.
    for (int column : c.restored) EXPECT_EQ(pc.text(4, column, 1), original(4, column, 1)) << "column " << column;
    EXPECT_EQ(pc.text(3, 66, 13).find("Return"), std::string::npos) << "no help line while a pull-down is open";
  }
}

TEST_F(MenuBarTest, EscapeInAPulldownShowsTheItemsHelpLineAgain) {
  push(script({keys::kRight, keys::kEnter, keys::kEscape}));
  run_until_script_ends([&] { main_menu(); });
  EXPECT_EQ(pc.text(3, 20, 30), "Change Drive, Change Directory");
  // Columns 26 to 47 are the full width of the closed Directory box.
  EXPECT_EQ(pc.text(4, 26, 22), original(4, 26, 22));
  EXPECT_EQ(out_sub, -1);
}

TEST_F(MenuBarTest, ChoosingASubItemRunsItsCommandAndTheBarGoesOn) {
  // Enter, Down, Enter runs convert_second and returns to the bar with the pull-down closed. Right
  // only moves to Directory, and the next Enter, Down, Enter chooses its entry without a command.
  // "d" opens Directory again, Enter runs change_drive and ESC leaves, so the result is 1 and
  // out_sub 0.
  push(script({keys::kEnter, keys::kDown, keys::kEnter, keys::kRight, keys::kEnter, keys::kDown, keys::kEnter, "d",
               keys::kEnter, keys::kEscape}));
  EXPECT_EQ(main_menu(1), 1);
  EXPECT_EQ(command_log, (std::vector<std::string>{"convert 1: ║ Conv", "drive: ║ Conv"}))
      << "the second sub-item of Directory has no command";
  EXPECT_EQ(out_sub, 0);
}

TEST_F(MenuBarTest, WithoutKeepTheCommandRunsOnTheScreenUnderTheBar) {
  push(script({keys::kEnter, keys::kEnter, keys::kEscape}));
  EXPECT_EQ(main_menu(0), 0);
  ASSERT_EQ(command_log.size(), 1u);
  // With keep 0 the bar is taken off while the command runs, so the log holds pattern letters
  // instead of the border and "Conv".
  EXPECT_EQ(command_log[0], "convert 0: " + original(1, 0, 6));
  expect_untouched();
}

const textui::MenuCommand kRunCommands[] = {run_command};
const textui::MenuCommand kScribbleCommands[] = {scribble_under_bar};
const char* const kAlphaTexts[] = {"Alpha one", "Alpha two"};
// Covers the kinds of item: a pull-down without commands, two items that run their first command
// directly, and one with neither, which ends the menu when chosen.
const textui::MenuItem kMixedMenu[] = {
    {"Alpha", kAlphaTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr},
    {"Run", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameSingle, kRunCommands, nullptr},
    {"Scribble", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameSingle, kScribbleCommands, nullptr},
    {"Exit", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr},
};
// The lines share row 20, column 0, so one that is not removed would show under the next. The null
// text gives the last item no help.
const textui::HelpLine kMixedHelp[] = {{"alpha help", kNormalFg, kNormalBg, 20, 0},
                                       {"run help", kNormalFg, kNormalBg, 20, 0},
                                       {"scribble help", kNormalFg, kNormalBg, 20, 0},
                                       {nullptr, kNormalFg, kNormalBg, 20, 0}};

struct MixedCase {
  const char* name;
  std::vector<uint16_t> keys;
  int result;
  std::vector<std::string> log;
  int beeps;
};

TEST_F(MenuBarTest, ItemsWithoutPulldownsRunOrLeave) {
  // "e" closes the bar by itself, so that script needs no ESC. In the last row three keys beep and
  // the result stays -1, since none of them moves to an item.
  const MixedCase cases[] = {
      {"a hot key runs the item's command", script({"r", keys::kEscape}), 1, {"run: " + original(1, 0, 6)}, 0},
      {"Enter runs it too", script({keys::kRight, keys::kEnter, keys::kEscape}), 1, {"run: " + original(1, 0, 6)}, 0},
      {"an item with neither leaves the bar", script({"e"}), 3, {}, 0},
      {"Up, Down and unknown letters beep; a consumed key is silent",
       script({keys::kUp, keys::kDown, "z", kConsumedKey, keys::kEscape}),
       -1,
       {},
       3},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    command_log.clear();
    pc.presenter.clear_log();
    push(c.keys);
    EXPECT_EQ(textui::menu_bar("", 0, 0, kNormalFg, kNormalBg, kMixedMenu, 4, kFrameSingle, 0, kMixedHelp, &out_sub),
              c.result);
    EXPECT_EQ(command_log, c.log);
    EXPECT_EQ(beeps(), c.beeps);
    expect_untouched();
  }
}

TEST_F(MenuBarTest, DropModeShowsTheHelpOfItemsWithoutPulldownsAndGoesOn) {
  // Enter opens Alpha's pull-down. Right closes it and moves to Run, which has none to open, so
  // its help line appears instead.
  push(script({keys::kEnter, keys::kRight}));
  run_until_script_ends(
      [&] { textui::menu_bar("", 0, 0, kNormalFg, kNormalBg, kMixedMenu, 4, kFrameSingle, 1, kMixedHelp, &out_sub); });
  EXPECT_EQ(pc.text(20, 0, 8), "run help");
  EXPECT_EQ(pc.text(4, 2, 11), original(4, 2, 11)) << "Alpha's pull-down is closed";
  // Right closed the pull-down, and its code is still in out_sub while the bar waits for the next
  // key.
  EXPECT_EQ(out_sub, textui::kListRight);

  repaint();
  // Four Lefts go from Alpha through Exit, Scribble and Run back to Alpha. Its pull-down opens
  // again without Enter, so dropping survives items that have nothing to drop.
  push(script({keys::kEnter, keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft}));
  run_until_script_ends(
      [&] { textui::menu_bar("", 0, 0, kNormalFg, kNormalBg, kMixedMenu, 4, kFrameSingle, 1, kMixedHelp, &out_sub); });
  EXPECT_EQ(pc.text(4, 3, 9), "Alpha one") << "moving back to Alpha opens its pull-down at once";
  EXPECT_EQ(pc.text(20, 0, 15), original(20, 0, 15)) << "and hides the help lines of the others";
}

TEST_F(MenuBarTest, WhatACommandLeavesUnderAnUnkeptBarComesBackWhenItLeaves) {
  push(script({"s", keys::kEscape}));
  EXPECT_EQ(textui::menu_bar("", 0, 0, kNormalFg, kNormalBg, kMixedMenu, 4, kFrameSingle, 0, kMixedHelp, &out_sub), 2);
  // The command wrote its X while the bar was off the screen. The bar must save that changed
  // screen when it returns, or leaving would bring back the old letter in column 5.
  EXPECT_EQ(pc.text(1, 0, 6), original(1, 0, 5) + "X");
}

TEST_F(MenuBarTest, TitleAndFramePlaceTheRows) {
  struct Case {
    int frame, title_below;
    const char* title;
    int item_row, title_row, first_column, drop_row;
  };
  // Without a frame, a title takes a row of its own above or below the items, and an empty title
  // takes none. With a frame it is written into the top or bottom border, so the bar stays three
  // rows high and the pull-down opens at row 13 either way.
  const Case cases[] = {
      {0, 0, "", 10, -1, 0, 11},     {0, 0, "Top", 11, 10, 0, 12},  {0, 1, "Low", 10, 11, 0, 12},
      {-1, 0, "Top", 11, 10, 2, 13}, {-1, 1, "Low", 11, 12, 2, 13},
  };
  const char* const sub_texts[] = {"Sub"};
  const textui::MenuItem items[] = {{"Alpha", sub_texts, 1, 1, kNormalFg, kNormalBg, kFrameNone, nullptr, nullptr},
                                    {"Beta", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameNone, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("title '") + c.title + "' below " + std::to_string(c.title_below) + " frame " +
                 std::to_string(c.frame));
    repaint();
    push(script({keys::kEnter}));
    run_until_script_ends([&] {
      textui::menu_bar(c.title, c.title_below, 10, kNormalFg, kNormalBg, items, 2, c.frame, 1, nullptr, &out_sub);
    });
    EXPECT_EQ(pc.text(c.item_row, c.first_column, 5), "Alpha");
    if (c.title_row >= 0) {
      // A three-letter title is centred at (80 - 3) / 2, column 38.
      EXPECT_EQ(pc.text(c.title_row, 38, 3), c.title);
    }
    EXPECT_EQ(pc.text(c.drop_row, c.first_column, 3), "Sub") << "the pull-down opens under the bar";
  }
}

TEST_F(MenuBarTest, AnItemWhoseCommandIsMissingKeepsTheBarRunning) {
  // An array with a null entry differs from no array: Alpha does nothing and the bar goes on,
  // while Beta, with no array, ends it. So "a" and Enter both pass, and "b" returns 1.
  const textui::MenuCommand no_command[] = {nullptr};
  const textui::MenuItem items[] = {{"Alpha", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameNone, no_command, nullptr},
                                    {"Beta", nullptr, 0, 0, kNormalFg, kNormalBg, kFrameNone, nullptr, nullptr}};
  push(script({"a", keys::kEnter, "b"}));
  EXPECT_EQ(textui::menu_bar("", 0, 10, kNormalFg, kNormalBg, items, 2, kFrameNone, 0, nullptr, &out_sub), 1);
  EXPECT_EQ(keys_left(), 0);
  expect_untouched();
}

TEST_F(MenuBarTest, NoMemory) {
  // The bar makes five requests of its own before it draws. If one of them fails, it must give up
  // with screen and keyboard untouched.
  for (int request = 1; request <= 5; ++request) {
    SCOPED_TRACE("failing request " + std::to_string(request));
    push(script({keys::kEscape}));
    textui::ui_fail_request(request);
    EXPECT_EQ(main_menu(0), -1);
    EXPECT_EQ(out_sub, -1);
    EXPECT_EQ(keys_left(), 1) << "nothing drawn, no key read";
    expect_untouched();
    // The failure is used up by now, so this call opens normally and takes the ESC still in the
    // queue, which also gives -1.
    EXPECT_EQ(main_menu(0), -1);
  }
  // Requests 6 to 8 come from the pull-down. Enter has already set the result to 0 when it fails
  // to open, and the one ESC in the script then closes the bar itself.
  for (int request = 6; request <= 8; ++request) {
    SCOPED_TRACE("the pull-down's request " + std::to_string(request));
    push(script({keys::kEnter, keys::kEscape}));
    textui::ui_fail_request(request);
    EXPECT_EQ(main_menu(0), 0) << "a pull-down without memory is an ESC in it";
    EXPECT_EQ(out_sub, -1);
    expect_untouched();
  }
  // The exchange's buffer: the command runs with the bar still on screen.
  push(script({"r", keys::kEscape}));
  command_log.clear();
  // Run has no pull-down, so here the sixth request is the buffer for swapping the bar with the
  // screen beneath it.
  textui::ui_fail_request(6);
  EXPECT_EQ(textui::menu_bar("", 0, 0, kNormalFg, kNormalBg, kMixedMenu, 4, kFrameSingle, 0, kMixedHelp, &out_sub), 1);
  EXPECT_EQ(command_log, (std::vector<std::string>{"run: │ Alph"}));
  expect_untouched();
}

}  // namespace
