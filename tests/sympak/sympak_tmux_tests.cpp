// sympak on a real terminal (tmux): PgUp, ESC and modified keys as a keyboard sends them,
// raw mode only while a key is awaited, and the terminal as found once the program has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "program_run.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;

void expect_terminal_restored(const e2e::ProgramExit& ended, int status = 0) {
  EXPECT_EQ(ended.status, status);
  EXPECT_NE(ended.terminal_modes.find(" echo "), std::string::npos) << ended.terminal_modes;
  EXPECT_NE(ended.terminal_modes.find(" icanon "), std::string::npos) << ended.terminal_modes;
}

// "sympak media tv" in a folder holding TV.SYM, brought to its confirmation question.
struct AtConfirmation {
  program_testing::TemporaryFolder folder;
  std::optional<e2e::TmuxSession> session;

  bool start() {
    if (!folder.read("TV.SYM")) folder.write("TV.SYM", "tv");
    e2e::TmuxOptions options;
    options.working_directory = folder.path().string();
    session.reset();
    session.emplace(std::vector<std::string>{SYMPAK_PROGRAM, "media", "tv"}, options);
    return session->wait_for("Is this correct? Press any key to continue, ESC to quit.");
  }
};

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
  AtConfirmation run;
  ASSERT_TRUE(run.start());
  run.session->send_key("Escape");
  auto ended = run.session->wait_for_exit();
  ASSERT_TRUE(ended.has_value()) << run.session->capture();
  expect_terminal_restored(*ended);
  EXPECT_FALSE(run.folder.read("MEDIA.LIB").has_value());

  ASSERT_TRUE(run.start());
  run.session->send_key("Enter");
  ASSERT_TRUE(run.session->wait_for("Library maintenance completed")) << run.session->capture();
  ended = run.session->wait_for_exit();
  ASSERT_TRUE(ended.has_value());
  expect_terminal_restored(*ended);
  EXPECT_EQ(run.folder.read("MEDIA.LIB"), "tv");
}

// Alt with a key the PC has no Alt word for is no key at all (not ESC and a character), and
// a Ctrl form of a grey key is a key like any other.
TEST(SympakTerminal, ModifiedKeysAreKeysAndNeverEscape) {
  AtConfirmation run;
  ASSERT_TRUE(run.start());
  run.session->send_key("M-.");
  run.session->send_key("C-Up");
  ASSERT_TRUE(run.session->wait_for("Library maintenance completed")) << run.session->capture();
  const auto ended = run.session->wait_for_exit();
  ASSERT_TRUE(ended.has_value());
  expect_terminal_restored(*ended);
  EXPECT_EQ(run.folder.read("MEDIA.LIB"), "tv");
}

TEST(SympakTerminal, CtrlCWhileWaitingRestoresTheTerminal) {
  AtConfirmation run;
  ASSERT_TRUE(run.start());
  run.session->send_key("C-c");
  const auto ended = run.session->wait_for_exit();
  ASSERT_TRUE(ended.has_value()) << run.session->capture();
  expect_terminal_restored(*ended, 128 + 2);  // interrupted, as a shell reports SIGINT
  EXPECT_FALSE(run.folder.read("MEDIA.LIB").has_value());
}

}  // namespace
