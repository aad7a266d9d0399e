/*
 * Runs the menu bar with scripted keys and checks the pages it drew, the settings it stored and
 * how it hands over to the exit question. A test boots the shell, queues keys and then runs either
 * main_menu_step alone or the main loop with the step hooked in. What was visible only for a
 * while, such as a pull-down or a help line, is looked up afterwards in pages_seen, the log of
 * screens; what stays is read from the machine. Tests that end the program do so in a child
 * process.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "dialogue_fixture.h"
#include "host_base/key_words.h"
#include "shell/main_loop.h"
#include "textui/ui_memory.h"

namespace {

using shell::settings;
using shell_testing::attribute_at;
using shell_testing::chars_at;
using shell_testing::DialogueTest;
using shell_testing::Page;
using shell_testing::pages_seen;
namespace keys = pc::keys;

// Text attributes hold the background in the high nibble and the foreground in the low one, so
// these two are each other's swap: grey on black and black on grey.
constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kReverse = 0x70;

class MainMenuTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    // Only the tests that go through main_loop need the hook; run_bar calls the step directly.
    shell::run_main_menu = shell::main_menu_step;
  }
  // Keys on the bar, each read after the screen was logged, then ESC leaves the bar.
  void run_bar(std::initializer_list<uint16_t> bar_keys) {
    for (uint16_t word : bar_keys) key(word);
    key(keys::kEscape);
    shell::main_menu_step();
    // A key left over would mean that the bar was left early, and the next run_bar of the same
    // test would read it first.
    EXPECT_EQ(pc->presenter.keys_left(), 0u);
  }
};

TEST_F(MainMenuTest, BarTitleItemsAndTheFirstItemsHelpLine) {
  boot();
  run_bar({});
  // ESC is the only key, so the last page logged is the bar as it first appeared.
  const Page& first = pages_seen.back();
  EXPECT_EQ(chars_at(first, 0, 30, 19), " T R A X I M   1.2 ");
  // 201 is the double top-left corner in the PC character set; the cast keeps it from comparing as
  // a negative number where char is signed.
  EXPECT_EQ(uint8_t(chars_at(first, 0, 0, 1)[0]), 201) << "double frame";
  EXPECT_EQ(chars_at(first, 1, 2, 12), "Convert File");
  EXPECT_EQ(chars_at(first, 1, 26, 9), "Directory");
  EXPECT_EQ(chars_at(first, 1, 46, 17), "Modify Parameters");
  EXPECT_EQ(chars_at(first, 1, 74, 4), "Quit");
  EXPECT_EQ(attribute_at(first, 1, 2), kReverse) << "first item highlighted";
  EXPECT_EQ(chars_at(first, 3, 0, 80), " Convert DIAGRIX to PCX or PCX to DIAGRIX" + std::string(39, ' '));
  EXPECT_EQ(attribute_at(first, 3, 1), kNormal);
  // Left with ESC, the bar stays on screen and its help line is gone.
  EXPECT_EQ(pc->text(1, 2, 12), "Convert File");
  EXPECT_EQ(pc->text(3, 0, 80), std::string(80, ' '));
}

TEST_F(MainMenuTest, EachItemShowsItsHelpLineWhileHighlighted) {
  struct Case {
    int item;
    int column;
    const char* text;
  };
  const Case cases[] = {{0, 1, "Convert DIAGRIX to PCX or PCX to DIAGRIX"},
                        {1, 20, "Change Drive, Change Directory"},
                        {2, 43, "Change Parameters Used in Conversion"},
                        {3, 66, "Return to DOS"}};
  boot();
  run_bar({keys::kRight, keys::kRight, keys::kRight, keys::kRight});
  const int item_columns[] = {2, 26, 46, 74};
  for (const Case& c : cases) {
    const Page* shown = nullptr;
    for (const Page& page : pages_seen) {
      // The highlight tells which item a page belongs to. There is no break, so the last matching
      // page is the one checked.
      if (attribute_at(page, 1, item_columns[c.item]) == kReverse) shown = &page;
    }
    ASSERT_NE(shown, nullptr) << c.item;
    const std::string text = c.text;
    // Comparing all 80 columns also shows that nothing of another item's help is left. For Quit
    // that is 66 blanks, 13 characters of text and 1 blank.
    EXPECT_EQ(chars_at(*shown, 3, 0, 80),
              std::string(size_t(c.column), ' ') + text + std::string(80 - size_t(c.column) - text.size(), ' '))
        << c.item;
  }
}

TEST_F(MainMenuTest, HotKeysOpenThePullDowns) {
  struct Case {
    char hot_key;
    int column;  // of the entries, inside the pull-down's frame
    std::vector<std::string> entries;
  };
  // Upper and lower case are mixed because the bar must take a hot key in either.
  const Case cases[] = {
      {'c', 3, {"1 - DIAGRIX to PCX", "2 - PCX to DIAGRIX"}},
      {'D', 27, {"1 - Change Drive", "2 - Change Directory"}},
      {'m',
       47,
       {"1 - B & W (640x200)", "2 - Color (320x200)", "3 - Black & White Reversed", "4 - Black & White",
        "5 - View Input File", "6 - No Files Viewed"}},
      {'q', 68, {"Exit to DOS"}},  // pushed left to end at the frame's column 78
  };
  boot();
  for (const Case& c : cases) {
    // Without this, a page from an earlier case could stand in for the current pull-down.
    pages_seen.clear();
    // This ESC closes the pull-down; the one that run_bar adds leaves the bar.
    run_bar({keys::for_ascii(uint8_t(c.hot_key)), keys::kEscape});
    const Page* open = nullptr;
    for (const Page& page : pages_seen) {
      if (chars_at(page, 4, c.column, int(c.entries[0].size())) == c.entries[0]) open = &page;
    }
    ASSERT_NE(open, nullptr) << c.hot_key;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(chars_at(*open, 4 + int(i), c.column, int(c.entries[i].size())), c.entries[i]) << c.hot_key << i;
    }
    // Entries start on row 4 and the frame closes below the last one, so the next row must be
    // blank. With two entries they fill rows 4 and 5, the frame ends on row 6 and row 7 is
    // checked; a surplus entry would push the frame into it.
    EXPECT_EQ(chars_at(*open, 4 + int(c.entries.size()) + 1, 0, 80), std::string(80, ' ')) << c.hot_key;
  }
}

TEST_F(MainMenuTest, SettingCommandsRewriteTheirPanelLines) {
  struct Case {
    char item;
    int16_t (*setting)();  // the stored value, as the program's 16 bits read
    int16_t value;
    int row;
    std::string text;
  };
  // Order matters: each pair first moves a setting away from its starting value 1 and then back,
  // so every case makes a real change and the test ends with the settings it began with.
  const Case cases[] = {
      {'2', [] { return int16_t(settings.output_type); }, 0, 18, "Color (320x200)"},
      {'1', [] { return int16_t(settings.output_type); }, 1, 18, "B & W (640x200)"},
      {'4', [] { return int16_t(settings.output_color); }, 0, 19, "Black & White"},
      {'3', [] { return int16_t(settings.output_color); }, 1, 19, "Black & White Reversed"},
      {'6', [] { return int16_t(settings.view_mode); }, 0, 20, "No Files Viewed"},
      {'5', [] { return int16_t(settings.view_mode); }, 1, 20, "View Input File"},
  };
  boot();
  const std::string labels[] = {"Output type:       ", "Output Color:      ", "View File:         "};
  for (const Case& c : cases) {
    const int16_t before = c.setting();
    // The command returns to the bar, which is why run_bar's closing ESC is still needed after the
    // digit.
    run_bar({keys::for_ascii('m'), keys::for_ascii(uint8_t(c.item))});
    EXPECT_NE(before, c.value) << "each case changes its setting";
    EXPECT_EQ(c.setting(), c.value) << c.item;
    // The whole line, so that nothing of the longer old text is left.
    EXPECT_EQ(pc->line(c.row), padded(labels[c.row - 18] + c.text, 80)) << c.item;
  }
  EXPECT_EQ(settings.output_type, shell::OutputType::black_and_white_640);
  EXPECT_EQ(settings.output_color, shell::OutputColor::reversed);
  EXPECT_EQ(settings.view_mode, shell::ViewMode::input);
}

TEST_F(MainMenuTest, TheSettingInForceRewritesTheSameText) {
  boot();
  run_bar({});
  // Copied, because the comparison needs the cells as they were before the commands run. The bar
  // has already been left once, so its help line is gone from both copies.
  const Page before(pc->machine.displayed_text().begin(), pc->machine.displayed_text().end());
  for (char item : {'1', '3', '5'}) run_bar({keys::for_ascii('m'), keys::for_ascii(uint8_t(item))});
  const Page after(pc->machine.displayed_text().begin(), pc->machine.displayed_text().end());
  // The bar's highlight moved; everything under it is as it was.
  EXPECT_TRUE(std::equal(before.begin() + 3 * 160, before.end(), after.begin() + 3 * 160));
  EXPECT_EQ(settings.output_type, shell::OutputType::black_and_white_640);
  EXPECT_EQ(settings.output_color, shell::OutputColor::reversed);
  EXPECT_EQ(settings.view_mode, shell::ViewMode::input);
}

TEST_F(MainMenuTest, ConvertItemsSetTheDirection) {
  for (int16_t direction : {1, 0, 1}) {
    boot();
    // Preset to the opposite direction, so the test fails if the menu item does not set it.
    shell::dialogue.convert_direction = shell::Direction(1 - direction);
    // A further ESC leaves a dialogue that waits for a name; the bar takes the last one.
    key(keys::for_ascii('c'));
    // Direction 0 picks entry 1, DIAGRIX to PCX, and direction 1 picks entry 2.
    key(keys::for_ascii(uint8_t('1' + direction)));
    key(keys::kEscape);
    key(keys::kEscape);
    shell::main_menu_step();
    // The entry that follows asks for this direction's input, not the one set before.
    const char* asked[] = {"Enter DIAGRIX file name:", "Enter PCX file name:"};
    EXPECT_NE(page_showing(6, 4, asked[direction]), nullptr) << direction;
    EXPECT_FALSE(seen_anywhere(asked[1 - direction])) << direction;
  }
}

// The menu runs again after NO with its first item highlighted, on the screen as it was.
std::vector<Page> pages_around_bar;
// Wraps the real step and copies the screen on both sides of it. If the step throws, the second
// copy is not made.
void recorded_menu_step() {
  const auto cells = shell_testing::watched->displayed_text();
  pages_around_bar.emplace_back(cells.begin(), cells.end());
  shell::main_menu_step();
  const auto after = shell_testing::watched->displayed_text();
  pages_around_bar.emplace_back(after.begin(), after.end());
}

TEST_F(MainMenuTest, EscapeThenNoRestoresTheScreenAndStartsAtTheFirstItem) {
  boot();
  pages_around_bar.clear();
  shell::run_main_menu = recorded_menu_step;
  key(keys::kRight);
  key(keys::kRight);
  key(keys::kEscape);
  key(keys::for_ascii('n'));
  EXPECT_THROW(shell::main_loop(), pc::host::ScriptExhausted);
  // Before and after the first step, then before the second. The second step runs out of keys and
  // throws, so there is no fourth page.
  ASSERT_EQ(pages_around_bar.size(), 3u);
  EXPECT_EQ(pages_around_bar[2], pages_around_bar[1]) << "the screen after the question";
  EXPECT_EQ(attribute_at(pages_around_bar[1], 1, 46), kReverse) << "left on Modify Parameters";
  EXPECT_TRUE(page_showing(5, 50, "        Exit to DOS?") != nullptr);
  // Waiting on the bar again: Convert File highlighted, its help line shown.
  EXPECT_EQ(pc->attribute(1, 2), kReverse);
  EXPECT_EQ(pc->attribute(1, 46), kNormal);
  EXPECT_EQ(pc->text(3, 1, 22), "Convert DIAGRIX to PCX");
}

TEST_F(MainMenuTest, ExitToDosEndsAtOnceWithoutTheQuestion) {
  // A question would wait for a key the script does not have, and the test would not end
  // with status 0.
  const std::vector<std::vector<uint16_t>> scripts = {
      {keys::for_ascii('q'), keys::for_ascii('e')},
      {keys::for_ascii('Q'), keys::kEnter},
      {keys::kLeft, keys::kEnter, keys::kEnter},
  };
  for (const auto& script : scripts) {
    EXPECT_EXIT(
        {
          boot();
          for (uint16_t word : script) key(word);
          shell::main_loop();
        },
        ::testing::ExitedWithCode(0), "")
        << script.size();
  }
}

TEST_F(MainMenuTest, ABarWithoutMemoryGoesStraightToTheQuestion) {
  EXPECT_EXIT(
      {
        boot();
        textui::ui_fail_request(1);
        key(keys::for_ascii('y'));
        shell::main_loop();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MainMenuTest, DisplayDecidesTheColoursOfTheHelpLinesAndParameters) {
  struct Case {
    bool monochrome;
    int help_column;
    uint8_t help;
    uint8_t parameters;  // the pull-down's entries that are not highlighted
  };
  for (const Case& c : {Case{false, 1, kNormal, kNormal}, Case{true, 0, kReverse, kReverse}}) {
    boot("", c.monochrome);
    // Right and Left twice show the third item's help and come back to the first; m then opens the
    // parameters with their first entry highlighted.
    run_bar({keys::kRight, keys::kRight, keys::kLeft, keys::kLeft, keys::for_ascii('m'), keys::kEscape});
    const Page* help = page_showing(3, c.help_column, "Convert DIAGRIX to PCX or PCX to DIAGRIX");
    ASSERT_NE(help, nullptr) << c.monochrome;
    EXPECT_EQ(attribute_at(*help, 3, c.help_column), c.help) << c.monochrome;
    const Page* item = page_showing(3, 43, "Change Parameters Used in Conversion");
    ASSERT_NE(item, nullptr) << c.monochrome;
    EXPECT_EQ(attribute_at(*item, 3, 43), c.help) << c.monochrome;
    const Page* open = page_showing(5, 47, "2 - Color (320x200)");
    ASSERT_NE(open, nullptr) << c.monochrome;
    EXPECT_EQ(attribute_at(*open, 5, 47), c.parameters) << c.monochrome;
    // The colours trade places and the intensity bit is dropped: 0x07 becomes 0x70, and 0x70
    // becomes 0x07.
    EXPECT_EQ(attribute_at(*open, 4, 47), uint8_t(((c.parameters & 7) << 4) | (c.parameters >> 4)))
        << "the highlight swaps the colours";
    // The other pull-downs keep the table's colours on either display.
    pages_seen.clear();
    run_bar({keys::for_ascii('c'), keys::kEscape});
    const Page* convert = page_showing(5, 3, "2 - PCX to DIAGRIX");
    ASSERT_NE(convert, nullptr) << c.monochrome;
    EXPECT_EQ(attribute_at(*convert, 5, 3), kNormal) << c.monochrome;
  }
}

}  // namespace
