/*
 * Drives the one-line editor with scripted keystrokes on an emulated machine and checks the return
 * code, the caller's buffer, the screen cells, the cursor and the beeps. Most behaviour sits in
 * one table of EditCase rows, which KeySequences feeds one by one through LineEditorTest::edit.
 * The smaller tests cover what the table has no column for: single end keys, cursor shapes,
 * refused arguments and a starting text over the limit. Keys must be queued and the cursor placed
 * before the call, because line_edit reads its keys while it runs and takes the field's position
 * from the cursor.
 */
#include "textui/line_editor.h"

#include <string>
#include <vector>

#include "textui/keyboard.h"
#include "textui/screen.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
using textui::kBlue;
using textui::kLightGrey;
using textui::kNormalBg;
using textui::kNormalFg;
namespace keys = pc::keys;

// Screen position of the field's first cell. Cursor expectations in the table count from kColumn,
// so .cursor = 3 means screen column 8.
constexpr int kRow = 10, kColumn = 5;
// The result of for_alt is dereferenced here, so the letter passed must be one that has an Alt key
// word.
const uint16_t kAltX = *keys::for_alt('x');

// The converter's file-name field unless a case says otherwise.
struct EditCase {
  const char* name;
  std::string initial;
  std::vector<uint16_t> keys;
  // 13 is what Enter returns, so a row names a result only when editing ends some other way.
  int result = 13;
  std::string text;
  std::string field;  // the field's cells afterwards
  int cursor = -1;    // field column of the cursor; -1: not checked
  int beeps = 0;
  // Counts characters without the terminator, so the buffer needs at least max_len + 1 bytes.
  int max_len = 13;
  int width = 13;
  // With 1 the editor stays open when the last place is filled and beeps for each character put
  // there; with 0 it returns -2 at once, without a beep.
  int full_ok = 1;
  // With 2 both Backspace and Del work. The cases show 1 making Backspace a silent no-op, and 0
  // and -1 making Del beep.
  int delete_keys = 2;
  // The key that ends editing and is returned, here ESC. With 0, ESC clears the text instead and
  // editing goes on.
  int end_char = 27;
  int start_empty = 0;
};

// Starts again at 'a' after 'z': letters(33) is the alphabet followed by "abcdefg".
std::string letters(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += char('a' + i % 26);
  return out;
}
// The text must not be longer than width, or the unsigned subtraction wraps to a huge count.
// padded("abc", 13) adds ten blanks.
std::string padded(const std::string& text, int width) { return text + std::string(size_t(width) - text.size(), ' '); }

class LineEditorTest : public WidgetTest {
 protected:
  // The buffer belongs to the caller, so that the text and the bytes behind it can be examined
  // after the editor has returned.
  int edit(const EditCase& c, std::vector<char>& buffer) {
    // Filled with '#' so that stray writes show: index max_len is the last byte the editor may
    // use, and seven marker bytes follow it.
    buffer.assign(size_t(c.max_len) + 8, '#');
    std::copy(c.initial.begin(), c.initial.end(), buffer.begin());
    buffer[c.initial.size()] = 0;
    // line_edit has no row or column argument and draws where the cursor stands, so this must come
    // before the call.
    textui::cursor_set(kRow, kColumn);
    return textui::line_edit(c.max_len, c.start_empty, textui::kEndEnter, c.end_char, 1, c.delete_keys, buffer.data(),
                             c.full_ok, kLightGrey, kBlue, c.width);
  }
};

TEST_F(LineEditorTest, KeySequences) {
  // Both texts are longer than the 25-cell field of the scrolling cases.
  const std::string twenty_six = letters(26);
  const std::string thirty_three = letters(33);
  // The cursor needs a cell behind the text, so 26 letters in 25 cells show letters 2 to 25 and a
  // blank, with the cursor on cell 24. Of 16 letters typed into 13 places, the 13th to 16th all
  // land on the last place, which gives four beeps and leaves "p" there. In the five-cell
  // Backspace case the view opens on "bcdef"; four Lefts reach 'b', and deleting the 'a' before it
  // moves the view back to the start.
  const EditCase cases[] = {
      {.name = "typing into an empty field",
       .keys = script({"abc", keys::kEnter}),
       .text = "abc",
       .field = padded("abc", 13),
       .cursor = 3},
      {.name = "the cursor starts after the text",
       .initial = "hello",
       .keys = script({"X", keys::kEnter}),
       .text = "helloX",
       .cursor = 6},
      {.name = "overwrite at Home",
       .initial = "hello",
       .keys = script({keys::kHome, "X", keys::kEnter}),
       .text = "Xello",
       .cursor = 1},
      {.name = "insert at Home",
       .initial = "hello",
       .keys = script({keys::kHome, keys::kInsert, "X", keys::kEnter}),
       .text = "Xhello",
       .field = padded("Xhello", 13),
       .cursor = 1},
      {.name = "Backspace closes up",
       .initial = "hello",
       .keys = script({keys::kLeft, keys::kLeft, keys::kBackspace, keys::kEnter}),
       .text = "helo",
       .field = padded("helo", 13),
       .cursor = 2},
      {.name = "the end character is stored after the text",
       .initial = "hello",
       .keys = script({keys::kEscape}),
       .result = 27,
       .text = "hello\x1b"},
      {.name = "the end character cuts the text at the cursor",
       .initial = "hello",
       .keys = script({keys::kHome, keys::kRight, keys::kEscape}),
       .result = 27,
       .text = "h\x1b"},
      {.name = "characters past the last place replace it, each with a beep",
       .keys = script({letters(16).c_str(), keys::kEnter}),
       .text = letters(12) + "p",
       .field = letters(12) + "p",
       .cursor = 12,
       .beeps = 4},
      {.name = "without full_ok the last place ends editing",
       .keys = script({letters(13).c_str()}),
       .result = -2,
       .text = letters(13),
       .full_ok = 0},
      {.name = "a long text scrolls sideways",
       .keys = script({twenty_six.c_str(), keys::kEnter}),
       .text = twenty_six,
       .field = padded(twenty_six.substr(2), 25),
       .cursor = 24,
       .max_len = 60,
       .width = 25},
      {.name = "Home shows the start",
       .keys = script({twenty_six.c_str(), keys::kHome, keys::kEnter}),
       .text = twenty_six,
       .field = twenty_six.substr(0, 25),
       .cursor = 0,
       .max_len = 60,
       .width = 25},
      {.name = "End shows the end",
       .keys = script({thirty_three.c_str(), keys::kHome, keys::kEnd, keys::kEnter}),
       .text = thirty_three,
       .field = padded(thirty_three.substr(9), 25),
       .cursor = 24,
       .max_len = 60,
       .width = 25},
      {.name = "a text wider than the field starts on its last cell",
       .initial = letters(20),
       .keys = script({keys::kEnter}),
       .text = letters(20),
       .field = letters(20).substr(1, 13),
       .cursor = 12,
       .max_len = 60},
      {.name = "Backspace on the first cell moves the view back",
       .initial = "abcdefgh",
       .keys = script({keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft, keys::kBackspace, keys::kEnter}),
       .text = "bcdefgh",
       .field = "bcdef",
       .cursor = 0,
       .max_len = 60,
       .width = 5},
      {.name = "Right on the last cell moves the view on",
       .initial = "abcdefgh",
       .keys = script({keys::kHome, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight,
                       keys::kEnter}),
       .text = "abcdefgh",
       .field = "cdefg",
       .cursor = 4,
       .max_len = 60,
       .width = 5},
      {.name = "delete_keys 1: Backspace does nothing, silently",
       .initial = "hello",
       .keys = script({keys::kBackspace, keys::kEnter}),
       .text = "hello",
       .delete_keys = 1},
      {.name = "delete_keys -1: Del beeps, Backspace works",
       .initial = "hello",
       .keys = script({keys::kLeft, keys::kDelete, keys::kBackspace, keys::kEnter}),
       .text = "helo",
       .beeps = 1,
       .delete_keys = -1},
      {.name = "delete_keys 0: Del beeps",
       .initial = "hello",
       .keys = script({keys::kHome, keys::kDelete, keys::kEnter}),
       .text = "hello",
       .beeps = 1,
       .delete_keys = 0},
      {.name = "a full text shorter than the field: End stays on the last character",
       .initial = "abcde",
       .keys = script({keys::kHome, keys::kEnd, "x", keys::kEnter}),
       .text = "abcdx",
       .field = padded("abcdx", 13),
       .cursor = 4,
       .beeps = 1,
       .max_len = 5},
      {.name = "Del, End, type",
       .initial = "abc",
       .keys = script({keys::kLeft, keys::kDelete, keys::kEnd, "x", keys::kEnter}),
       .text = "abx",
       .field = padded("abx", 13),
       .cursor = 3},
      {.name = "insert on the last cell moves the view on",
       .initial = "abcd",
       .keys = script({keys::kInsert, "y", keys::kEnter}),
       .text = "abcdy",
       .field = "bcdy ",
       .cursor = 4,
       .width = 5},
      {.name = "the next character follows",
       .initial = "abcd",
       .keys = script({keys::kInsert, "yz", keys::kEnter}),
       .text = "abcdyz",
       .field = "cdyz ",
       .cursor = 4,
       .width = 5},
      {.name = "insert into a full text beeps",
       .initial = "abc",
       .keys = script({keys::kHome, keys::kInsert, "x", keys::kEnter}),
       .text = "abc",
       .beeps = 1,
       .max_len = 3},
      {.name = "keys that cannot act beep",
       .keys = script({keys::kLeft, keys::kRight, keys::kBackspace, keys::kDelete, keys::kEnter}),
       .text = "",
       .beeps = 4},
      {.name = "extended keys the editor has no use for are ignored",
       .initial = "ab",
       .keys = script({keys::function_key(1), keys::kCtrlLeft, kAltX, keys::kCtrlC, keys::kUp, keys::kDown, keys::kTab,
                       keys::kShiftTab, keys::kPageUp, keys::kPageDown, keys::kEnter}),
       .text = "ab",
       .field = padded("ab", 13),
       .cursor = 2},
      {.name = "ESC clears the text when it does not end editing",
       .initial = "hello",
       .keys = script({keys::kEscape, "z", keys::kEnter}),
       .text = "z",
       .field = padded("z", 13),
       .end_char = 0},
      {.name = "start_empty clears the text first",
       .initial = "hello",
       .keys = script({"a", keys::kEnter}),
       .text = "a",
       .field = padded("a", 13),
       .start_empty = 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The screen is repainted and the log cleared for each row, so neither cells nor beeps of the
    // previous case can satisfy this one.
    repaint();
    pc.presenter.clear_log();
    push(c.keys);
    std::vector<char> buffer;
    // No case expects -99, so if the edit throws, the result check fails as well.
    int result = -99;
    EXPECT_NO_THROW(result = edit(c, buffer));
    EXPECT_EQ(result, c.result);
    // This conversion stops at the first zero byte, so the comparison also needs the editor to
    // have terminated the text.
    EXPECT_EQ(std::string(buffer.data()), c.text);
    // Index max_len may hold the terminator. The first byte that must still be '#' is the one
    // after it, index 14 for a 13-character field.
    EXPECT_EQ(buffer[size_t(c.max_len) + 1], '#') << "nothing written past max_len";
    // Rows that give no field text or no cursor column skip those checks.
    if (!c.field.empty()) {
      EXPECT_EQ(pc.text(kRow, kColumn, c.width), c.field);
    }
    if (c.cursor >= 0) {
      EXPECT_EQ(pc.cursor().row, kRow);
      EXPECT_EQ(pc.cursor().column, kColumn + c.cursor);
    }
    EXPECT_EQ(beeps(), c.beeps);
    // A key left over would mean that editing ended too early.
    EXPECT_EQ(keys_left(), 0);
  }
}

// Each end key is enabled by its own bit alone, so no other bit can be what ends the edit.
TEST_F(LineEditorTest, EndKeysEndWithTheirCodesAndLeaveTheText) {
  struct Case {
    int bit;
    uint16_t key;
    int code;
  };
  // Tab and Enter return their positive ASCII codes, 9 and 13. The other keys have no ASCII code
  // and return their PC scan code negated: Down is scan code 80, so -80.
  const Case cases[] = {
      {textui::kEndDown, keys::kDown, -80},         {textui::kEndUp, keys::kUp, -72},
      {textui::kEndRight, keys::kRight, -77},       {textui::kEndLeft, keys::kLeft, -75},
      {textui::kEndEnd, keys::kEnd, -79},           {textui::kEndHome, keys::kHome, -71},
      {textui::kEndShiftTab, keys::kShiftTab, -15}, {textui::kEndTab, keys::kTab, 9},
      {textui::kEndPageUp, keys::kPageUp, -73},     {textui::kEndPageDown, keys::kPageDown, -81},
      {textui::kEndEnter, keys::kEnter, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("end key " + std::to_string(c.code));
    // Declared inside the loop so that each key starts with an unchanged "hello"; 14 bytes hold 13
    // characters and the terminator.
    char text[14] = "hello";
    push({c.key});
    textui::cursor_set(kRow, kColumn);
    EXPECT_EQ(textui::line_edit(13, 0, c.bit, 27, 1, 2, text, 1, kNormalFg, kNormalBg, 13), c.code);
    EXPECT_STREQ(text, "hello");
  }
}

TEST_F(LineEditorTest, CursorShapes) {
  char text[14] = "";
  textui::cursor_shape(0, 2, 5);
  push(script({"a", keys::kEnter}));
  textui::cursor_set(kRow, kColumn);
  textui::line_edit(13, 0, textui::kEndEnter, 27, 1, 2, text, 1, kNormalFg, kNormalBg, 13);
  EXPECT_EQ(pc.cursor().first_line, 6) << "an end key sets the overwrite shape";
  EXPECT_EQ(pc.cursor().last_line, 7);

  // Three characters and the terminator. With full_ok 0 the third letter ends the edit with -2 and
  // not through an end key, so the overwrite shape is not put back.
  char short_text[4] = "";
  push(script({keys::kInsert, "abc"}));
  textui::cursor_set(kRow, kColumn);
  EXPECT_EQ(textui::line_edit(3, 0, textui::kEndEnter, 27, 1, 2, short_text, 0, kNormalFg, kNormalBg, 13), -2);
  EXPECT_EQ(pc.cursor().first_line, 0) << "Ins sets the block; a full field leaves it";
  EXPECT_EQ(pc.cursor().last_line, 7);
}

TEST_F(LineEditorTest, RejectedArgumentsDrawNothing) {
  struct Case {
    int max_len, width;
    bool text;
  };
  // Each row spoils one argument and keeps the others valid, so every check is tested by itself.
  const Case cases[] = {{0, 13, true}, {-1, 13, true}, {2001, 13, true},
                        {13, 0, true}, {13, -5, true}, {13, 13, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("max_len " + std::to_string(c.max_len) + " width " + std::to_string(c.width) +
                 (c.text ? "" : " null text"));
    // The call passes start_empty 1, so a text cleared before the arguments are checked would no
    // longer read "keep".
    char text[8] = "keep";
    // Gives a wrongly started edit something to end on; it would then return 13 instead of -1.
    push(script({keys::kEnter}));
    EXPECT_EQ(textui::line_edit(c.max_len, 1, textui::kEndEnter, 27, 1, 2, c.text ? text : nullptr, 1, kNormalFg,
                                kNormalBg, c.width),
              -1);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(keys_left(), 1) << "no key may be read";
    expect_untouched();
    pc.presenter.clear_log();
    // Removes the unread Enter, so the next row again counts exactly one key.
    textui::key_flush();
  }
}

TEST_F(LineEditorTest, AStartingTextLongerThanMaxLenIsCutToIt) {
  // Ten characters meet a limit of five: the text is cut to "abcde", the cursor stands on the 'e',
  // and "x" replaces it.
  char text[16] = "abcdefghij";
  push(script({"x", keys::kEnter}));
  textui::cursor_set(kRow, kColumn);
  EXPECT_EQ(textui::line_edit(5, 0, textui::kEndEnter, 27, 1, 2, text, 1, kNormalFg, kNormalBg, 13), 13);
  EXPECT_STREQ(text, "abcdx") << "a full text: the cursor starts on its last character";
  EXPECT_EQ(pc.text(kRow, kColumn, 13), padded("abcdx", 13));
}

class MonochromeLineEditorTest : public WidgetTest {
 protected:
  // Static because the constructor calls it to build the base class's argument, before the object
  // itself exists.
  static pc::MachineConfig monochrome() {
    pc::MachineConfig config = testing_support::TestMachine::default_config();
    config.monochrome = true;
    return config;
  }
  MonochromeLineEditorTest() : WidgetTest(monochrome()) {}
};

TEST_F(MonochromeLineEditorTest, CursorShapesUseTheMonochromeScanLines) {
  char text[14] = "";
  // No end key follows Ins. The edit is stopped when the script runs out, so the insert shape can
  // be seen before an end key would replace it.
  push(script({keys::kInsert}));
  textui::cursor_set(kRow, kColumn);
  run_until_script_ends(
      [&] { textui::line_edit(13, 0, textui::kEndEnter, 27, 1, 2, text, 1, kNormalFg, kNormalBg, 13); });
  EXPECT_EQ(pc.cursor().first_line, 0) << "insert: the block";
  EXPECT_EQ(pc.cursor().last_line, 13);

  push(script({keys::kEnter}));
  textui::cursor_set(kRow, kColumn);
  textui::line_edit(13, 0, textui::kEndEnter, 27, 1, 2, text, 1, kNormalFg, kNormalBg, 13);
  EXPECT_EQ(pc.cursor().first_line, 12) << "an end key: the underline";
  EXPECT_EQ(pc.cursor().last_line, 13);
}

}  // namespace
