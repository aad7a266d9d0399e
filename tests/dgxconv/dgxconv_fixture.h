// dgxconv run as users run it, from a shell in a folder of the test's own.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unprivileged.h"

namespace dgxconv_testing {

namespace fs = std::filesystem;

struct ProgramRun {
  int status;          // the exit status; -1 when a signal ended the script
  std::string errors;  // what the script wrote to standard output and standard error
  bool killed = false;
};

// The child could not become a user the permissions bind.
constexpr int kCannotBecomeUnprivileged = 125;

// UBSan's run-time checks a virtual call through a pipe of its own: with no descriptor free it
// reports the call as bad.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

class DgxconvTest : public ::testing::Test {
 protected:
  DgxconvTest() {
    folder_ = fs::temp_directory_path() /
              ("dgxconv-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~DgxconvTest() override { fs::remove_all(folder_); }

  // Runs a shell script in the test folder, with $DGXCONV naming the program; unprivileged,
  // as a user whom the permissions bind (testing_support::become_unprivileged).
  ProgramRun shell(const std::string& script, bool unprivileged = false) {
    const std::string program = unprivileged ? testing_support::unprivileged_program(DGXCONV_PATH) : DGXCONV_PATH;
    std::string command = "cd '" + folder_.string() + "' && DGXCONV='" + program + "' && export DGXCONV && " + script;
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {-1, "pipe failed", false};
    pid_t child = ::fork();
    if (child == 0) {
      if (unprivileged && !testing_support::become_unprivileged()) ::_exit(kCannotBecomeUnprivileged);
      ::dup2(pipe_ends[1], 1);
      ::dup2(pipe_ends[1], 2);
      // Nothing the test runner left open: the scripts count on the descriptors they open.
      ::close_range(3, ~0u, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    ProgramRun result{0, "", false};
    char buffer[512];
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      result.errors.append(buffer, size_t(count));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || result.status == 128 + SIGKILL;
    return result;
  }
  // Runs dgxconv with the given arguments (already quoted where needed); errors are its
  // standard error.
  ProgramRun run(const std::string& arguments, const std::string& environment = "") {
    return shell(environment + " \"$DGXCONV\" " + arguments + " 2>&1 >/dev/null");
  }
  static std::string fixture(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }
  static std::string sample(const std::string& name) { return std::string(SAMPLES_DIR) + "/" + name; }
  static std::string read_sample(const std::string& name) {
    std::ifstream in(sample(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every file and link below the folder, by its path in it.
  std::vector<std::string> all_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (!entry.is_directory() || entry.is_symlink())
        names.push_back(entry.path().lexically_relative(folder_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void empty_folder() {
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
  }
  // dgxconv's output for an input, made aside and removed again.
  std::string converted(const std::string& command, const std::string& input) {
    EXPECT_EQ(run(command + " -o converted.out '" + input + "'").status, 0) << input;
    std::string bytes = read("converted.out");
    fs::remove(folder_ / "converted.out");
    return bytes;
  }

  fs::path folder_;
};

}  // namespace dgxconv_testing
