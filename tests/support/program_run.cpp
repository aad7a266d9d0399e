/*
 * Starts child programs with bytes on standard input and collects what they write and how they
 * end. run_program does this in one call, while start_program and finish_program split it so that
 * a test can act on the running child in between. Both routes build the argument and environment
 * arrays before the fork, and both leave SIGPIPE ignored in the calling process, so that a write
 * to a pipe without a reader returns an error. has_ended only peeks at a child, because
 * finish_program still has to reap it. PipeSource and TemporaryFolder supply the input pipes and
 * the folders such a child works in.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace program_testing {

namespace {

// Inherited entries whose name appears in the options are left out first, then the options that
// have a value are added, so no name is there both inherited and set. With COMSPEC mapped to
// nullopt the inherited entry just disappears; mapped to "" it becomes "COMSPEC=".
std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (options.environment.count(name) == 0) entries.push_back(text);
  }
  for (const auto& [name, value] : options.environment) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The argument and environment arrays execve takes, over strings held alongside.
struct ChildCommand {
  ChildCommand(const std::string& program, const RunOptions& options)
      : arguments{program}, environment(child_environment(options)) {
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    // Pointers are taken only once the vector has its final size: a later insert could move the
    // strings and leave argv dangling. The null at the end of each array is how execve finds its
    // length.
    for (std::string& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
  }
  ChildCommand(const ChildCommand&) = delete;  // argv and envp point into the strings
  ChildCommand& operator=(const ChildCommand&) = delete;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

}  // namespace

RunResult run_program(const std::string& program, const std::filesystem::path& folder, const RunOptions& options) {
  ChildCommand command(program, options);

  int input[2], output[2], errors[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) return {};
  // A program may end before it reads all its input; writing the rest must fail, not kill us.
  // The child gets the default back, so what it sees is what a shell would give it.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(errors[1], 2);
    // The child must give up its copy of input[1] above all: while it held a writing end itself,
    // its standard input would never come to an end.
    for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) close(fd);
    // A folder that cannot be entered shows up as status 126, a program that cannot be executed as
    // 127. _exit keeps the child from flushing stdio buffers it copied from the parent.
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), command.argv.data(), command.envp.data());
    _exit(127);
  }
  // The parent drops the child's ends, since the reads below meet the end of the output only when
  // no writer is left.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  RunResult result;
  // Feed the input and drain both outputs together, so no pipe fills up and stalls.
  size_t fed = 0;
  int in_fd = input[1];
  // A blocking write of a long input could stall here while the child is itself stalled on a full
  // output pipe.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  // With nothing to feed, closing at once gives the child its end of input. From here on, -1 means
  // that the writing end is closed.
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The limit is on one wait, not on the whole run: each wake-up starts a fresh 20 s. The count
    // of 2 leaves out the input once it is closed.
    if (poll(fds, in_fd >= 0 ? 3 : 2, 20000) <= 0) {
      kill(pid, SIGKILL);  // our own child, stuck: the test fails on its output
      break;
    }
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0, which marks that
      // stream as ended.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.output : result.errors).append(buffer, size_t(got));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // A write may take only part. With 100,000 bytes to feed and room for 65,536, fed becomes
      // 65,536 and a later round offers the other 34,464.
      const ssize_t put = write(in_fd, options.input.data() + fed, options.input.size() - fed);
      if (put > 0) fed += size_t(put);
      // Feeding stops after the last byte or when the write fails, as it does when the child has
      // closed its input. The close is what tells the child that no more comes.
      if (put < 0 || fed == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(output[0]);
  close(errors[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and signal 9.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero. The steady clock keeps changes of the system time out of the limit.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

StartedProgram start_program(const std::string& program, const std::filesystem::path& folder,
                             const RunOptions& options) {
  ChildCommand command(program, options);

  StartedProgram started;
  int input[2];
  if (pipe(input) != 0) return started;
  // No child exists yet to read, so input beyond the pipe's capacity would block here for good.
  // Closing input[1] before the fork also keeps the child from inheriting a writing end.
  [[maybe_unused]] const ssize_t fed = write(input[1], options.input.data(), options.input.size());
  close(input[1]);
  // The file has no name and goes away with its last descriptor. O_CLOEXEC closes this descriptor
  // at execve, while the copies dup2 makes on 1 and 2 stay open.
  started.output_fd = open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  signal(SIGPIPE, SIG_IGN);  // the pipe sources' reader may end first
  started.pid = fork();
  if (started.pid == 0) {
    // The signals a test sends act as they would from a shell, whatever ran the test.
    for (int number : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) signal(number, SIG_DFL);
    // A signal mask survives execve, so a signal blocked in the test process would stay blocked in
    // the program too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(input[0], 0);
    dup2(started.output_fd, 1);
    dup2(started.output_fd, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), command.argv.data(), command.envp.data());
    _exit(127);
  }
  close(input[0]);
  return started;
}

// WNOWAIT leaves the ended child to be reaped later. With WNOHANG, waitid also returns 0 for a
// child still running, but then si_pid stays 0, hence the comparison. This works for children of
// the calling process only.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

RunResult finish_program(StartedProgram& started) {
  RunResult result;
  // A pid of -1 must not get further: kill and waitpid would take it as many processes rather than
  // one. It also makes a second call return an empty result.
  if (started.pid <= 0) return result;
  if (!wait_until([&] { return has_ended(started.pid); }, std::chrono::seconds(60)))
    kill(started.pid, SIGKILL);  // our own, stuck
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  started.pid = -1;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  char buffer[4096];
  // The offset is the number of bytes already held, as the file position shared with the child
  // stands where its writing stopped. For 5000 bytes the reads start at 0, 4096 and 5000, and the
  // last returns 0.
  for (ssize_t got; (got = pread(started.output_fd, buffer, sizeof buffer, off_t(result.output.size()))) > 0;) {
    result.output.append(buffer, size_t(got));
  }
  close(started.output_fd);
  started.output_fd = -1;
  return result;
}

pid_t child_of(pid_t pid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes have no stat file, and a process may end between the
    // listing and the read.
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses, the last ')' ends it.
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    // From "812 (a) b) S 700" this leaves " S 700": the state is S, the parent 700, and the
    // folder's name gives the child, 812.
    std::istringstream rest(line.substr(name_end + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == pid) return pid_t(std::stol(entry.path().filename().string()));
  }
  return -1;
}

PipeSource::PipeSource(const std::filesystem::path& folder, const std::string& name) : path_(folder / name) {
  mkfifo(path_.c_str(), 0600);
}

PipeSource::~PipeSource() { close_writer(); }

bool PipeSource::wait_for_reader() {
  // With O_NONBLOCK, opening a named pipe for writing fails while nobody reads it, so the attempt
  // itself is the test for a reader. The successful attempt leaves its descriptor in fd_.
  return wait_until([&] { return (fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; });
}

bool PipeSource::feed(const std::string& bytes) {
  if (fd_ < 0 || write(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
  return wait_until([&] {
    int waiting = 0;
    // FIONREAD counts the bytes still in the pipe; zero means that the reader has taken them all.
    return ioctl(fd_, FIONREAD, &waiting) != 0 || waiting == 0;
  });
}

// The pid must be a child of this process not yet reaped, as has_ended requires; it can still be
// passed to finish_program afterwards.
bool PipeSource::feed_until_ended(pid_t pid) {
  return wait_until([&] {
    [[maybe_unused]] const ssize_t put = write(fd_, "x", 1);  // a full pipe or a gone reader is no matter
    return has_ended(pid);
  });
}

void PipeSource::close_writer() {
  if (fd_ >= 0) close(fd_);
  // The -1 lets the destructor call this again after a test has closed the pipe itself.
  fd_ = -1;
}

// A name DOS can hold as it stands (eight capitals and digits), so the folder needs no
// alias: an alias may change while other tests create and remove their folders beside it.
TemporaryFolder::TemporaryFolder() {
  static std::mt19937_64 random{std::random_device{}() ^ uint64_t(getpid())};
  constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "S";
    for (int i = 0; i < 7; ++i) name += kCharacters[random() % 36];
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    // mkdir either creates the folder or fails, so two test processes that draw the same name
    // cannot share one; the loser draws again.
    if (mkdir(candidate.c_str(), 0700) == 0) {
      path_ = candidate;
      return;
    }
  }
}

TemporaryFolder::~TemporaryFolder() {
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::optional<std::string> TemporaryFolder::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  // A file that cannot be opened gives nullopt, an empty one an empty string.
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> TemporaryFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> output_lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "A\n\rB" gives A and B, "A\n\r" only A, and "\n\r" one empty line.
  for (size_t end; (end = output.find("\n\r", start)) != std::string::npos; start = end + 2) {
    lines.push_back(output.substr(start, end - start));
  }
  if (start < output.size()) lines.push_back(output.substr(start));
  return lines;
}

}  // namespace program_testing
