// How exec (4Bh) and the return code (4Dh) tell the end of a child: an exit with its code,
// or an end by a signal as DOS's termination type 1 with the signal's number; and the
// signals a child starts with, and those the program keeps while it runs.
#include "pc/dos/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "dos_fixture.h"
#include "pc/dos/client.h"
#include "pc/host/fatal_signals.h"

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
