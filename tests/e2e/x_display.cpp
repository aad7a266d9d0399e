/*
 * Starts child programs for the tests and collects their ends. spawn hands back a pid, which
 * wait_for_exit or stop must later reap; quietly does both steps in one call. start_xvfb leaves
 * its server running, so the caller keeps the pid for stop.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH reads as an empty list, so the loop finds nothing.
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

std::vector<std::string> environment_without(std::initializer_list<std::string_view> prefixes) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool dropped = false;
    // A plain text match: "DISPLAY" would also drop DISPLAY_X=1, while "DISPLAY=" drops that one
    // variable.
    for (std::string_view prefix : prefixes) dropped = dropped || text.starts_with(prefix);
    if (!dropped) environment.emplace_back(text);
  }
  return environment;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  // The pointers borrow from the strings, which must outlive the posix_spawnp call; a null ends
  // each array.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  // A signal caught here can interrupt the wait, which then starts again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
  // kill would take 0 as the whole process group and -1 as every process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  wait_for_exit(pid);
}

int quietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn(arguments, environment, &quiet);
  posix_spawn_file_actions_destroy(&quiet);
  return pid > 0 ? wait_for_exit(pid) : -1;
}

bool start_xvfb(int display, const std::string& screen, const std::vector<std::string>& environment, pid_t& server) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  server = spawn({"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(ends[1]), "-screen", "0", screen,
                  "-nolisten", "tcp"},
                 environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy left open, the pipe would not hang up when the server dies.
  close(ends[1]);
  // The server writes the number and the newline apart, and dies if the pipe is closed
  // between them: read to the newline.
  std::string line;
  pollfd entry{ends[0], POLLIN, 0};
  // Waits in slices of 100 ms so that the 10 s limit is checked even while nothing arrives.
  for (const auto give_up = Clock::now() + 10s;
       server > 0 && !line.ends_with('\n') && Clock::now() < give_up && poll(&entry, 1, 100) >= 0;) {
    // A hang-up goes on to read, whose 0 ends the loop early.
    if ((entry.revents & (POLLIN | POLLHUP)) == 0) continue;
    char part[16];
    const ssize_t count = read(ends[0], part, sizeof part);
    if (count <= 0) break;
    line.append(part, size_t(count));
  }
  close(ends[0]);
  return line.ends_with('\n');
}

}  // namespace e2e
