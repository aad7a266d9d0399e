// How exec (4Bh) and the return code (4Dh) tell the end of a child: an exit with its code,
// or an end by a signal as DOS's termination type 1 with the signal's number; and the
// signals a child starts with, and those the program keeps while it runs.
#include "pc/dos/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <sstream>

#include "dos_fixture.h"
#include "host_base/fatal_signals.h"
#include "pc/dos/client.h"

namespace {

using namespace dos_testing;

class DosProcess : public DosTest {
 protected:
  pc::dos::Client client() {
    return pc::dos::Client(machine(), {{pc::memory_map::kDataSegment, 0x4000}, pc::dos::Client::kMinimumAreaBytes});
  }
  // A program of the host in the start folder: a shell script.
  void script(const std::string& name, const std::string& body) {
    write_host_file(folder.path() / name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(folder.path() / name, fs::perms::owner_all);
  }
};

TEST_F(DosProcess, TheReturnCodeTellsAnExitFromAnEndBySignal) {
  if (!fs::exists("/bin/sh")) GTEST_SKIP() << "no shell to write the children in";
  const struct {
    std::string body;
    uint16_t return_code;
  } cases[] = {
      {"exit 0", 0x0000},
      {"exit 3", 0x0003},
      {"exit 143", 0x008F},  // an exit with the code a shell gives a child ended by signal 15
      {"kill -TERM $$", uint16_t(pc::dos::kEndedBySignal << 8 | SIGTERM)},
      {"kill -KILL $$", uint16_t(pc::dos::kEndedBySignal << 8 | SIGKILL)},
  };
  for (const auto& c : cases) {
    script("child", c.body);
    pc::dos::Client dos = client();
    ASSERT_EQ(dos.exec("CHILD", ""), 0) << c.body;
    EXPECT_EQ(dos.child_return_code(), c.return_code) << c.body;
    EXPECT_EQ(dos.child_return_code(), 0) << "handed out once";
  }
}

// The signal masks of a process as /proc gives them: pending, blocked, ignored, caught.
struct SignalMasks {
  uint64_t pending = 0, blocked = 0, ignored = 0, caught = 0;
};

SignalMasks masks_in(const std::string& status) {
  SignalMasks masks;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    const auto value = [&] { return std::stoull(line.substr(line.find(':') + 1), nullptr, 16); };
    if (line.rfind("SigPnd:", 0) == 0) masks.pending = value();
    if (line.rfind("SigBlk:", 0) == 0) masks.blocked = value();
    if (line.rfind("SigIgn:", 0) == 0) masks.ignored = value();
    if (line.rfind("SigCgt:", 0) == 0) masks.caught = value();
  }
  return masks;
}

uint64_t bit(int number) { return uint64_t(1) << (number - 1); }

extern "C" void note_nothing(int) {}

// The child starts as it would without us, whatever the program does with a signal while it
// runs: the program's own mask, what the program ignores still ignored, and the actions it
// catches back to their defaults.
TEST_F(DosProcess, TheChildStartsWithTheProgramsMaskAndIgnoredSignals) {
  // cp copies its own status: no shell between, which would set some actions of its own.
  const fs::path copy = fs::exists("/bin/cp") ? "/bin/cp" : "/usr/bin/cp";
  if (!fs::exists(copy)) GTEST_SKIP() << "no cp to run as the child";
  fs::create_symlink(copy, folder.path() / "cp");
  enum class Set { kIgnored, kCaught, kBlocked };
  const struct {
    const char* what;
    int number;
    Set set;
  } cases[] = {
      {"SIGTERM caught", SIGTERM, Set::kCaught},   {"SIGUSR2 ignored", SIGUSR2, Set::kIgnored},
      {"SIGINT caught", SIGINT, Set::kCaught},     {"SIGQUIT ignored", SIGQUIT, Set::kIgnored},
      {"SIGHUP blocked", SIGHUP, Set::kBlocked},   {"SIGCHLD ignored", SIGCHLD, Set::kIgnored},
      {"SIGRTMIN caught", SIGRTMIN, Set::kCaught},
  };
  const fs::path report = folder.path() / "status";
  for (const auto& c : cases) {
    struct sigaction action {
    }, found{};
    action.sa_handler = c.set == Set::kIgnored ? SIG_IGN : note_nothing;
    sigset_t only, mask;
    sigemptyset(&only);
    sigaddset(&only, c.number);
    if (c.set == Set::kBlocked) {
      sigprocmask(SIG_BLOCK, &only, &mask);
    } else {
      sigaction(c.number, &action, &found);
    }
    const SignalMasks program = masks_in(read_host_file("/proc/self/status"));
    pc::dos::Client dos = client();
    const uint16_t error = dos.exec("CP", "/proc/self/status " + report.string());
    const uint16_t return_code = dos.child_return_code();
    if (c.set == Set::kBlocked) {
      sigprocmask(SIG_SETMASK, &mask, nullptr);
    } else {
      sigaction(c.number, &found, nullptr);
    }
    ASSERT_EQ(error, 0) << c.what;
    EXPECT_EQ(return_code, 0) << c.what;
    const SignalMasks child = masks_in(read_host_file(report));
    EXPECT_EQ(child.blocked, program.blocked) << c.what;
    EXPECT_EQ(child.ignored, program.ignored) << c.what;
    EXPECT_EQ(child.caught, 0u) << c.what;
    EXPECT_EQ(child.pending, 0u) << c.what;
    EXPECT_EQ((child.ignored & bit(c.number)) != 0, c.set == Set::kIgnored) << c.what;
    EXPECT_EQ((child.blocked & bit(c.number)) != 0, c.set == Set::kBlocked) << c.what;
  }
}

// A signal the program ignores is not passed on, nor is Ctrl-C, the child's alone: neither
// ends the program once the child has.
TEST_F(DosProcess, AnIgnoredSignalOrCtrlCWhileTheChildRunsLeavesTheProgramRunning) {
  if (!fs::exists("/bin/sh")) GTEST_SKIP() << "no shell to write the children in";
  struct sigaction ignore {
  }, found{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &found);
  for (const char* sent : {"USR1", "INT"}) {
    script("child", std::string("kill -") + sent + " $PPID; kill -" + sent + " $PPID; exit 4");
    pc::dos::Client dos = client();
    EXPECT_EQ(dos.exec("CHILD", ""), 0) << sent;
    EXPECT_EQ(dos.child_return_code(), 4) << sent;
  }
  sigaction(SIGUSR1, &found, nullptr);
}

// A program started with SIGCHLD ignored would have its children reaped by the host before it
// learns how they ended: a child that failed would look like one that succeeded.
TEST_F(DosProcess, TheReturnCodeComesBackWhereSigchldIsIgnored) {
  if (!fs::exists("/bin/sh")) GTEST_SKIP() << "no shell to write the children in";
  struct sigaction ignore {
  }, found{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &found);
  const struct {
    std::string body;
    uint16_t return_code;
  } cases[] = {
      {"exit 3", 0x0003},
      {"kill -TERM $$", uint16_t(pc::dos::kEndedBySignal << 8 | SIGTERM)},
  };
  for (const auto& c : cases) {
    script("child", c.body);
    pc::dos::Client dos = client();
    EXPECT_EQ(dos.exec("CHILD", ""), 0) << c.body;
    EXPECT_EQ(dos.child_return_code(), c.return_code) << c.body;
  }
  struct sigaction after {};
  sigaction(SIGCHLD, &found, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN) << "SIGCHLD is left ignored, as found";
}

// A handler of the program never runs in a child forked from it: until that child becomes
// another program, a signal acts on it as the default does, as it will after exec.
TEST(FatalSignalCatcher, AHandlerRunsOnlyInTheProcessThatInstalledIt) {
  static volatile std::sig_atomic_t handled = 0;
  pc::host::FatalSignalCatcher catcher;
  catcher.install([](int) { handled = 1; });
  const pid_t pid = fork();
  if (pid == 0) {
    raise(SIGUSR1);
    _exit(handled ? 1 : 2);  // not reached while the default ends the child
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  raise(SIGUSR1);
  catcher.remove();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << "status " << status;
  EXPECT_EQ(handled, 1) << "the handler, in the program itself";
}

}  // namespace
