// TRAXIM in a real xterm under Xvfb, driven by xdotool's clicks alone: one conversion from the
// menu to "28 - Conversion successfully completed", the way out by clicks, and no report
// reaching the shell afterwards though the mouse is clicked there. Fails where Xvfb, xterm or
// xdotool are missing (skips in a build with TRAXIM_OPTIONAL_TOOLS=ON).
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "required_tools.h"
#include "start_folder.h"
#include "tmux_session.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  for (const auto give_up = Clock::now() + timeout; Clock::now() < give_up; std::this_thread::sleep_for(50ms))
    if (done()) return true;
  return done();
}

// A private X server (its display picked by the server) with one xterm of 80x25 cells of
// 9x19 pixels at the top left, which logs all it is sent; the pointer is put on cells and
// clicked with xdotool.
class XtermMouse {
 public:
  XtermMouse(const std::vector<std::string>& command, const std::string& folder, const fs::path& log) {
    environment_ = e2e::environment_without({"TMUX", "DISPLAY=", "LC_ALL=", "TRAXIM_MOUSE=", "NO_COLOR="});
    environment_.emplace_back("LC_ALL=C.UTF-8");
    // A display number of its own; one another server holds is skipped.
    for (int attempt = 0; attempt < 5 && !start_server(200 + (getpid() + attempt * 7919) % 30000); ++attempt)
      e2e::stop(std::exchange(server_, -1));
    if (server_ <= 0) return;
    std::vector<std::string> arguments = {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "11", "-geometry", "80x25+0+0",
                                          "-l",    "-lf", log.string(),       "-e"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    posix_spawn_file_actions_t in_folder;
    posix_spawn_file_actions_init(&in_folder);
    posix_spawn_file_actions_addchdir_np(&in_folder, folder.c_str());
    xterm_ = e2e::spawn(arguments, environment_, &in_folder);
    posix_spawn_file_actions_destroy(&in_folder);
    started_ = xterm_ > 0 && wait_until([&] {
                 return quietly({"xdotool", "search", "--onlyvisible", "--class", "xterm"}) == 0;
               });
  }
  ~XtermMouse() {
    e2e::stop(xterm_);
    e2e::stop(server_);
  }
  bool started() const { return started_; }

  // The left (1) or right (3) button on the middle of a cell, `times` clicks in quick
  // succession.
  void click(int row, int column, int button = 1, int times = 1) {
    const int x = kCellsLeft + column * kCellWidth + kCellWidth / 2;
    const int y = kCellsTop + row * kCellHeight + kCellHeight / 2;
    quietly({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(times),
             "--delay", "80", std::to_string(button)});
    std::this_thread::sleep_for(300ms);
  }

 private:
  static constexpr int kCellsLeft = 3, kCellsTop = 3, kCellWidth = 9, kCellHeight = 19;

  int quietly(const std::vector<std::string>& arguments) { return e2e::quietly(arguments, environment_); }

  bool start_server(int display) {
    if (!e2e::start_xvfb(display, "1024x768x24", environment_, server_)) return false;
    environment_.push_back("DISPLAY=:" + std::to_string(display));
    if (wait_until([&] { return quietly({"xdotool", "getmouselocation"}) == 0; })) return true;
    environment_.pop_back();
    return false;
  }

  std::vector<std::string> environment_;
  pid_t server_ = -1;
  pid_t xterm_ = -1;
  bool started_ = false;
};

TEST(TraximMouseInXterm, AConversionByClicksAloneAndNothingForTheShellAfter) {
  for (const char* tool : {"Xvfb", "xterm", "xdotool"}) REQUIRE_TOOL(e2e::in_path(tool), tool);
  e2e::StartFolder folder;
  const fs::path dir(folder.path);
  fs::copy_file(fs::path(SAMPLES_DIR) / "LETTERS.DGX", dir / "LETTERS.DGX");
  // After TRAXIM: its status, then what the terminal sends for 2 s of quiet, in hex.
  const std::string after =
      "\"$0\"; echo $? > status; stty -icanon -echo min 0 time 20; od -An -tx1 > left; "
      "touch done; sleep 60";
  const fs::path log = dir / "xterm.log";
  XtermMouse xterm({"/bin/sh", "-c", after, TRAXIM_PATH}, folder.path, log);
  ASSERT_TRUE(xterm.started()) << "no xterm on a display of its own";
  ASSERT_TRUE(wait_until([&] { return e2e::read_file(log).find("Modify Parameters") != std::string::npos; }));

  xterm.click(1, 5);        // Convert File
  xterm.click(4, 5);        // 1 - DIAGRIX to PCX
  xterm.click(8, 5, 1, 2);  // the entry's *.*: a double click is Enter
  xterm.click(6, 32);       // LETTERS.DGX, highlighted
  xterm.click(6, 32);       // and chosen: the viewer
  ASSERT_TRUE(wait_until([&] { return e2e::read_file(log).find("Press ESC to continue...") != std::string::npos; }));
  xterm.click(10, 40, 3);     // the right button: ESC
  xterm.click(13, 29);        // YES, to a PCX file
  xterm.click(10, 30, 1, 2);  // the proposed LETTERS.PCX: Enter
  xterm.click(12, 53);        // YES, this is correct
  ASSERT_TRUE(wait_until([&] {
    return e2e::read_file(log).find("28 - Conversion successfully completed") != std::string::npos;
  })) << "no conversion";
  const std::string expected = (dir / "expected.pcx").string();
  ASSERT_EQ(std::system((e2e::shell_quote(DGXCONV_PATH) + " to-pcx -o " + e2e::shell_quote(expected) + " " +
                         e2e::shell_quote((dir / "LETTERS.DGX").string()) + " >/dev/null")
                            .c_str()),
            0);
  EXPECT_EQ(e2e::read_file(dir / "LETTERS.PCX"), e2e::read_file(expected)) << "TRAXIM's file differs from dgxconv's";

  xterm.click(14, 30);  // the message's "Press any key"
  xterm.click(1, 75);   // Quit
  xterm.click(4, 76);   // Exit to DOS
  ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "status"); })) << "TRAXIM did not end";
  EXPECT_EQ(e2e::read_file(dir / "status"), "0\n");
  // The mouse in the shell's terminal now selects text: xterm reports nothing.
  xterm.click(12, 40);
  xterm.click(12, 40, 3);
  ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "done"); }, 15s));
  EXPECT_EQ(e2e::read_file(dir / "left"), "") << "the terminal still reported the mouse";
}

}  // namespace
