// TRAXIM in a real xterm under Xvfb, driven by xdotool's clicks alone: one conversion from the
// menu to "28 - Conversion successfully completed", the way out by clicks, and no report
// reaching the shell afterwards though the mouse is clicked there. Fails where Xvfb, xterm or
// xdotool are missing (skips in a build with TRAXIM_OPTIONAL_TOOLS=ON).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "required_tools.h"
#include "start_folder.h"
#include "tmux_session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  wait_for(pid);
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (text.starts_with("TMUX") || text.starts_with("DISPLAY=") || text.starts_with("LC_ALL=") ||
          text.starts_with("TRAXIM_MOUSE=") || text.starts_with("NO_COLOR="))
        continue;
      environment_.emplace_back(text);
    }
    environment_.emplace_back("LC_ALL=C.UTF-8");
    // A display number of its own; one another server holds is skipped.
    for (int attempt = 0; attempt < 5 && !start_server(200 + (getpid() + attempt * 7919) % 30000); ++attempt)
      stop(std::exchange(server_, -1));
    if (server_ <= 0) return;
    std::vector<std::string> arguments = {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "11", "-geometry", "80x25+0+0",
                                          "-l",    "-lf", log.string(),       "-e"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    posix_spawn_file_actions_t in_folder;
    posix_spawn_file_actions_init(&in_folder);
    posix_spawn_file_actions_addchdir_np(&in_folder, folder.c_str());
    xterm_ = spawn(arguments, environment_, &in_folder);
    posix_spawn_file_actions_destroy(&in_folder);
    started_ = xterm_ > 0 && wait_until([&] {
                 return quietly({"xdotool", "search", "--onlyvisible", "--class", "xterm"}) == 0;
               });
  }
  ~XtermMouse() {
    stop(xterm_);
    stop(server_);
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

  int quietly(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(arguments, environment_, &quiet);
    posix_spawn_file_actions_destroy(&quiet);
    return pid > 0 ? wait_for(pid) : -1;
  }

  // With a display named, -displayfd only says when the server is ready.
  bool start_server(int display) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    server_ = spawn({"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(ends[1]), "-screen", "0",
                     "1024x768x24", "-nolisten", "tcp"},
                    environment_, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string line;
    pollfd entry{ends[0], POLLIN, 0};
    for (const auto give_up = Clock::now() + 10s;
         server_ > 0 && !line.ends_with('\n') && Clock::now() < give_up && poll(&entry, 1, 100) >= 0;) {
      if ((entry.revents & (POLLIN | POLLHUP)) == 0) continue;
      char part[16];
      const ssize_t count = read(ends[0], part, sizeof part);
      if (count <= 0) break;
      line.append(part, size_t(count));
    }
    close(ends[0]);
    if (!line.ends_with('\n')) return false;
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
  for (const char* tool : {"Xvfb", "xterm", "xdotool"}) REQUIRE_TOOL(in_path(tool), tool);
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
  ASSERT_TRUE(wait_until([&] { return file_text(log).find("Modify Parameters") != std::string::npos; }));

  xterm.click(1, 5);        // Convert File
  xterm.click(4, 5);        // 1 - DIAGRIX to PCX
  xterm.click(8, 5, 1, 2);  // the entry's *.*: a double click is Enter
  xterm.click(6, 32);       // LETTERS.DGX, highlighted
  xterm.click(6, 32);       // and chosen: the viewer
  ASSERT_TRUE(wait_until([&] { return file_text(log).find("Press ESC to continue...") != std::string::npos; }));
  xterm.click(10, 40, 3);     // the right button: ESC
  xterm.click(13, 29);        // YES, to a PCX file
  xterm.click(10, 30, 1, 2);  // the proposed LETTERS.PCX: Enter
  xterm.click(12, 53);        // YES, this is correct
  ASSERT_TRUE(wait_until([&] {
    return file_text(log).find("28 - Conversion successfully completed") != std::string::npos;
  })) << "no conversion";
  const std::string expected = (dir / "expected.pcx").string();
  ASSERT_EQ(std::system((e2e::shell_quote(DGXCONV_PATH) + " to-pcx -o " + e2e::shell_quote(expected) + " " +
                         e2e::shell_quote((dir / "LETTERS.DGX").string()) + " >/dev/null")
                            .c_str()),
            0);
  EXPECT_EQ(file_text(dir / "LETTERS.PCX"), file_text(expected)) << "TRAXIM's file differs from dgxconv's";

  xterm.click(14, 30);  // the message's "Press any key"
  xterm.click(1, 75);   // Quit
  xterm.click(4, 76);   // Exit to DOS
  ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "status"); })) << "TRAXIM did not end";
  EXPECT_EQ(file_text(dir / "status"), "0\n");
  // The mouse in the shell's terminal now selects text: xterm reports nothing.
  xterm.click(12, 40);
  xterm.click(12, 40, 3);
  ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "done"); }, 15s));
  EXPECT_EQ(file_text(dir / "left"), "") << "the terminal still reported the mouse";
}

}  // namespace
