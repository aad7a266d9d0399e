// TRAXIM under the mouse in tmux, the terminal's reports sent as its input: a conversion by
// clicks alone (menus, the browse list, the viewer, the questions), reporting on while it runs
// and off after every way out with no report left for the shell; TRAXIM_MOUSE=0, SYMPAK, and
// reports never read as keys under each TERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::StartFolder;
using e2e::TmuxOptions;
using e2e::TmuxSession;

constexpr int kLeft = 0;
constexpr int kRight = 2;  // the terminal's numbers: left 0, middle 1, right 2
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

std::string report(int button, int row, int column, bool press) {
  return "\033[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1) +
         (press ? "M" : "m");
}

// A click as a terminal reports it, press and release in one write; rows and columns from 0.
void click(const TmuxSession& session, int row, int column, int button = kLeft) {
  session.send_text(report(button, row, column, true) + report(button, row, column, false));
  std::this_thread::sleep_for(200ms);
}

void double_click(const TmuxSession& session, int row, int column) {
  const std::string once = report(kLeft, row, column, true) + report(kLeft, row, column, false);
  session.send_text(once + once);
  std::this_thread::sleep_for(200ms);
}

void turn_wheel(const TmuxSession& session, int row, int column, int button, int notches = 1) {
  std::string turns;
  for (int i = 0; i < notches; ++i) turns += report(button, row, column, true);
  session.send_text(turns);
  std::this_thread::sleep_for(200ms);
}

bool reporting(const TmuxSession& session) {
  return session.pane_format("#{mouse_any_flag}") == "1" && session.pane_format("#{mouse_sgr_flag}") == "1";
}

bool reporting_off(const TmuxSession& session) {
  return session.pane_format("#{mouse_any_flag}") == "0" && session.pane_format("#{mouse_sgr_flag}") == "0";
}

// The program, then what its terminal still held for the shell, read for 0.3 s in hex.
std::vector<std::string> with_leftovers_read(const std::string& program) {
  return {"/bin/sh", "-c",
          "\"$0\"; s=$?; saved=$(stty -g); stty -icanon min 0 time 3; left=$(od -An -tx1 | tr -d ' \\n'); "
          "stty \"$saved\"; echo \"[left $left]\"; exit $s",
          program};
}

void expect_reporting_off_and_nothing_left(const TmuxSession& session, const std::optional<e2e::ProgramExit>& ended,
                                           int status) {
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, status);
  EXPECT_TRUE(reporting_off(session)) << "mouse reporting left on";
  EXPECT_NE(ended->terminal_modes.find(" icanon "), std::string::npos) << ended->terminal_modes;
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
  EXPECT_TRUE(session.wait_for("[left ]")) << "a report reached the shell\n" << session.capture();
}

std::string line(const TmuxSession& session, int row) {
  const auto lines = session.lines();
  return row < int(lines.size()) ? lines[size_t(row)] : std::string();
}

bool screen_changes_from(const TmuxSession& session, const std::string& before) {
  for (auto give_up = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < give_up;
       std::this_thread::sleep_for(20ms))
    if (session.capture() != before) return true;
  return false;
}

// Twenty copies of the full page, A00.DGX to A19.DGX: a browse list of 16 rows that scrolls,
// and a page taller and wider than the viewer's window.
void add_drawings(const StartFolder& folder) {
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::string("A") + char('0' + i / 10) + char('0' + i % 10) + ".DGX";
    fs::copy_file(fs::path(SAMPLES_DIR) / "FULLPAGE.DGX", folder.at(name));
  }
}

// The screen's places: the bar's items on row 1 (Convert File from column 2, Directory from
// 26, Quit from 74), their pull-downs' entries from row 4, the entry field on row 8 from
// column 3, the browse list's rows from 6 at column 29, the questions' YES at (13, 29) and
// NO at (13, 48) in the preview's box, YES at (12, 53) in the confirmation's.
TEST(TraximMouse, AConversionByClicksAlone) {
  StartFolder folder;
  add_drawings(folder);
  TmuxSession session(with_leftovers_read(TRAXIM_PATH), TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Modify Parameters"));
  ASSERT_TRUE(reporting(session));

  // Directory, 2 - Change Directory, and back by the right button.
  click(session, 1, 28);
  ASSERT_TRUE(session.wait_for("│2 - Change Directory│")) << session.capture();
  click(session, 5, 30);
  ASSERT_TRUE(session.wait_for("Enter new directory:")) << session.capture();
  click(session, 12, 40, kRight);
  ASSERT_TRUE(session.wait_for("Change Drive, Change Directory")) << session.capture();
  EXPECT_EQ(session.capture().find("Enter new directory:"), std::string::npos);

  // Convert File, 1 - DIAGRIX to PCX; a double click in the field is Enter: the list of *.*.
  click(session, 1, 5);
  ASSERT_TRUE(session.wait_for("│1 - DIAGRIX to PCX│")) << session.capture();
  click(session, 4, 5);
  ASSERT_TRUE(session.wait_for("Enter DIAGRIX file name:")) << session.capture();
  double_click(session, 8, 5);
  ASSERT_TRUE(session.wait_for("│A15.DGX")) << session.capture();

  // Six notches down are eighteen rows: the list has scrolled by three; a click on the
  // highlighted row chooses it, and the viewer shows it.
  turn_wheel(session, 10, 30, kWheelDown, 6);
  ASSERT_TRUE(session.wait_for("│A18.DGX")) << session.capture();
  EXPECT_NE(line(session, 6).find("│A03.DGX"), std::string::npos) << session.capture();
  click(session, 21, 30);
  ASSERT_TRUE(session.wait_for("Press ESC to continue...")) << session.capture();
  EXPECT_NE(session.capture().find("A18.DGX"), std::string::npos);

  // The wheel scrolls the image as Down and Up do, the right button is ESC.
  const std::string top = session.capture();
  turn_wheel(session, 10, 40, kWheelDown);
  EXPECT_TRUE(screen_changes_from(session, top)) << "the wheel moved nothing";
  turn_wheel(session, 10, 40, kWheelUp);
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       session.capture() != top && std::chrono::steady_clock::now() < give_up;)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(session.capture(), top) << "back at the top";
  click(session, 10, 40, kRight);
  ASSERT_TRUE(session.wait_for("to a PCX file?")) << session.capture();

  // NO: the entry again; another file, highlighted by one click and chosen by the next, and
  // YES.
  click(session, 13, 48);
  ASSERT_TRUE(session.wait_for("Enter DIAGRIX file name:")) << session.capture();
  double_click(session, 8, 5);
  ASSERT_TRUE(session.wait_for("│A15.DGX")) << session.capture();
  click(session, 8, 30);
  std::this_thread::sleep_for(500ms);
  click(session, 8, 30);
  ASSERT_TRUE(session.wait_for("Press ESC to continue...")) << session.capture();
  EXPECT_NE(session.capture().find("A02.DGX"), std::string::npos);
  click(session, 10, 40, kRight);
  ASSERT_TRUE(session.wait_for("to a PCX file?")) << session.capture();
  click(session, 13, 29);
  ASSERT_TRUE(session.wait_for("Enter PCX file name:")) << session.capture();
  ASSERT_TRUE(session.wait_for("A02.PCX")) << session.capture();
  double_click(session, 10, 28);
  ASSERT_TRUE(session.wait_for("Is this correct?")) << session.capture();
  click(session, 12, 53);
  ASSERT_TRUE(session.wait_for("28 - Conversion successfully completed")) << session.capture();
  click(session, 3, 3);
  ASSERT_TRUE(session.wait_for("Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  std::ifstream written(fs::path(folder.path) / "A02.PCX", std::ios::binary);
  EXPECT_EQ(written.get(), 10) << "no PCX file written";

  // Quit, Exit to DOS; the release of that click never reaches the shell.
  click(session, 1, 75);
  ASSERT_TRUE(session.wait_for("│Exit to DOS│")) << session.capture();
  click(session, 4, 76);
  expect_reporting_off_and_nothing_left(session, session.wait_for_exit(), 0);
}

// The exit question's buttons, in its box at (4, 49): NO at (8, 73) stays, YES at (8, 55)
// leaves.
TEST(TraximMouse, TheExitQuestionIsAnsweredByClicks) {
  StartFolder folder;
  TmuxSession session(with_leftovers_read(TRAXIM_PATH), TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Modify Parameters"));
  click(session, 12, 40, kRight);
  ASSERT_TRUE(session.wait_for("Exit to DOS?")) << session.capture();
  click(session, 8, 73);
  ASSERT_TRUE(session.wait_for("Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  EXPECT_EQ(session.capture().find("Exit to DOS?"), std::string::npos);
  click(session, 12, 40, kRight);
  ASSERT_TRUE(session.wait_for("Exit to DOS?")) << session.capture();
  click(session, 8, 55);
  expect_reporting_off_and_nothing_left(session, session.wait_for_exit(), 0);
}

// Signals end TRAXIM with the reporting off; a stop turns it off until the program goes on.
TEST(TraximMouse, EverySignalWayOutTurnsReportingOff) {
  for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(number);
    StartFolder folder;
    TmuxSession session(with_leftovers_read(TRAXIM_PATH), TmuxOptions{.working_directory = folder.path});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("Modify Parameters"));
    ASSERT_TRUE(reporting(session));
    const pid_t pid = session.program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, number), 0);
    expect_reporting_off_and_nothing_left(session, session.wait_for_exit(), 128 + number);
  }
}

// bash with job control, as an interactive shell runs it, so that SIGTSTP stops it.
TEST(TraximMouse, AStopTurnsReportingOffUntilTheProgramGoesOn) {
  StartFolder folder;
  TmuxSession session({"bash", "-c", "set -m; \"$0\"; echo \"[stopped $?]\"; read -r _; fg", TRAXIM_PATH},
                      TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Modify Parameters"));
  ASSERT_TRUE(reporting(session));
  const pid_t pid = session.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(session.wait_for("[stopped 148]")) << session.capture();
  EXPECT_TRUE(reporting_off(session));
  session.send_key("Enter");
  ASSERT_TRUE(session.wait_for("Modify Parameters")) << session.capture();
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       !reporting(session) && std::chrono::steady_clock::now() < give_up;)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(reporting(session)) << "reporting not back after fg";
  click(session, 1, 28);
  EXPECT_TRUE(session.wait_for("│2 - Change Directory│")) << session.capture();
  // Later than a double click's second, which would belong to the bar that opened it.
  std::this_thread::sleep_for(500ms);
  click(session, 1, 28);
  const auto ended = e2e::quit_traxim(session);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_TRUE(reporting_off(session));
}

// TRAXIM_MOUSE=0 leaves the mouse to the terminal; SYMPAK never asks for it.
TEST(TraximMouse, ReportingIsNotAskedForWhereTheMouseIsLeftToTheTerminal) {
  StartFolder folder;
  TmuxSession traxim({TRAXIM_PATH}, TmuxOptions{.environment = {"TRAXIM_MOUSE=0"}, .working_directory = folder.path});
  ASSERT_TRUE(traxim.started());
  ASSERT_TRUE(traxim.wait_for("Modify Parameters"));
  EXPECT_TRUE(reporting_off(traxim));
  EXPECT_TRUE(e2e::quit_traxim(traxim));

  TmuxSession sympak({SYMPAK_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(sympak.started());
  ASSERT_TRUE(sympak.wait_for("Press any key")) << sympak.capture();
  EXPECT_TRUE(reporting_off(sympak));
}

// Under each TERM, whatever curses knows of the mouse: reports give no key, keys after them
// come whole.
TEST(TraximMouse, ReportsAreNeverReadAsKeys) {
  for (const char* term : {"tmux-256color", "screen-256color", "xterm-256color"}) {
    SCOPED_TRACE(term);
    TmuxSession session({KEY_ECHO_PATH}, TmuxOptions{.term = term});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("ready"));
    // A report cut short by the next key, and one with a field missing, are dropped too.
    session.send_text(report(kLeft, 1, 9, true) + report(kLeft, 1, 9, false) + "\033[M *\"" + "\033[<0;10;2" +
                      "\033[Aa");
    session.send_text(report(kWheelDown, 300, 400, true) + "\033[<0;;2Mb");
    ASSERT_TRUE(session.wait_for("0003 3062")) << session.capture();
    EXPECT_NE(session.capture().find("0001 4800"), std::string::npos) << session.capture();
    EXPECT_NE(session.capture().find("0002 1E61"), std::string::npos) << session.capture();
    EXPECT_EQ(session.capture().find("0004"), std::string::npos) << session.capture();
    session.send_text("Q");
    EXPECT_TRUE(session.wait_for_exit());
  }
}

}  // namespace
