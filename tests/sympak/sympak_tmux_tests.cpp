// sympak on a real terminal (tmux): PgUp and ESC as a keyboard sends them, raw mode only
// while a key is awaited, and the terminal as found once the program has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "program_run.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;

void expect_terminal_restored(const e2e::ProgramExit& ended) {
  EXPECT_EQ(ended.status, 0);
  EXPECT_NE(ended.terminal_modes.find(" echo "), std::string::npos) << ended.terminal_modes;
  EXPECT_NE(ended.terminal_modes.find(" icanon "), std::string::npos) << ended.terminal_modes;
}

TEST(SympakTerminal, HelpPagesFollowPageUpAndEscape) {
  e2e::TmuxSession session({SYMPAK_PROGRAM});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Press any key to continue, ESC to quit."));
  session.send_key("Space");
  ASSERT_TRUE(session.wait_for("Press any key to continue, PgUp for previous page, ESC to quit."));
  session.send_key("PPage");
  ASSERT_TRUE(session.wait_for("S Y M P A K   1.0"));  // page 1 again, banner and all
  session.send_key("Escape");
  const auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended.has_value()) << session.capture();
  expect_terminal_restored(*ended);
}

TEST(SympakTerminal, EscapeAtTheConfirmationAndAKeyThatBuilds) {
  sympak_testing::TemporaryFolder folder;
  folder.write("TV.SYM", "tv");
  e2e::TmuxOptions options;
  options.working_directory = folder.path().string();
  {
    e2e::TmuxSession session({SYMPAK_PROGRAM, "media", "tv"}, options);
    ASSERT_TRUE(session.wait_for("Is this correct? Press any key to continue, ESC to quit."));
    session.send_key("Escape");
    const auto ended = session.wait_for_exit();
    ASSERT_TRUE(ended.has_value()) << session.capture();
    expect_terminal_restored(*ended);
    EXPECT_FALSE(folder.read("MEDIA.LIB").has_value());
  }
  e2e::TmuxSession session({SYMPAK_PROGRAM, "media", "tv"}, options);
  ASSERT_TRUE(session.wait_for("Is this correct? Press any key to continue, ESC to quit."));
  session.send_key("Enter");
  ASSERT_TRUE(session.wait_for("Library maintenance completed")) << session.capture();
  const auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended.has_value());
  expect_terminal_restored(*ended);
  EXPECT_EQ(folder.read("MEDIA.LIB"), "tv");
}

TEST(SympakTerminal, CtrlCWhileWaitingRestoresTheTerminal) {
  sympak_testing::TemporaryFolder folder;
  folder.write("TV.SYM", "tv");
  e2e::TmuxOptions options;
  options.working_directory = folder.path().string();
  e2e::TmuxSession session({SYMPAK_PROGRAM, "media", "tv"}, options);
  ASSERT_TRUE(session.wait_for("Is this correct? Press any key to continue, ESC to quit."));
  session.send_key("C-c");
  const auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended.has_value()) << session.capture();
  EXPECT_EQ(ended->status, 128 + 2);  // interrupted, as a shell reports SIGINT
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
  EXPECT_NE(ended->terminal_modes.find(" icanon "), std::string::npos) << ended->terminal_modes;
  EXPECT_FALSE(folder.read("MEDIA.LIB").has_value());
}

}  // namespace
