/*
 * Drives a program inside a private tmux server by running the tmux command line as child
 * processes. The constructor starts server and session in one call, with a shell line that runs
 * the program, prints an exit marker and a modes marker, then sleeps. Keys, captures and format
 * queries pass through tmux(), which adds the socket name and hands over to run(). The waiting
 * methods poll captures against a deadline, and wait_for_exit reads the two markers back from the
 * screen.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

constexpr auto kPollInterval = 20ms;
// The hangup tests kill the session by this name spelled out, so a change here must reach them
// too.
constexpr const char* kSessionName = "e2e";

// The environment for tmux itself: not nested in a tmux the tests may run in, and a
// UTF-8 locale so that captures keep characters beyond ASCII.
std::vector<std::string> tmux_environment() {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // LC_ALL goes as well, since with two entries of one name it would be open which of them
    // counts.
    if (text.starts_with("TMUX=") || text.starts_with("TMUX_PANE=") || text.starts_with("LC_ALL=")) continue;
    result.emplace_back(text);
  }
  result.emplace_back("LC_ALL=C.UTF-8");
  return result;
}

struct CommandResult {
  // Stays -1 when the pipe or the spawn fails, and is -1 too when a signal ended the command.
  int status = -1;
  std::string output;
};

// Runs a command without a shell; standard input is empty, output is collected.
CommandResult run(const std::vector<std::string>& arguments) {
  CommandResult result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child carries these out in order: the write end must be on standard output before both
  // pipe ends are closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which have to outlive the spawn; the same holds
  // for environment below.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = tmux_environment();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent still held the write end, the read loop would never see end of file.
  close(pipe_ends[1]);
  if (spawned == 0) {
    // Output is drained before waitpid, because a child blocked on a full pipe would never exit.
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(count));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipe_ends[0]);
  return result;
}

std::string unique_socket_name() {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one: process 4242 gets traxim-e2e-4242-0, then traxim-e2e-4242-1.
  static std::atomic<int> counter{0};
  return "traxim-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// The pane runs the program, then reports its status and the tty modes it left, then
// stays, so the screen can still be read after the program ended.
std::string pane_command(const std::vector<std::string>& command, const TmuxOptions& options) {
  std::string line = "env TERM=" + shell_quote(options.term);
  for (const std::string& entry : options.environment) line += " " + shell_quote(entry);
  for (const std::string& word : command) line += " " + shell_quote(word);
  // $? is saved at once, as the next command overwrites it. The leading newline puts the marker at
  // the start of a line even if the program left the cursor mid-line; wait_for_exit looks for it
  // there.
  line += "; status=$?; printf '\\n[exit %d]\\n' \"$status\"";
  line += "; printf '[modes %s]\\n' \"$(stty -a | tr '\\n' ' ')\"";
  // exec puts sleep in the shell's place, so after the program ended the pane's process has no
  // child and program_pid gives 0.
  line += "; exec sleep 100000";
  return line;
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
      // quote and opens again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, TmuxOptions options) : socket_(unique_socket_name()) {
  // No shell is involved, so each ";" reaches tmux as its own command separator. The user's
  // configuration is kept out with -f /dev/null, and the options are set before new-session so
  // that the pane starts with them.
  std::vector<std::string> arguments = {"tmux",
                                        "-u",
                                        "-L",
                                        socket_,
                                        "-f",
                                        "/dev/null",
                                        "start-server",
                                        ";",
                                        "set",
                                        "-g",
                                        "default-terminal",
                                        "tmux-256color",
                                        ";",
                                        "set",
                                        "-g",
                                        "default-shell",
                                        "/bin/sh",
                                        ";",
                                        "set",
                                        "-g",
                                        "status",
                                        "off",
                                        ";",
                                        "new-session",
                                        "-d",
                                        "-s",
                                        kSessionName,
                                        "-x",
                                        std::to_string(options.columns),
                                        "-y",
                                        std::to_string(options.rows)};
  if (!options.working_directory.empty()) {
    arguments.push_back("-c");
    arguments.push_back(options.working_directory);
  }
  arguments.push_back(pane_command(command, options));
  // Tells only that tmux made the session; a program that env cannot find shows up later as exit
  // status 127.
  started_ = run(arguments).status == 0;
}

TmuxSession::~TmuxSession() { run({"tmux", "-L", socket_, "kill-server"}); }

// The exit status is dropped, so a command that fails without output looks like one that had
// nothing to print.
std::string TmuxSession::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_});
  return run(arguments).output;
}

void TmuxSession::send_key(std::string_view key) const { tmux({"send-keys", "-t", kSessionName, std::string(key)}); }

void TmuxSession::send_text(std::string_view text) const {
  // With -l the text "Up" types two letters instead of pressing the arrow key.
  tmux({"send-keys", "-t", kSessionName, "-l", std::string(text)});
}

// Joining with -J matters to wait_for_exit: the modes line is far wider than 80 columns.
std::string TmuxSession::capture() const { return tmux({"capture-pane", "-p", "-J", "-t", kSessionName}); }

std::string TmuxSession::capture_with_attributes() const {
  return tmux({"capture-pane", "-p", "-e", "-t", kSessionName});
}

// For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
// erased.
std::vector<std::string> TmuxSession::lines() const {
  std::vector<std::string> result = split_lines(capture());
  // -J keeps the blanks at the end of each line.
  for (std::string& line : result) line.erase(line.find_last_not_of(' ') + 1);
  return result;
}

bool TmuxSession::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The pane is looked at once even with a zero timeout.
  do {
    if (capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Text that has not appeared yet counts as gone, so wait for it to show first.
bool TmuxSession::wait_gone(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::optional<std::string> TmuxSession::wait_for_line(std::string_view prefix,
                                                      std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // Trailing blanks are already cut here, so a prefix ending in a blank matches only where more
    // text follows it.
    for (const std::string& line : lines()) {
      if (line.starts_with(prefix)) return line;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<ProgramExit> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
  // The modes marker is printed after the exit marker, so once it shows the status has been
  // written as well.
  const auto modes_line = wait_for_line("[modes ", timeout);
  if (!modes_line) return std::nullopt;
  ProgramExit result;
  // Skips the 7 characters of "[modes "; the closing bracket stays in the text.
  result.terminal_modes = modes_line->substr(7);
  for (const std::string& line : lines()) {
    // atoi stops at the bracket, so "[exit 129]" gives 129. The last such line wins, and without
    // one the status stays -1.
    if (line.starts_with("[exit ")) result.status = std::atoi(line.c_str() + 6);
  }
  return result;
}

std::string TmuxSession::terminal_modes() const {
  std::string modes = run({"stty", "-a", "-F", pane_format("#{pane_tty}")}).output;
  for (char& c : modes) c = c == '\n' ? ' ' : c;
  return modes;
}

pid_t TmuxSession::program_pid() const {
  pid_t innermost = 0;
  pid_t pid = pid_t(std::atol(pane_format("#{pane_pid}").c_str()));
  // Follows the first child at each level: shell 100 with wrapper 101 and program 102 gives 102.
  // The pane's own process is never the answer, and an empty pane_pid reads as 0 and skips the
  // loop.
  while (pid > 0) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::ifstream children(path);
    long child = 0;
    if (!(children >> child)) break;
    innermost = pid = pid_t(child);
  }
  return innermost;
}

void TmuxSession::resize(int columns, int rows) const {
  tmux({"resize-window", "-t", kSessionName, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::pane_format(std::string_view format) const {
  // tmux ends its answer with a newline, which would spoil the device path that terminal_modes
  // hands to stty.
  std::string value = tmux({"display-message", "-p", "-t", kSessionName, std::string(format)});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace e2e
