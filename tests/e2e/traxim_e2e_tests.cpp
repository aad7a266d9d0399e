// TRAXIM in a real terminal: the start screen, the exit question after ESC on the menu
// bar, the credit box, and the terminal left as it was found.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

using namespace std::chrono_literals;
using e2e::StartFolder;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// Reads the screen as it stands and does not wait, so a caller first waits for something that
// shows the screen is complete. Rows count from 0, and a row below the last line gives an empty
// string, which makes a comparison fail instead of reading past the end.
std::string line(const TmuxSession& session, int row) {
  const auto lines = session.lines();
  return row < int(lines.size()) ? lines[size_t(row)] : std::string();
}

// The menu bar is up; ESC leaves it for the exit question.
bool leave_the_bar(const TmuxSession& session) {
  // The && keeps ESC back until the title shows; when it never comes, no key is sent and the
  // result is false.
  return session.wait_for(" T R A X I M   1.2 ") && e2e::ask_traxim_to_exit(session);
}

// The parameter is the TERM value the session runs under.
class TraximUnderTerm : public testing::TestWithParam<const char*> {};

TEST_P(TraximUnderTerm, StartScreenExitQuestionAndCreditBox) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.term = GetParam(), .working_directory = folder.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for(" Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  // Kept from before ESC, to compare with the screen after NO.
  const std::string menu = session.capture();
  ASSERT_TRUE(leave_the_bar(session)) << session.capture();

  // The question is open by now, so these four rows also show that its box leaves the panel below
  // uncovered.
  EXPECT_EQ(line(session, 17), "Current Directory: " + folder.dos_text());
  EXPECT_EQ(line(session, 18), "Output type:       B & W (640x200)");
  EXPECT_EQ(line(session, 19), "Output Color:      Black & White Reversed");
  EXPECT_EQ(line(session, 20), "View File:         View Input File");
  // The question box: rows 4-11 from column 49, single frame, YES selected (double frame).
  EXPECT_EQ(line(session, 4).substr(0, 49), std::string(49, ' '));
  // Searched for, not compared at a position: a frame character takes three bytes in UTF-8, so
  // byte offsets after it no longer match columns.
  EXPECT_NE(line(session, 5).find("│        Exit to DOS?         │"), std::string::npos) << session.capture();
  EXPECT_NE(line(session, 8).find("║ YES ║"), std::string::npos) << session.capture();
  EXPECT_NE(line(session, 8).find("│ NO │"), std::string::npos) << session.capture();
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "0") << "the cursor shows during the question";

  // Tab moves the selection; NO gives the screen back and runs the menu again.
  session.send_key("Tab");
  // Enter goes only once NO has the double frame; sent sooner, it could still answer YES and end
  // the program.
  ASSERT_TRUE(session.wait_for("║ NO ║")) << session.capture();
  session.send_key("Enter");
  ASSERT_TRUE(session.wait_for(" Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  // The whole screen must match, so a remnant of the box anywhere fails here.
  EXPECT_EQ(session.capture(), menu);
  ASSERT_TRUE(leave_the_bar(session)) << session.capture();

  // YES: the credit box from the top-left corner, then the shell's prompt.
  const auto ended = e2e::answer_exit_question(session);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
  // The line is built in a loop because std::string's repeat constructor takes a single char and
  // "─" is three bytes. The top edge is 59 of them between two corners, 61 columns in all.
  EXPECT_EQ(
      line(session, 0), "┌" + [] {
        std::string s;
        for (int i = 0; i < 59; ++i) s += "─";
        return s;
      }() + "┐");
  // 26 blanks, 6 letters and 27 blanks fill the same 59 columns.
  EXPECT_EQ(line(session, 1), "│" + std::string(26, ' ') + "TRAXIM" + std::string(27, ' ') + "│");
  // Three bytes are the one corner character.
  EXPECT_EQ(line(session, 4).substr(0, 3), "└");
  // The blanks around the word matter: a mode switched off is listed as "-echo", which " echo "
  // does not match.
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
  EXPECT_NE(ended->terminal_modes.find(" icanon "), std::string::npos) << ended->terminal_modes;
  EXPECT_EQ(session.pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
}

INSTANTIATE_TEST_SUITE_P(Terms, TraximUnderTerm, testing::Values("tmux-256color", "screen-256color", "xterm-256color"));

TEST(Traxim, OtherKeysKeepTheQuestionAndLeftWrapsRound) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(leave_the_bar(session)) << session.capture();
  session.send_key("Escape");
  // Without the pause, ESC and the x could arrive together as Alt-X.
  std::this_thread::sleep_for(100ms);
  session.send_text("x");
  session.send_key("Left");  // from YES round to NO
  // NO can be selected only if the question outlived both ESC and x.
  ASSERT_TRUE(session.wait_for("║ NO ║")) << session.capture();
  // The letter answers by itself, without Enter.
  session.send_text("n");
  ASSERT_TRUE(session.wait_for(" Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  ASSERT_TRUE(leave_the_bar(session)) << session.capture();
  const auto ended = e2e::answer_exit_question(session, "Y");
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
}

TEST(Traxim, MonochromeDisplayUnderNoColor) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.environment = {"NO_COLOR=1"}, .working_directory = folder.path});
  ASSERT_TRUE(leave_the_bar(session)) << session.capture();
  // Plain capture drops the styling, so the escape sequences are searched in this one.
  const std::string styled = session.capture_with_attributes();
  // The buttons (black on light grey) show in reverse video, and no colour code appears.
  EXPECT_NE(styled.find("\x1b[7m YES "), std::string::npos) << styled;
  // The last two entries are prefixes, so they match whichever palette index follows.
  for (const char* code : {"[30m", "[37m", "[40m", "[47m", "[38;5;", "[48;5;"}) {
    EXPECT_EQ(styled.find(code), std::string::npos) << code;
  }
  ASSERT_TRUE(e2e::answer_exit_question(session));
}

TEST(Traxim, RefusesATerminalThatCannotPlaceTheCursor) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.term = "dumb", .working_directory = folder.path});
  // No key is sent: the program has to end by itself.
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 1);
  EXPECT_NE(session.capture().find("cannot place the cursor"), std::string::npos) << session.capture();
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
}

TEST(Traxim, HelpAndVersionOnlyPrint) {
  StartFolder folder;
  for (const char* option : {"--help", "--version"}) {
    // Each option gets its own session, since the program ends after printing.
    TmuxSession session({TRAXIM_PATH, option}, TmuxOptions{.working_directory = folder.path});
    const auto ended = session.wait_for_exit(5s);
    ASSERT_TRUE(ended) << option << "\n" << session.capture();
    EXPECT_EQ(ended->status, 0) << option;
    EXPECT_NE(session.capture().find("traxim"), std::string::npos) << option << "\n" << session.capture();
  }
}

TEST(Traxim, ARefusedArgumentIsTheOneThatDoesNotBelong) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH, "--help", "extra"}, TmuxOptions{.working_directory = folder.path});
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended) << session.capture();
  // Status 2 sets a wrong command line apart from the 1 of an unusable terminal.
  EXPECT_EQ(ended->status, 2);
  // The message must name the second argument, as --help before it is valid.
  EXPECT_NE(session.capture().find("traxim: unexpected argument 'extra'"), std::string::npos) << session.capture();
}

}  // namespace
