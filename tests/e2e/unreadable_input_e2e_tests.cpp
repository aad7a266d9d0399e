// sympak and dosshell with a standard input that cannot be read (closed, a directory,
// open for writing only): input that gives nothing is its end, which answers ESC, and the
// program ends. A program that spins instead is killed at the harness's time limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Starts sympak or dosshell with a standard input that fails on reading, and judges the run by its
// end, its exit status, what it printed and the files it left. Each test makes a temporary folder,
// hands it to run() as the working directory and checks the Ended that comes back. run() lets
// give_input() set up the input and collects output until it ends or the time is up. The
// instantiation at the end repeats each test for the three inputs. Tests assert in_time first,
// because a killed program has no exit status to compare.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class Input { kClosed, kDirectory, kWriteOnly };

struct InputCase {
  const char* name;
  Input input;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

struct Ended {
  // Also false when the pipe or the program could not be set up at all.
  bool in_time = false;
  int status = -1;  // the exit status, -1 after a signal
  std::string output;
};

constexpr auto kTimeLimit = 10s;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "inXXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer. On failure
    // the path stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    if (!path.empty()) fs::remove_all(path);
  }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a program is started.
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream file(path / name, std::ios::binary);
    // A file that is not there reads as an empty string.
    return {std::istreambuf_iterator<char>(file), {}};
  }
  fs::path path;
};

// Only records what is to be done; the child carries it out, in the order added, before the
// program starts.
void give_input(posix_spawn_file_actions_t& actions, Input input, const fs::path& folder) {
  switch (input) {
    case Input::kClosed: posix_spawn_file_actions_addclose(&actions, STDIN_FILENO); return;
    case Input::kDirectory:
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
      return;
    case Input::kWriteOnly: posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_WRONLY, 0); return;
  }
}

// Runs the program in `folder` with that input, output and errors to one pipe, for no longer
// than the time limit.
Ended run(const std::vector<std::string>& command, Input input, const fs::path& folder) {
  Ended ended;
  int pipe_ends[2];
  // Close-on-exec keeps both original ends out of the program; it holds only the copies dup2 makes
  // as its output and errors.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return ended;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  give_input(actions, input, folder);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // No search through PATH: the first word must be the program's path. A failure comes back as the
  // return value.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a writing end, read() would never report the end of the output.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return ended;
  }
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  ended.in_time = true;
  for (;;) {
    // Worked out afresh in each pass, so the limit covers the whole run: after 9 seconds of steady
    // output, 1000 ms are left for the next wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{pipe_ends[0], POLLIN, 0};
    // The check for zero or less comes first, as poll takes a negative time as waiting without
    // limit. It also stops a program that never pauses in its output.
    if (left.count() <= 0 || poll(&entry, 1, int(left.count())) == 0) {
      ended.in_time = false;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
    if (count <= 0) break;
    ended.output.append(buffer, size_t(count));
  }
  close(pipe_ends[0]);
  int status = 0;
  // Needed after a kill as well, to collect the child.
  waitpid(pid, &status, 0);
  if (ended.in_time && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class UnreadableInput : public testing::TestWithParam<InputCase> {};

TEST_P(UnreadableInput, SympakHelpPagesEndAsAtEscape) {
  Folder folder;
  const Ended ended = run({SYMPAK_PATH}, GetParam().input, folder.path);
  ASSERT_TRUE(ended.in_time) << "still running after the time limit\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  EXPECT_TRUE(contains(ended.output, "Press any key to continue, ESC to quit.")) << ended.output;
  // This text stands for the second page: seeing it would mean that the failed read counted as any
  // key.
  EXPECT_FALSE(contains(ended.output, "PgUp for previous page")) << "went on to page 2\n" << ended.output;
}

TEST_P(UnreadableInput, SympakQuestionIsAnsweredAsByEscape) {
  Folder folder;
  // The input file exists, so a missing MEDIA.LIB is due to the answer and not to a lack of
  // something to pack.
  folder.write("TV.SYM", "tv");
  const Ended ended = run({SYMPAK_PATH, "MEDIA", "TV"}, GetParam().input, folder.path);
  ASSERT_TRUE(ended.in_time) << "still running after the time limit\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  EXPECT_TRUE(contains(ended.output, "Is this correct? Press any key to continue, ESC to quit.")) << ended.output;
  EXPECT_FALSE(fs::exists(folder.path / "MEDIA.LIB")) << ended.output;
}

// dosshell reads no keys: its copy goes on as with any input.
TEST_P(UnreadableInput, DosshellCopiesAsUsual) {
  Folder folder;
  folder.write("A.SYM", "AAAA");
  folder.write("B.SYM", "BBBB");
  const Ended ended = run({DOSSHELL_PATH, "/C", "COPY", "A.SYM/B+B.SYM", "C.SYM"}, GetParam().input, folder.path);
  ASSERT_TRUE(ended.in_time) << "still running after the time limit\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  // Exactly 8 bytes: the /B copy joins the files with no end-of-file mark added.
  EXPECT_EQ(folder.read("C.SYM"), "AAAABBBB");
}

// The name becomes the end of the test's name, as in
// Inputs/UnreadableInput.DosshellCopiesAsUsual/Closed, so GoogleTest wants it unique and free of
// blanks and punctuation.
std::string input_test_name(const testing::TestParamInfo<InputCase>& test) { return test.param.name; }

INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableInput,
                         testing::Values(InputCase{"Closed", Input::kClosed}, InputCase{"Directory", Input::kDirectory},
                                         InputCase{"WriteOnly", Input::kWriteOnly}),
                         input_test_name);

}  // namespace
