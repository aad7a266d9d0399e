// The terminal going away under TRAXIM, as a closed window or a hostile script makes it go: its
// tmux session killed while SIGHUP is ignored, or the other end of a pseudo-terminal closed where
// TRAXIM has no controlling terminal, so that no SIGHUP comes at all. TRAXIM ends at once as the
// hangup would, leaves its folder as it found it, and gives back a terminal that is still there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "start_folder.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::StartFolder;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// Time enough to end; a program spinning on a dead terminal never does.
constexpr auto kEndsWithin = 2s;

// Every name in the folder, hidden ones (a pending output) included.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

StartFolder& with_drawing(StartFolder& folder) {
  fs::copy_file(fs::path(SAMPLES_DIR) / "PLAN.DGX", folder.at("PLAN.DGX"));
  return folder;
}

// A process the test started is not left behind when an assertion gives up on it.
struct KilledIfLeft {
  pid_t pid = 0;
  ~KilledIfLeft() {
    if (pid > 0 && kill(pid, 0) == 0) kill(pid, SIGKILL);
  }
};

// --- The tmux session killed, SIGHUP ignored ------------------------------------------------------

struct KilledWhere {
  const char* name;
  std::function<void(const TmuxSession&)> reach;  // keys from the menu bar to where it is killed
};

void PrintTo(const KilledWhere& where, std::ostream* out) { *out << where.name; }

void wait_shown(const TmuxSession& session, const char* text) {
  ASSERT_TRUE(session.wait_for(text)) << session.capture();
}

// Up to the confirmation of the output's name, the last step before the output is created.
void reach_output_confirmation(const TmuxSession& session) {
  session.send_text("m6");
  wait_shown(session, "No Files Viewed");
  session.send_text("c1");
  wait_shown(session, "I N P U T    F I L E");
  for (int i = 0; i < 13; ++i) session.send_key("BSpace");
  session.send_text("plan.dgx");
  wait_shown(session, "  plan.dgx ");
  session.send_key("Enter");
  wait_shown(session, "Do you want to");
  session.send_text("y");
  wait_shown(session, "O U T P U T   F I L E");
  session.send_key("Enter");
  wait_shown(session, "Is this correct?");
}

const KilledWhere kKilledWhere[] = {
    {"AtTheMenuBar", [](const TmuxSession&) {}},
    {"AtTheOutputConfirmation", reach_output_confirmation},
};

class TmuxKilled : public testing::TestWithParam<KilledWhere> {};

// The wrapper shell ignores SIGHUP as TRAXIM does, so it outlives the pane and writes down how
// TRAXIM ended.
TEST_P(TmuxKilled, EndsAtOnceWithTheHangupsStatusAndLeavesTheFolderAsFound) {
  StartFolder folder;
  StartFolder elsewhere;
  with_drawing(folder);
  const std::string status_path = elsewhere.path + "/status";
  TmuxSession session({"/bin/sh", "-c", "trap '' HUP; \"$0\"; echo $? >\"$1\"", TRAXIM_PATH, status_path},
                      TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(session.started());
  wait_shown(session, "Modify Parameters");
  GetParam().reach(session);
  if (HasFatalFailure()) return;
  const KilledIfLeft traxim{session.program_pid()};
  ASSERT_GT(traxim.pid, 0);

  session.tmux({"kill-session", "-t", "e2e"});
  std::string status;
  for (auto deadline = std::chrono::steady_clock::now() + kEndsWithin;
       status.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    std::ifstream(status_path) >> status;
  }
  EXPECT_EQ(status, "129") << "TRAXIM went on after its terminal had gone";
  EXPECT_EQ(names_in(folder.path), std::set<std::string>{"PLAN.DGX"});
}

INSTANTIATE_TEST_SUITE_P(Hangup, TmuxKilled, testing::ValuesIn(kKilledWhere),
                         [](const testing::TestParamInfo<KilledWhere>& where) { return where.param.name; });

// --- Pseudo-terminals that are no controlling terminal ----------------------------------------------

struct Pty {
  explicit Pty(unsigned short rows = 25) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) master = slave = -1;
  }
  ~Pty() {
    close_master();
    if (slave >= 0) close(slave);
  }
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }
  int master = -1;
  int slave = -1;
};

// TRAXIM in a session of its own, so that it has no controlling terminal and no hangup signal
// can reach it, with its input and output on the descriptors given.
class DetachedTraxim {
 public:
  DetachedTraxim(int input, int output, const std::string& folder, bool ignore_hangup) {
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    closefrom(3);
    if (ignore_hangup) signal(SIGHUP, SIG_IGN);
    setenv("TERM", "xterm-256color", 1);
    setenv("TRAXIM_GRAPHICS", "symbols", 1);  // no one answers the graphics probe here
    unsetenv("TMUX");
    if (chdir(folder.c_str()) == 0) execl(TRAXIM_PATH, TRAXIM_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  ~DetachedTraxim() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

  // The wait status once it ended; none if it is still running at the timeout.
  std::optional<int> wait_end(std::chrono::milliseconds timeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

// What the program writes to the terminal behind `master`, until `text` shows or it ends.
std::string read_until(int master, std::string_view text, std::chrono::milliseconds timeout = 5s) {
  std::string bytes;
  for (auto deadline = std::chrono::steady_clock::now() + timeout;
       bytes.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
    pollfd entry{master, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    bytes.append(buffer, size_t(count));
  }
  return bytes;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

struct HangupCase {
  const char* name;
  bool ignore_hangup;
  unsigned short rows;
  const char* waiting;  // shown once it waits for a key
  std::string ended;    // as describe() says it
};

void PrintTo(const HangupCase& hangup, std::ostream* out) { *out << hangup.name; }

// A hangup no one ignores ends it by SIGHUP, as the signal would; one ignored, with its status.
const HangupCase kHangupCases[] = {
    {"HangupByDefault", false, 25, "Modify Parameters", "signal 1"},
    {"HangupIgnored", true, 25, "Modify Parameters", "status 129"},
    {"InTheWaitForALargerWindow", true, 24, "at least 80 x 25", "status 129"},
};

class MasterClosed : public testing::TestWithParam<HangupCase> {};

TEST_P(MasterClosed, EndsAtOnceAsTheHangupWould) {
  const HangupCase& hangup = GetParam();
  StartFolder folder;
  Pty terminal(hangup.rows);
  ASSERT_GE(terminal.master, 0);
  DetachedTraxim traxim(terminal.slave, terminal.slave, with_drawing(folder).path, hangup.ignore_hangup);
  ASSERT_TRUE(traxim.started());
  close(std::exchange(terminal.slave, -1));
  const std::string shown = read_until(terminal.master, hangup.waiting);
  ASSERT_NE(shown.find(hangup.waiting), std::string::npos) << shown;

  terminal.close_master();
  const auto ended = traxim.wait_end(kEndsWithin);
  ASSERT_TRUE(ended) << "TRAXIM went on after its terminal had gone";
  EXPECT_EQ(describe(*ended), hangup.ended);
  EXPECT_EQ(names_in(folder.path), std::set<std::string>{"PLAN.DGX"});
}

INSTANTIATE_TEST_SUITE_P(Hangup, MasterClosed, testing::ValuesIn(kHangupCases),
                         [](const testing::TestParamInfo<HangupCase>& hangup) { return hangup.param.name; });

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

// Keys from one terminal, the screen on another: the keys' terminal going ends the program, and
// the screen's terminal gets its normal screen, Alt mode and tty modes back.
TEST(KeysTerminalClosed, TheScreensTerminalIsGivenBackAsFound) {
  StartFolder folder;
  Pty keys;
  Pty screen;
  ASSERT_GE(keys.master, 0);
  ASSERT_GE(screen.master, 0);
  termios found{};
  ASSERT_EQ(tcgetattr(screen.slave, &found), 0);
  DetachedTraxim traxim(keys.slave, screen.slave, with_drawing(folder).path, false);
  ASSERT_TRUE(traxim.started());
  ASSERT_NE(read_until(screen.master, "Modify Parameters").find("Modify Parameters"), std::string::npos);

  keys.close_master();
  const std::string last = read_until(screen.master, "\033[?1036l", kEndsWithin);
  const auto ended = traxim.wait_end(kEndsWithin);
  ASSERT_TRUE(ended) << "TRAXIM went on after its keyboard's terminal had gone";
  EXPECT_EQ(describe(*ended), "signal 1");
  EXPECT_NE(last.find("\033[?1049l"), std::string::npos) << "still on the alternate screen";
  EXPECT_NE(last.find("\033[?1036l"), std::string::npos) << "xterm's Alt mode left on";
  termios after{};
  ASSERT_EQ(tcgetattr(screen.slave, &after), 0);
  EXPECT_TRUE(same_modes(after, found)) << "the screen's terminal left raw";
}

// A terminal open for writing only gives no key, only an error on every read.
TEST(KeysTerminalWriteOnly, IsRefusedAtTheStart) {
  StartFolder folder;
  Pty terminal;
  ASSERT_GE(terminal.master, 0);
  const int write_only = open(ttyname(terminal.slave), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(write_only, 0);
  DetachedTraxim traxim(write_only, terminal.slave, folder.path, false);
  close(write_only);
  ASSERT_TRUE(traxim.started());
  const std::string said = read_until(terminal.master, "open for reading", kEndsWithin);
  const auto ended = traxim.wait_end(kEndsWithin);
  ASSERT_TRUE(ended) << said;
  EXPECT_EQ(describe(*ended), "status 1");
  EXPECT_NE(said.find("traxim: standard input must be open for reading"), std::string::npos) << said;
}

}  // namespace
