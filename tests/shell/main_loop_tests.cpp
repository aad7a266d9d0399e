/*
 * Drives the exit question, the loop around it, the screen clean-up and the credit box with
 * scripted keys on a simulated PC. NO makes the loop ask again and YES ends the process, so a test
 * gets out either by letting the script run dry, which throws ScriptExhausted, or by answering YES
 * in a child process. The fixture starts the shell and leaves the menu hook null; a test that
 * needs a menu step installs its own.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host_base/key_words.h"
#include "shell/exit.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "textui/screen.h"

namespace {

using shell::screen;
using shell_testing::ShellTest;
using shell_testing::shown_lines;
namespace keys = pc::keys;

class MainLoopTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shell::startup();
    textui::print_at(1, 1, textui::kWhite, textui::kBlue, "something on the screen");
    shell::run_main_menu = nullptr;
  }
};

TEST_F(MainLoopTest, NoRestoresTheScreenExactly) {
  const auto before = shell_testing::page_zero(pc.machine);
  pc.presenter.pause(2);
  pc.presenter.push_key(keys::for_ascii('n'));
  EXPECT_EQ(shell::exit_question(), 1);
  EXPECT_EQ(shell_testing::page_zero(pc.machine), before);
  ASSERT_EQ(shown_lines.size(), 25u);
  EXPECT_EQ(shown_lines[4].substr(49), "┌─────────────────────────────┐");
  // 24 bytes cover 22 columns: the bar takes 3 bytes in UTF-8, then come 21 ASCII characters.
  EXPECT_EQ(shown_lines[5].substr(49, 24), "│        Exit to DOS? ");
  EXPECT_NE(shown_lines[8].find("YES"), std::string::npos);
}

TEST_F(MainLoopTest, NoAsksAgain) {
  // Tab then Enter must mean NO as well: YES would end the process, whereas a third question
  // throws for want of a key.
  pc.presenter.push_keys({keys::for_ascii('n'), keys::kTab, keys::kEnter});
  EXPECT_THROW(shell::main_loop(), pc::host::ScriptExhausted);
  EXPECT_EQ(pc.presenter.keys_left(), 0u);
}

int menu_runs = 0;

TEST_F(MainLoopTest, TheMenuStepRunsBeforeEveryQuestion) {
  menu_runs = 0;
  shell::run_main_menu = [] { ++menu_runs; };
  pc.presenter.push_keys({keys::for_ascii('n'), keys::for_ascii('n')});
  EXPECT_THROW(shell::main_loop(), pc::host::ScriptExhausted);
  // Two answers use up the script; the third step runs before the question whose wait throws.
  EXPECT_EQ(menu_runs, 3);
  shell::run_main_menu = nullptr;
}

TEST_F(MainLoopTest, YesEndsTheProgramWithStatusZero) {
  EXPECT_EXIT(
      {
        pc.presenter.push_keys({keys::for_ascii('n'), keys::for_ascii('y')});
        shell::main_loop();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MainLoopTest, LeavingClearsTheScreenShowsTheCursorAndGivesTheDisplayBack) {
  const int blocks = textui::ui_blocks_in_use();
  shell::leave_screen();
  EXPECT_EQ(pc.presenter.displays_released(), 1);
  EXPECT_EQ(screen.settings_window, nullptr);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.line(row), std::string(80, ' ')) << row;
  EXPECT_TRUE(pc.cursor().visible);
  EXPECT_EQ(pc.cursor().row, 0);
  EXPECT_EQ(pc.cursor().column, 0);
  EXPECT_EQ(textui::ui_blocks_in_use(), blocks - 2);  // the panel's record and its cells
}

TEST(CreditBox, FiveLinesOf61Columns) {
  const auto lines = shell::credit_box_lines();
  ASSERT_EQ(lines.size(), 5u);
  // std::string(n, c) repeats a single byte, so a 3-byte box character has to be appended piece by
  // piece.
  auto bar = [](const char* piece) {
    std::string run;
    for (int i = 0; i < 59; ++i) run += piece;
    return run;
  };
  EXPECT_EQ(lines[0], "┌" + bar("─") + "┐");
  EXPECT_EQ(lines[1], "│" + std::string(26, ' ') + "TRAXIM" + std::string(27, ' ') + "│");
  EXPECT_EQ(lines[4], "└" + bar("─") + "┘");
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(lines[i].rfind("│", 0), 0u) << i;
    EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "│") << i;
    EXPECT_EQ(lines[i].size(), 59u + 2 * 3) << i;  // 59 ASCII cells between two 3-byte bars
  }
}

}  // namespace
