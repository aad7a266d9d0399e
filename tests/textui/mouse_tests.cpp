// The widgets under the mouse: each click or turn of the wheel does what the key it stands
// for does, so a click leaves the screen as that key would; the right button is ESC.
#include "textui/mouse.h"

#include <cstring>
#include <string>
#include <vector>

#include "textui/keyboard.h"
#include "textui/line_editor.h"
#include "textui/menu_bar.h"
#include "textui/message_box.h"
#include "textui/pick_list.h"
#include "textui/popup_menu.h"
#include "textui/screen.h"
#include "textui/window.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
using textui::kFrameSingle;
using textui::kNormalBg;
using textui::kNormalFg;
using textui::MouseTarget;
namespace keys = pc::keys;

constexpr uint8_t kLeft = 0;
constexpr uint8_t kRight = 1;

std::vector<std::string> numbered(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back("Entry " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return texts;
}

class MouseWidgetTest : public WidgetTest {
 protected:
  ~MouseWidgetTest() override { EXPECT_EQ(MouseTarget::innermost(), nullptr) << "a widget left its target behind"; }

  void click(int row, int column, uint8_t button = kLeft) { pc.presenter.click(row, column, button); }

  // The same run of a widget twice from the same screen, once on keys and once on the mouse;
  // each must still be waiting at the end. What either left on the screen.
  template <typename Widget, typename Script>
  std::vector<uint8_t> screen_after(Widget widget, Script script) {
    repaint();
    script();
    run_until_script_ends(widget);
    return video();
  }
};

// A framed list of 12 entries and 5 rows at (3, 10): entries on rows 4-8, columns 11-18.
class ListMouseTest : public MouseWidgetTest {
 protected:
  int pick(int count = 12, int rows = 5) {
    texts_ = numbered(count);
    entries_.clear();
    for (const std::string& text : texts_) entries_.push_back(text.c_str());
    return textui::pick_list(3, 10, entries_.data(), count, rows, kNormalFg, kNormalBg, kFrameSingle, "", 0, nullptr);
  }
  std::vector<std::string> texts_;
  std::vector<const char*> entries_;
};

TEST_F(ListMouseTest, AClickOnARowMovesTheHighlightThereAsUpAndDownDo) {
  const auto by_keys = screen_after([&] { pick(); }, [&] { pc.presenter.push_keys({keys::kDown, keys::kDown}); });
  const auto by_mouse = screen_after([&] { pick(); }, [&] { click(6, 14); });
  EXPECT_TRUE(by_keys == by_mouse);
  const auto back_by_keys = screen_after(
      [&] { pick(); },
      [&] {
        pc.presenter.push_keys({keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kUp, keys::kUp, keys::kUp});
      });
  const auto back_by_mouse = screen_after([&] { pick(); },
                                          [&] {
                                            click(8, 11);
                                            click(5, 18);
                                          });
  EXPECT_TRUE(back_by_keys == back_by_mouse);
}

TEST_F(ListMouseTest, ClicksChooseLeaveOrAreNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> clicks;  // row, column of left clicks
    uint8_t last_button;
    int result;
  };
  const Case cases[] = {
      {"a click on the highlighted row chooses it", {{4, 12}}, kLeft, 0},
      {"a second click on a row chooses it", {{7, 12}, {7, 12}}, kLeft, 3},
      {"a click on the frame is nothing, then one on a row", {{3, 12}, {9, 19}, {5, 10}, {5, 11}, {5, 11}}, kLeft, 1},
      {"a click outside the box is ESC", {{2, 12}}, kLeft, -1},
      {"a click past its right edge is ESC", {{6, 20}}, kLeft, -1},
      {"the right button is ESC, inside the box too", {{6, 12}}, kRight, -1},
  };
  for (const Case& c : cases) {
    repaint();
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      const bool last = i + 1 == c.clicks.size();
      click(c.clicks[i].first, c.clicks[i].second, last ? c.last_button : kLeft);
    }
    EXPECT_EQ(pick(), c.result) << c.name;
    expect_untouched();
  }
}

// Both presses of a double click come before the program asks: the first moves, the second
// chooses.
TEST_F(ListMouseTest, ADoubleClickChoosesTheRowItIsOn) {
  pc.presenter.push_mouse_burst({{pc::MouseEvent::Action::press, 0, 0, 0, 12, 8},
                                 {pc::MouseEvent::Action::release, 0, 0, 0, 12, 8},
                                 {pc::MouseEvent::Action::press, 0, 0, 0, 12, 8},
                                 {pc::MouseEvent::Action::release, 0, 0, 0, 12, 8}});
  EXPECT_EQ(pick(), 4);
}

// The first click of a double click on the highlighted row chooses it; its second click
// belongs to the list that is gone, not to the widget that waits next.
TEST_F(ListMouseTest, TheSecondClickOfADoubleClickThatEndedAListGoesNowhere) {
  click(4, 12);
  click(4, 12);
  EXPECT_EQ(pick(), 0);
  run_until_script_ends([&] { pick(); });
  EXPECT_EQ(pc.presenter.mouse_events_left(), 0u);
}

TEST_F(ListMouseTest, TheWheelScrollsThreeRowsANotchAsDownAndUp) {
  const auto by_keys = screen_after(
      [&] { pick(); },
      [&] {
        pc.presenter.push_keys({keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown,
                                keys::kDown, keys::kDown, keys::kDown, keys::kUp, keys::kUp, keys::kUp});
      });
  const auto by_wheel = screen_after([&] { pick(); },
                                     [&] {
                                       pc.presenter.turn_wheel(6, 14, 2);
                                       pc.presenter.turn_wheel(0, 0, 1);  // wherever the pointer is
                                       pc.presenter.turn_wheel(6, 14, -1);
                                     });
  EXPECT_TRUE(by_keys == by_wheel);
  repaint();
  pc.presenter.turn_wheel(6, 14, 3);
  pc.presenter.push_key(keys::kEnter);
  EXPECT_EQ(pick(), 9);
}

// The clicks' keys are the list's own: typed keys after them come after all of them.
TEST_F(ListMouseTest, KeysTypedAfterAClickComeAfterTheKeysItStoodFor) {
  click(8, 12);
  pc.presenter.push_key(keys::kUp);
  pc.presenter.push_key(keys::kEnter);
  EXPECT_EQ(pick(), 3);
}

// A bar of three items on row 1: Convert File at columns 2-13, Directory at 40-48 (its
// pull-down's entries on rows 4 and 5 from column 41), Quit at 74-77.
const char* const kConvertTexts[] = {"1 - DIAGRIX to PCX", "2 - PCX to DIAGRIX"};
const char* const kDirectoryTexts[] = {"1 - Change Drive", "2 - Change Directory"};
const char* const kQuitTexts[] = {"Exit to DOS"};
std::vector<std::string> commands_run;
void change_drive() { commands_run.push_back("drive"); }
void change_directory() { commands_run.push_back("directory"); }
const textui::MenuCommand kDirectoryCommands[] = {change_drive, change_directory};

class BarMouseTest : public MouseWidgetTest {
 protected:
  BarMouseTest() { commands_run.clear(); }
  int bar(const char* first = "Convert File") {
    items_[0] = {first, kConvertTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr};
    return textui::menu_bar(" T R A X I M ", 0, 0, kNormalFg, kNormalBg, items_, 3, textui::kFrameDouble, 1, nullptr,
                            nullptr);
  }
  textui::MenuItem items_[3] = {
      {},
      {"Directory", kDirectoryTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, kDirectoryCommands, nullptr},
      {"Quit", kQuitTexts, 1, 1, kNormalFg, kNormalBg, kFrameSingle, nullptr, nullptr},
  };
};

TEST_F(BarMouseTest, AClickOnATitleOpensItsPullDownAsItsHotKeyDoes) {
  const auto by_key = screen_after([&] { bar(); }, [&] { pc.presenter.type("d"); });
  const auto by_mouse = screen_after([&] { bar(); }, [&] { click(1, 40); });
  EXPECT_TRUE(by_key == by_mouse);
  EXPECT_EQ(pc.text(5, 41, 20), "2 - Change Directory");
}

// Where no hot key works (two titles begin alike), the click steps there and opens it.
TEST_F(BarMouseTest, WithoutHotKeysAClickStepsToTheTitleAndOpensIt) {
  const auto by_keys = screen_after([&] { bar("Deliver"); },
                                    [&] {
                                      pc.presenter.push_keys({keys::kRight, keys::kEnter});
                                    });
  const auto by_mouse = screen_after([&] { bar("Deliver"); }, [&] { click(1, 40); });
  EXPECT_TRUE(by_keys == by_mouse);
}

TEST_F(BarMouseTest, PullDownEntriesAreChosenByClicksAndAClickOutsideClosesIt) {
  click(1, 40);  // Directory
  click(5, 45);  // 2 - Change Directory
  click(1, 40);
  click(12, 10);  // outside: as ESC, the bar waits again
  click(1, 40);
  click(4, 41);  // 1 - Change Drive, its second click going nowhere
  click(4, 41);
  click(20, 20, kRight);
  EXPECT_EQ(bar(), 1);
  EXPECT_EQ(commands_run, (std::vector<std::string>{"directory", "drive"}));
}

TEST_F(BarMouseTest, ClicksBesideTheTitlesAreNothingAndTheRightButtonLeaves) {
  click(1, 20);
  click(0, 40);
  click(2, 40);
  click(1, 40, kRight);
  EXPECT_EQ(bar(), -1);
  EXPECT_TRUE(commands_run.empty());
}

const char* const kDirectoryEntries[] = {"1 - Change Drive", "2 - Change Directory"};

// The Directory pop-up at (5, 26): entries on rows 6 and 7 from column 27.
TEST_F(MouseWidgetTest, APopUpEntryIsChosenByAClickAndClicksElsewhereAreNothing) {
  const struct {
    std::vector<std::pair<int, int>> clicks;
    int result;
  } cases[] = {{{{7, 30}}, 1}, {{{6, 46}}, 0}, {{{5, 30}, {8, 30}, {7, 26}, {7, 47}, {15, 3}, {7, 27}}, 1}};
  for (const auto& c : cases) {
    repaint();
    for (const auto& [row, column] : c.clicks) click(row, column);
    EXPECT_EQ(
        textui::popup_menu(5, 26, kDirectoryEntries, 2, kNormalFg, kNormalBg, kFrameSingle, "Directory", 0, nullptr),
        c.result);
    expect_untouched();
  }
  click(6, 30, kRight);
  EXPECT_EQ(
      textui::popup_menu(5, 26, kDirectoryEntries, 2, kNormalFg, kNormalBg, kFrameSingle, "Directory", 0, nullptr), -1);
}

// "Exit to DOS?" framed at (4, 49): YES covers rows 7-9 and columns 52-58, NO columns 71-76.
TEST_F(MouseWidgetTest, AClickOnAButtonChoosesItAndTheRightButtonBeepsAsESCDoes) {
  textui::animation_step = 80;
  std::string line = "Exit to DOS?";
  char* lines[] = {line.data()};
  auto ask = [&] {
    return textui::message_box(0, 4, 49, kFrameSingle, kNormalFg, kNormalBg, textui::kReverseFg, textui::kReverseBg,
                               lines, 1);
  };
  click(8, 73);
  EXPECT_EQ(ask(), 1);
  click(9, 52);
  EXPECT_EQ(ask(), 0);
  const int beeps_before = beeps();
  click(5, 55);
  click(8, 60);
  click(6, 55);
  click(8, 55, kRight);
  click(7, 76);
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(beeps() - beeps_before, 1);
  textui::animation_step = 1;
}

// The converter's name field: 13 cells at (10, 5), Enter and ESC ending.
class FieldMouseTest : public MouseWidgetTest {
 protected:
  int edit(const char* initial, int end_keys = textui::kEndEnter) {
    text_.assign(32, '\0');
    std::copy(initial, initial + std::strlen(initial), text_.begin());
    textui::cursor_set(10, 5);
    return textui::line_edit(13, 0, end_keys, 27, 1, 2, text_.data(), 1, kNormalFg, kNormalBg, 13);
  }
  std::string text() const { return text_.data(); }
  std::vector<char> text_;
};

TEST_F(FieldMouseTest, AClickInTheFieldPutsTheCursorThereWithinTheText) {
  struct Case {
    const char* name;
    int column;
    const char* text;
  };
  const Case cases[] = {
      {"on a character", 6, "hXllo"},     {"on the first", 5, "Xello"},        {"past the text", 15, "helloX"},
      {"on the last cell", 17, "helloX"}, {"outside the field", 18, "helloX"}, {"above it", -1, "helloX"},
  };
  for (const Case& c : cases) {
    repaint();
    if (c.column >= 0) {
      click(10, c.column);
    } else {
      click(9, 6);
    }
    pc.presenter.type("X");
    pc.presenter.push_key(keys::kEnter);
    EXPECT_EQ(edit("hello"), 13) << c.name;
    EXPECT_EQ(text(), c.text) << c.name;
  }
}

TEST_F(FieldMouseTest, TheCursorMovesByTheFieldsOwnLeftAndRight) {
  const auto by_keys =
      screen_after([&] { edit("abcdef"); },
                   [&] {
                     pc.presenter.push_keys({keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft, keys::kRight});
                   });
  const auto by_mouse = screen_after([&] { edit("abcdef"); },
                                     [&] {
                                       click(10, 7);
                                       click(10, 8);
                                     });
  EXPECT_TRUE(by_keys == by_mouse);
  EXPECT_EQ(pc.cursor().column, 8);
}

// Left and Right that end editing are not used to place the cursor: the click is nothing.
TEST_F(FieldMouseTest, AClickThatWouldEndEditingIsNothing) {
  click(10, 6);
  pc.presenter.type("X");
  pc.presenter.push_key(keys::kEnter);
  EXPECT_EQ(edit("hello", textui::kEndEnter | textui::kEndLeft), 13);
  EXPECT_EQ(text(), "helloX");
}

// Both clicks come on one cell in quick succession: the first places the cursor, the second
// is Enter; where Enter does not end editing it is only another click.
TEST_F(FieldMouseTest, ADoubleClickInTheFieldIsEnter) {
  click(10, 6);
  click(10, 6);
  EXPECT_EQ(edit("hello"), 13);
  EXPECT_EQ(text(), "hello");
  repaint();
  click(10, 6);
  click(10, 6);
  pc.presenter.type("X");
  pc.presenter.push_key(keys::kTab);
  EXPECT_EQ(edit("hello", textui::kEndTab), 9);
  EXPECT_EQ(text(), "hXllo");
}

TEST_F(FieldMouseTest, TheRightButtonIsTheEscapeThatEndsTheEntry) {
  click(10, 6, kRight);
  EXPECT_EQ(edit("hello"), 27);
  EXPECT_EQ(text(), "hello\x1B");
}

// Outside any widget the right button is ESC and other clicks are nothing; a flush drops what
// was clicked before it and the keys typed after the clicks, as it drops typed keys.
TEST_F(MouseWidgetTest, AKeyWaitTakesTheRightButtonAsESCAndAFlushDropsEarlierClicks) {
  click(3, 3);
  click(3, 3, kRight);
  EXPECT_EQ(textui::key_read(), textui::kKeyEscape);
  click(3, 3, kRight);
  pc.presenter.type("y");
  click(3, 3, kRight);
  pc.presenter.pause(1);
  pc.presenter.type("a");
  int16_t code = 0;
  textui::key_flush_read(code);
  EXPECT_EQ(code, 'a');
  textui::ClickAsKey any_click(textui::kKeyEnter);
  click(20, 70);
  EXPECT_EQ(textui::key_read(), textui::kKeyEnter);
}

}  // namespace
