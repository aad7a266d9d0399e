// TRAXIM in a real terminal: the start screen, the exit question, the credit box, and
// the terminal left as it was found.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// A start folder whose name DOS shows as it is (8.3), private to the test.
struct StartFolder {
  StartFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~StartFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string dos_text() const {
    std::string text = "C:" + path;
    for (char& c : text) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  std::string path;
};

std::string line(const TmuxSession& session, int row) {
  const auto lines = session.lines();
  return row < int(lines.size()) ? lines[size_t(row)] : std::string();
}

class TraximUnderTerm : public testing::TestWithParam<const char*> {};

TEST_P(TraximUnderTerm, StartScreenExitQuestionAndCreditBox) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.term = GetParam(), .working_directory = folder.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Exit to DOS?")) << session.capture();

  EXPECT_EQ(line(session, 17), "Current Directory: " + folder.dos_text());
  EXPECT_EQ(line(session, 18), "Output type:       B & W (640x200)");
  EXPECT_EQ(line(session, 19), "Output Color:      Black & White Reversed");
  EXPECT_EQ(line(session, 20), "View File:         View Input File");
  // The question box: rows 4-11 from column 49, single frame, YES selected (double frame).
  EXPECT_EQ(line(session, 4).substr(0, 49), std::string(49, ' '));
  EXPECT_NE(line(session, 5).find("│        Exit to DOS?         │"), std::string::npos) << session.capture();
  EXPECT_NE(line(session, 8).find("║ YES ║"), std::string::npos) << session.capture();
  EXPECT_NE(line(session, 8).find("│ NO │"), std::string::npos) << session.capture();
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "0") << "the cursor shows during the question";

  // Tab moves the selection; NO gives the screen back and asks again.
  const std::string before = session.capture();
  session.send_key("Tab");
  ASSERT_TRUE(session.wait_for("║ NO ║")) << session.capture();
  session.send_key("Enter");
  ASSERT_TRUE(session.wait_for("║ YES ║")) << session.capture();
  EXPECT_EQ(session.capture(), before);

  // YES: the credit box from the top-left corner, then the shell's prompt.
  session.send_text("y");
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
  EXPECT_EQ(line(session, 0), "┌" + [] { std::string s; for (int i = 0; i < 59; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(line(session, 1), "│" + std::string(26, ' ') + "TRAXIM" + std::string(27, ' ') + "│");
  EXPECT_EQ(line(session, 4).substr(0, 3), "└");
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
  EXPECT_NE(ended->terminal_modes.find(" icanon "), std::string::npos) << ended->terminal_modes;
  EXPECT_EQ(session.pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
}

INSTANTIATE_TEST_SUITE_P(Terms, TraximUnderTerm, testing::Values("tmux-256color", "screen-256color", "xterm-256color"));

TEST(Traxim, OtherKeysKeepTheQuestionAndLeftWrapsRound) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(session.wait_for("Exit to DOS?")) << session.capture();
  session.send_key("Escape");
  session.send_text("x");
  session.send_key("Left");  // from YES round to NO
  ASSERT_TRUE(session.wait_for("║ NO ║")) << session.capture();
  session.send_text("n");
  ASSERT_TRUE(session.wait_for("║ YES ║")) << session.capture();
  session.send_text("Y");
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
}

TEST(Traxim, MonochromeDisplayUnderNoColor) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.environment = {"NO_COLOR=1"}, .working_directory = folder.path});
  ASSERT_TRUE(session.wait_for("Exit to DOS?")) << session.capture();
  const std::string styled = session.capture_with_attributes();
  // The buttons (black on light grey) show in reverse video, and no colour code appears.
  EXPECT_NE(styled.find("\x1b[7m YES "), std::string::npos) << styled;
  for (const char* code : {"[30m", "[37m", "[40m", "[47m", "[38;5;", "[48;5;"}) {
    EXPECT_EQ(styled.find(code), std::string::npos) << code;
  }
  session.send_text("y");
  ASSERT_TRUE(session.wait_for_exit(5s));
}

TEST(Traxim, RefusesATerminalThatCannotPlaceTheCursor) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.term = "dumb", .working_directory = folder.path});
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 1);
  EXPECT_NE(session.capture().find("cannot place the cursor"), std::string::npos) << session.capture();
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
}

TEST(Traxim, HelpAndVersionOnlyPrint) {
  StartFolder folder;
  for (const char* option : {"--help", "--version"}) {
    TmuxSession session({TRAXIM_PATH, option}, TmuxOptions{.working_directory = folder.path});
    const auto ended = session.wait_for_exit(5s);
    ASSERT_TRUE(ended) << option << "\n" << session.capture();
    EXPECT_EQ(ended->status, 0) << option;
    EXPECT_NE(session.capture().find("traxim"), std::string::npos) << option << "\n" << session.capture();
  }
}

}  // namespace
