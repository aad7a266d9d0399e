// The terminal presenter in a real terminal: keys as tmux sends them under several TERM
// values, what the screen shows, and the terminal left as found on every way out.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// One key to send and the BIOS key word that key_echo must print for it.
struct KeyCase {
  const char* key;  // a tmux key name, or literal text when `literal`
  // Four upper-case hex digits as key_echo prints them, scan code then character: Escape is 011B,
  // scan code 01 and character 1B.
  const char* word;
  bool literal = false;
};

// key_echo acts on the low byte of each word, so an entry whose character is Q, X, A or S would
// end the program in the middle of the table.
const KeyCase kKeys[] = {
    {"Up", "4800"},
    {"Down", "5000"},
    {"Left", "4B00"},
    {"Right", "4D00"},
    {"Home", "4700"},
    {"End", "4F00"},
    {"PPage", "4900"},
    {"NPage", "5100"},
    {"IC", "5200"},
    {"DC", "5300"},
    {"F1", "3B00"},
    {"F10", "4400"},
    {"BTab", "0F00"},
    {"C-Left", "7300"},
    {"C-Right", "7400"},
    {"C-Home", "7700"},
    {"C-End", "7500"},
    {"C-PPage", "8400"},
    {"C-NPage", "7600"},
    {"M-d", "2000"},
    {"Escape", "011B"},
    {"C-c", "2E03"},
    {"BSpace", "0E08"},
    {"C-h", "0E08"},
    {"Enter", "1C0D"},
    {"Tab", "0F09"},
    {"+", "0D2B", true},
    {"-", "0C2D", true},
    {"KP+", "4E2B"},
    {"KP-", "4A2D"},
    {"KPEnter", "1C0D"},
    {"a", "1E61", true},
    {"\xC3\xA9", "0082", true},  // é
    // Modified keys that some entries name as extended keys (kUP5, kUP3...) and others not.
    {"C-Up", "8D00"},
    {"M-Up", "9800"},
    {"M-Left", "9B00"},
    {"C-DC", "9300"},
    {"M-PPage", "9900"},
    {"S-F1", "5400"},
    {"C-F1", "5E00"},
    {"F12", "8600"},
};

// The start of the line key_echo prints for its count-th key: 1 gives "0001 ". The tests wait for
// a line with this prefix and take the word from offset 5.
std::string counted(unsigned count) {
  char text[8];
  std::snprintf(text, sizeof text, "%04u ", count);
  return text;
}

// A started key_echo, waited for until its screen shows.
struct KeyEcho {
  explicit KeyEcho(TmuxOptions options = {}) : session({KEY_ECHO_PATH}, std::move(options)) {}
  // " ready" ends the last text of the start screen, so the box and the coloured words have been
  // drawn before it.
  bool ready() const { return session.started() && session.wait_for(" ready"); }
  // Reads the process id off the screen: in "pid 1234 ready" the number starts at offset 4 and
  // atol stops at the space. Callers must check for 0 before using kill, which would take it as
  // the test's own process group.
  pid_t pid() const {
    const auto line = session.wait_for_line("pid ");
    return line ? pid_t(std::atol(line->c_str() + 4)) : 0;
  }
  TmuxSession session;
};

void expect_terminal_restored(const KeyEcho& echo, const e2e::ProgramExit& ended) {
  // stty writes a mode that is off with a leading dash, so the space before the word keeps "-echo"
  // from matching.
  EXPECT_NE(ended.terminal_modes.find(" echo "), std::string::npos) << ended.terminal_modes;
  EXPECT_NE(ended.terminal_modes.find(" icanon "), std::string::npos) << ended.terminal_modes;
  EXPECT_EQ(echo.session.pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(echo.session.pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
}

class KeysUnderTerm : public testing::TestWithParam<const char*> {};

// Sends the whole table to one key_echo, checking each word before the next key goes out, then
// quits with Q and checks the terminal.
TEST_P(KeysUnderTerm, EveryKeyArrivesAsItsBiosWord) {
  KeyEcho echo(TmuxOptions{.term = GetParam()});
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  unsigned count = 1;
  for (const KeyCase& key : kKeys) {
    if (key.literal) {
      echo.session.send_text(key.key);
    } else {
      echo.session.send_key(key.key);
    }
    // The running number ties a line to its key, so two keys with the same word, such as Enter and
    // KPEnter, cannot be confused.
    const auto line = echo.session.wait_for_line(counted(count), 3s);
    if (!line) {
      ADD_FAILURE() << "no word for " << key.key << "\n" << echo.session.capture();
      continue;
    }
    EXPECT_EQ(line->substr(5), key.word) << "key " << key.key;
    // Advances only when a word arrived, because key_echo numbers the keys it reads. If the third
    // key is lost, the fourth is still expected as 0003.
    ++count;
  }
  echo.session.send_text("Q");
  const auto ended = echo.session.wait_for_exit();
  ASSERT_TRUE(ended) << echo.session.capture();
  EXPECT_EQ(ended->status, 0);
  expect_terminal_restored(echo, *ended);
}

// GoogleTest allows only letters, digits and underscores in these names, so "xterm-256color"
// becomes "xterm_256color".
std::string term_test_name(const testing::TestParamInfo<const char*>& term) {
  std::string name = term.param;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysUnderTerm,
                         testing::Values("tmux-256color", "screen-256color", "xterm-256color"), term_test_name);

TEST(TerminalScreen, ShowsBoxCharactersAndColours) {
  KeyEcho echo;
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  // key_echo writes the code page 437 bytes C9, ten times CD, and BB; the terminal must show them
  // as the matching Unicode box characters.
  EXPECT_TRUE(echo.session.wait_for("\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557"))
      << echo.session.capture();
  EXPECT_TRUE(echo.session.wait_for("\u2551 key echo \u2551"));
  const std::string coloured = echo.session.capture_with_attributes();
  // Yellow (bright) on blue, bright white on red, blinking yellow, black on light grey.
  EXPECT_NE(coloured.find("\033[93m\033[44m"), std::string::npos) << coloured;
  // Attribute 0x4F is foreground F, bright white (97), on background 4, red (41). The BIOS and
  // ANSI number red and blue the other way round, so the box's 0x1E, with background 1, gives 44.
  EXPECT_NE(coloured.find("\033[97m\033[41mRED"), std::string::npos) << coloured;
  // Bit 7 of BLINK's attribute 0x8E asks for blinking; the remaining 0x0E is yellow on black.
  EXPECT_NE(coloured.find("\033[5m"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\033[30m\033[47mREVERSE"), std::string::npos) << coloured;
}

TEST(TerminalScreen, BoxCharactersShowInTheCLocale) {
  KeyEcho echo(TmuxOptions{.environment = {"LC_ALL=C", "LANG=C"}});
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  EXPECT_TRUE(echo.session.wait_for("\u2551 key echo \u2551")) << echo.session.capture();
  // The two UTF-8 bytes of é must arrive as one key even in the C locale: a single word, 0082,
  // with its code page 437 character 82.
  echo.session.send_text("\xC3\xA9");
  const auto line = echo.session.wait_for_line(counted(1));
  ASSERT_TRUE(line) << echo.session.capture();
  EXPECT_EQ(line->substr(5), "0082");
}

TEST(TerminalScreen, MonochromeDisplayUsesReverseVideoWithoutColour) {
  KeyEcho echo(TmuxOptions{.environment = {"NO_COLOR=1"}});
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  const std::string shown = echo.session.capture_with_attributes();
  EXPECT_NE(shown.find("\033[7mREVERSE"), std::string::npos) << shown;
  // 41 is the red background that RED gets on a colour display; its absence shows that the
  // attribute was not sent as colour.
  EXPECT_EQ(shown.find("41m"), std::string::npos) << shown;
}

// Shrinks the window below the minimum and enlarges it again: the request must give way to the
// program's screen, and a key typed in between must be dropped.
TEST(TerminalScreen, SmallWindowAsksForALargerOneThenRepaints) {
  KeyEcho echo;
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  echo.session.resize(60, 20);
  EXPECT_TRUE(echo.session.wait_for("at least 80 x 25")) << echo.session.capture();
  echo.session.send_text("z");  // a key while the window is too small is not the program's
  echo.session.resize(80, 25);
  EXPECT_TRUE(echo.session.wait_for("\u2551 key echo \u2551")) << echo.session.capture();
  EXPECT_EQ(echo.session.capture().find("at least 80 x 25"), std::string::npos) << echo.session.capture();
  echo.session.send_text("y");
  // Number 0001 belongs to y only if z was never delivered; otherwise this line would carry z's
  // character, 7A, and not 79.
  const auto line = echo.session.wait_for_line(counted(1));
  ASSERT_TRUE(line) << echo.session.capture();
  EXPECT_EQ(line->substr(5), "1579");
}

TEST(TerminalScreen, CtrlCEndsTheWaitForALargerWindow) {
  KeyEcho echo;
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  // Only the width is too small here; the height stays at the required 25.
  echo.session.resize(70, 25);
  ASSERT_TRUE(echo.session.wait_for("at least 80 x 25")) << echo.session.capture();
  echo.session.send_key("C-c");
  const auto ended = echo.session.wait_for_exit();
  ASSERT_TRUE(ended) << echo.session.capture();
  // 128 plus 2, the number of SIGINT, as a shell reports a program ended by Ctrl-C.
  EXPECT_EQ(ended->status, 130);
  EXPECT_NE(echo.session.capture().find("smaller than 80 x 25"), std::string::npos) << echo.session.capture();
  expect_terminal_restored(echo, *ended);
}

TEST(TerminalScreen, CursorFollowsTheBiosCursor) {
  KeyEcho echo;
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  // Visible, row 4, column 0: where draw_start_screen leaves the BIOS cursor after its last text.
  EXPECT_EQ(echo.session.pane_format("#{cursor_flag} #{cursor_y} #{cursor_x}"), "1 4 0");
  echo.session.send_text("H");
  ASSERT_TRUE(echo.session.wait_for_line(counted(1)));
  EXPECT_EQ(echo.session.pane_format("#{cursor_flag}"), "0") << "cursor type 0x2000 hides the cursor";
}

TEST(TerminalSound, BellAndSpeakerRingTheTerminalBell) {
  for (const char* key : {"W", "T"}) {
    // A new session for each key, so the bell rung by W cannot pass for T's and the key count
    // starts at 1 again. W prints a BEL character, while T programs the timer and speaker ports.
    KeyEcho echo;
    ASSERT_TRUE(echo.ready()) << echo.session.capture();
    EXPECT_EQ(echo.session.pane_format("#{window_bell_flag}"), "0") << "a bell before any key";
    echo.session.send_text(key);
    ASSERT_TRUE(echo.session.wait_for_line(counted(1))) << key;
    EXPECT_EQ(echo.session.pane_format("#{window_bell_flag}"), "1") << "no bell for " << key;
  }
}

struct ExitCase {
  const char* name;
  const char* key;  // empty: the test sends SIGTERM
  // The exit code, or 128 plus the signal number: SIGTERM is 15, so Terminate expects 143.
  int status;
};

std::string exit_test_name(const testing::TestParamInfo<ExitCase>& exit_case) { return exit_case.param.name; }

class ExitPaths : public testing::TestWithParam<ExitCase> {};

// Ends key_echo by a key or by SIGTERM from outside, then checks the status and that echo, line
// input, the normal screen and the cursor are back.
TEST_P(ExitPaths, TerminalIsRestored) {
  const ExitCase& exit_case = GetParam();
  KeyEcho echo;
  ASSERT_TRUE(echo.ready()) << echo.session.capture();
  if (*exit_case.key != '\0') {
    echo.session.send_text(exit_case.key);
  } else {
    const pid_t pid = echo.pid();
    ASSERT_GT(pid, 0) << echo.session.capture();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
  }
  const auto ended = echo.session.wait_for_exit();
  ASSERT_TRUE(ended) << echo.session.capture();
  EXPECT_EQ(ended->status, exit_case.status);
  expect_terminal_restored(echo, *ended);
  // X restores the terminal before it prints, so its text must land on the normal screen and still
  // be there after the exit.
  if (std::string(exit_case.key) == "X") {
    EXPECT_NE(echo.session.capture().find("key_echo: closing text"), std::string::npos) << echo.session.capture();
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitPaths,
                         testing::Values(ExitCase{"Return", "Q", 0}, ExitCase{"Exit", "X", 3},
                                         ExitCase{"Abort", "A", 128 + SIGABRT}, ExitCase{"Fault", "S", 128 + SIGSEGV},
                                         ExitCase{"Terminate", "", 128 + SIGTERM}),
                         exit_test_name);

}  // namespace
