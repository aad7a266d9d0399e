/*
 * Runs permission checks as nobody when the tests run as root, and as the current user otherwise.
 * run_unprivileged forks, because a process that has given up root cannot take it back. The child
 * changes its user and swaps the test framework's printer for a Forwarder, which writes each
 * failure to a pipe as three zero-terminated fields; the parent parses them and reports them as
 * its own. hand_to_unprivileged has its effect only while the process is still root, so it comes
 * before the check that needs the folder.
 */
#include "unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

struct Account {
  uid_t uid;
  gid_t gid;
};

// Debian's nobody and nogroup; the numbers where the account is missing.
Account nobody() {
  const passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? Account{entry->pw_uid, entry->pw_gid} : Account{65534, 65534};
}

bool is_root() { return ::geteuid() == 0; }

// A failure found in the child, as the parent reports it: where, and the message.
struct Failure {
  std::string file;
  int line = 0;
  std::string message;
};

// The zero byte marks the end of a field, so the field itself must not contain one.
void put_field(std::string& record, const std::string& field) {
  record += field;
  record += '\0';
}

void send(int fd, const Failure& failure) {
  std::string record;
  put_field(record, failure.file);
  put_field(record, std::to_string(failure.line));
  put_field(record, failure.message);
  // A write to the pipe may take only part of a long record, so the rest is offered again. On an
  // error other than an interruption the record is given up.
  for (size_t sent = 0; sent < record.size();) {
    const ssize_t count = ::write(fd, record.data() + sent, record.size() - sent);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    sent += size_t(count);
  }
}

std::vector<Failure> parse(const std::string& bytes) {
  std::vector<std::string> fields;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) break;
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Failure> failures;
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    failures.push_back({fields[i], std::atoi(fields[i + 1].c_str()), fields[i + 2]});
  }
  return failures;
}

// In the child: every failure and skip of the check goes to the parent, which alone reports.
class Forwarder : public testing::EmptyTestEventListener {
 public:
  explicit Forwarder(int fd) : fd_(fd) {}
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.passed()) return;
    // The skipped state would be lost with the child, so a skip travels as a failure with this
    // prefix.
    const std::string kind = result.skipped() ? "skipped, which an unprivileged check may not: " : "";
    send(fd_, {result.file_name() != nullptr ? result.file_name() : "", result.line_number(), kind + result.message()});
  }

 private:
  int fd_;
};

[[noreturn]] void run_check(int fd, const std::function<void()>& check) {
  if (!become_unprivileged()) {
    send(fd, {__FILE__, __LINE__, std::string("cannot become an unprivileged user: ") + std::strerror(errno)});
    ::_exit(1);
  }
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  // Release gives up the framework's ownership, so the printer is deleted here; left in place, it
  // would print in the child what the parent reports again. Append hands the Forwarder over to the
  // framework.
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new Forwarder(fd));
  try {
    check();
  } catch (const std::exception& thrown) {
    send(fd, {__FILE__, __LINE__, std::string("the check threw: ") + thrown.what()});
  } catch (...) {
    send(fd, {__FILE__, __LINE__, "the check threw"});
  }
  // _exit does not flush stdio, hence this call. It also runs no static destructors, which matters
  // for Copies below: its folder belongs to the parent and must outlive the child.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

void hand_to_unprivileged(const fs::path& folder) {
  if (!is_root()) return;
  const Account user = nobody();
  // lchown changes a symbolic link itself, so a link that leads out of the folder does not give
  // away its target.
  ASSERT_EQ(::lchown(folder.c_str(), user.uid, user.gid), 0) << folder << ": " << std::strerror(errno);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path() << ": " << std::strerror(errno);
  }
}

bool become_unprivileged() {
  if (!is_root()) return true;
  const Account user = nobody();
  // Leaving uid 0 in all three clears the capabilities; the groups go first, while allowed.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
         ::setresuid(user.uid, user.uid, user.uid) == 0;
}

void run_unprivileged(const std::function<void()>& check) {
  int pipe_ends[2];
  // With O_CLOEXEC a program that the check executes does not keep the writing end open, which
  // would hold up the parent's read.
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0) << std::strerror(errno);
  // What is buffered would otherwise be written twice, once by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ::close(pipe_ends[0]);
    run_check(pipe_ends[1], check);
  }
  ::close(pipe_ends[1]);
  std::string bytes;
  char buffer[4096];
  // The pipe is read to its end before waitpid: a child with more to report than the pipe holds
  // would otherwise block in its write while the parent waited for it.
  for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    bytes.append(buffer, size_t(count));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  for (const Failure& failure : parse(bytes)) ADD_FAILURE_AT(failure.file.c_str(), failure.line) << failure.message;
  if (WIFSIGNALED(status)) ADD_FAILURE() << "the unprivileged check died of signal " << WTERMSIG(status);
  // A refused change of user sends a record and exits with 1; as bytes is then not empty, it is
  // not reported a second time.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && bytes.empty()) {
    ADD_FAILURE() << "the unprivileged check exited with " << WEXITSTATUS(status);
  }
}

std::string unprivileged_program(const std::string& program) {
  if (!is_root()) return program;
  // One copy a run, removed when the tests end.
  static const struct Copies {
    Copies() {
      // mkdtemp fills in the X's in place and creates a folder only its owner can enter, so the
      // chmod is needed to let nobody in. If either call fails, folder stays empty and the
      // function reports it.
      std::string pattern = (fs::temp_directory_path() / "programs-XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr && ::chmod(pattern.c_str(), 0755) == 0) folder = pattern;
    }
    ~Copies() {
      std::error_code ignored;
      if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    fs::path folder;
  } copies;
  const fs::path copy = copies.folder / fs::path(program).filename();
  std::error_code error;
  // Copies are told apart by file name alone: a second call with the same name returns the copy
  // already there.
  if (copies.folder.empty() || (!fs::exists(copy) && !fs::copy_file(program, copy, error))) {
    ADD_FAILURE() << "no copy of " << program << " for the unprivileged user: " << error.message();
    return program;
  }
  return copy.string();
}

}  // namespace testing_support
