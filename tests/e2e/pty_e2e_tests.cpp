// The bytes the terminal presenter sends, read straight from a pseudo-terminal: what it
// switches on and off, and that it writes only what changed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;

// Runs key_echo as the child of a new pseudo-terminal and keeps the master end, so a test sees the
// presenter's raw bytes. The destructor kills and reaps a child that wait_exit has not already
// collected.
class PtyProgram {
 public:
  explicit PtyProgram(const char* term) {
    winsize size{};
    // 80 x 25 is the smallest window the presenter draws in; below that it shows its request for a
    // larger one.
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      // An inherited NO_COLOR would change the bytes under test.
      unsetenv("NO_COLOR");
      // No one here answers the graphics probe: skip it rather than wait it out.
      setenv("TRAXIM_GRAPHICS", "symbols", 1);
      execl(KEY_ECHO_PATH, KEY_ECHO_PATH, static_cast<char*>(nullptr));
      // Reached only when execl fails. The fork has succeeded by then, so started() is still true
      // and the failure shows as missing output. _exit keeps the child from running the test
      // runner's exit handlers.
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      // The guard matters: wait_exit leaves pid_ at -1, and kill with -1 would signal every
      // process the user may signal.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }

  // Everything the program writes until it has been quiet for `quiet`.
  std::string read_until_quiet(std::chrono::milliseconds quiet = 300ms) {
    std::string out;
    // Caps the whole read, since a program that never falls quiet would otherwise keep the loop
    // going.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    pollfd entry{master_, POLLIN, 0};
    while (std::chrono::steady_clock::now() < give_up && poll(&entry, 1, int(quiet.count())) > 0) {
      char buffer[4096];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      // On Linux, reading the master fails once the child has gone and its side is closed; that
      // ends the output like an end of file.
      if (count <= 0) break;
      out.append(buffer, size_t(count));
    }
    return out;
  }
  void type(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // Blocks without a time limit, so send the key that ends the program first. Returns -1 for a
  // death by signal.
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

bool contains(const std::string& bytes, std::string_view part) { return bytes.find(part) != std::string::npos; }

class PresenterBytes : public testing::TestWithParam<const char*> {};

TEST_P(PresenterBytes, SwitchesModesAndSendsOnlyChanges) {
  PtyProgram program(GetParam());
  ASSERT_TRUE(program.started());
  // Each read drains what came before, so the next one holds only the answer to the next key.
  const std::string first = program.read_until_quiet();
  EXPECT_TRUE(contains(first, "\033[?1036h")) << "Alt keys as ESC prefix in xterm";
  EXPECT_TRUE(contains(first, "\033[3 q")) << "the DOS underline cursor";
  EXPECT_TRUE(contains(first, "key echo"));

  EXPECT_EQ(program.read_until_quiet(600ms), "") << "an idle program sends nothing";

  program.type("a");
  const std::string one_key = program.read_until_quiet();
  EXPECT_TRUE(contains(one_key, "0001 1E61")) << one_key;
  // The echoed line is 11 bytes, \r\n included, which leaves room for cursor and colour sequences;
  // repainting 2000 cells would far exceed 120.
  EXPECT_LT(one_key.size(), 120u) << "one new line of text, not a repaint";

  program.type("B");
  EXPECT_TRUE(contains(program.read_until_quiet(), "\033[1 q")) << "the block cursor";

  program.type("Q");
  const std::string last = program.read_until_quiet();
  EXPECT_TRUE(contains(last, "\033[0 q")) << "cursor shape reset";
  EXPECT_TRUE(contains(last, "\033[?1036l")) << "xterm's Alt mode put back";
  EXPECT_TRUE(contains(last, "\033[?1049l")) << "the normal screen";
  EXPECT_EQ(program.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterBytes, testing::Values("xterm-256color", "screen-256color", "xterm"));

TEST(PresenterStart, RefusesWithoutATerminal) {
  // With all three streams redirected there is no terminal to present on, so key_echo gets no
  // presenter and returns 1.
  const std::string command = std::string(KEY_ECHO_PATH) + " </dev/null >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
