#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_base/key_words.h"
#include "pc/clock.h"
#include "pc/host/lines.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

// A presenter reading a pipe: checks see nothing, waits take the bytes (decoded as keys from
// a terminal are), the end is ESC.
TEST(LinesPresenter, PipedKeysAnswerOnlyWaitingReads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = "a\x1b[5~\x1b[1;5A\xc3\xa9";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fds[1]);
  std::FILE* sink = std::fopen("/dev/null", "w");
  LinesPresenter presenter(fds[0], sink);
  VirtualClock clock;
  MachineConfig config;
  Machine machine(config, presenter, clock);
  EXPECT_FALSE(presenter.read_key(machine, 10).has_value());
  EXPECT_EQ(presenter.read_key(machine, 100), keys::for_ascii('a'));
  EXPECT_EQ(presenter.read_key(machine, 100), keys::kPageUp);
  EXPECT_EQ(presenter.read_key(machine, 100), keys::word(0x8D, 0));  // Ctrl-Up
  EXPECT_EQ(presenter.read_key(machine, 100), 0x0082);               // é is 82h in code page 437
  EXPECT_EQ(presenter.read_key(machine, 100), keys::kEscape);
  EXPECT_EQ(presenter.read_key(machine, 100), keys::kEscape);
  close(fds[0]);
  std::fclose(sink);
}

// A terminal whose other side has gone: reading it fails, as it does after a hang-up.
int hung_up_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  close(master);
  return terminal;
}

// Input that cannot be read is its end: a wait answers ESC, as many times as it is asked, and
// a check sees nothing. Before, the read error was retried forever; the alarm ends a spin.
TEST(LinesPresenter, UnreadableInputReadsAsItsEnd) {
  alarm(10);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  struct Case {
    const char* name;
    int fd;
  };
  const Case cases[] = {
      {"a directory", open(".", O_RDONLY | O_DIRECTORY)},
      {"the write end of a pipe", pipe_ends[1]},
      {"a descriptor that is not open", 999},
      {"a terminal that has hung up", hung_up_terminal()},
  };
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (const Case& c : cases) {
    if (c.fd == -1) {
      ADD_FAILURE() << "cannot make " << c.name;
      continue;
    }
    LinesPresenter presenter(c.fd, sink);
    VirtualClock clock;
    MachineConfig config;
    Machine machine(config, presenter, clock);
    if (!presenter.input_is_terminal()) {
      EXPECT_FALSE(presenter.read_key(machine, 10).has_value()) << c.name;
    }
    for (int wait = 0; wait < 3; ++wait) EXPECT_EQ(presenter.read_key(machine, 100), keys::kEscape) << c.name;
  }
  for (const Case& c : cases) {
    if (c.fd != -1) close(c.fd);
  }
  close(pipe_ends[0]);
  std::fclose(sink);
  alarm(0);
}

TEST(LinesPresenter, TeletypeWritesUtf8AndModeSetClears) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    LinesPresenter presenter(0, out);
    VirtualClock clock;
    MachineConfig config;
    Machine machine(config, presenter, clock);
    for (uint8_t c : {uint8_t(0xDB), uint8_t('A'), uint8_t('\n'), uint8_t('\r'), uint8_t('\a'), uint8_t(0x01)})
      presenter.teletype(machine, c);
    presenter.video_mode_set(machine, 3);
  }
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "\xe2\x96\x88"
            "A\n\r\a\xe2\x98\xba\x1b[H\x1b[2J");
  std::free(text);
}

}  // namespace
}  // namespace pc::host
