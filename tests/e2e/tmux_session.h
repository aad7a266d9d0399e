// One program in a detached tmux of its own (private socket, 80x25) for end-to-end tests:
// send keys, wait for text, capture the pane, learn how the program ended.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

struct TmuxOptions {
  std::string term = "tmux-256color";    // TERM the program sees
  std::vector<std::string> environment;  // NAME=value pairs added for the program
  std::string working_directory;         // empty: the test's current directory
  int columns = 80;
  int rows = 25;
};

// How the program ended, as the shell in the pane saw it.
struct ProgramExit {
  int status = -1;             // $?: 128 + n after signal n
  std::string terminal_modes;  // `stty -a` right after the program, on one line
};

class TmuxSession {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout = 5s;

  // Starts `command` (program path and arguments, run without a shell's word splitting).
  explicit TmuxSession(const std::vector<std::string>& command, TmuxOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // tmux key names ("Up", "C-Left", "M-d", "KPEnter"), one send-keys call each.
  void send_key(std::string_view key) const;
  // Literal text, characters beyond ASCII included (send-keys -l).
  void send_text(std::string_view text) const;

  // The pane as text, wrapped lines joined; with SGR escapes for colours and attributes.
  std::string capture() const;
  std::string capture_with_attributes() const;
  std::vector<std::string> lines() const;

  // Polls the pane until `text` shows; false at the timeout.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Polls the pane until `text` no longer shows; false at the timeout.
  bool wait_gone(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // The first pane line that starts with `prefix`, once one shows.
  std::optional<std::string> wait_for_line(std::string_view prefix,
                                           std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Waits for the program to end; none at the timeout.
  std::optional<ProgramExit> wait_for_exit(std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // `stty -a` of the pane's terminal as it is now, on one line (also while the program runs).
  std::string terminal_modes() const;
  // The innermost process under the pane's shell: the program, also when a wrapper shell
  // runs it; 0 when there is none.
  pid_t program_pid() const;

  void resize(int columns, int rows) const;
  // A tmux format of the pane, e.g. "#{cursor_flag}", "#{alternate_on}".
  std::string pane_format(std::string_view format) const;
  // Any other tmux command on this session's server; its standard output.
  std::string tmux(std::vector<std::string> arguments) const;

 private:
  std::string socket_;
  bool started_ = false;
};

// A shell word that stands for `text` exactly.
std::string shell_quote(std::string_view text);

}  // namespace e2e
