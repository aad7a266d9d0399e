#include "pc/host/lines.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host_base/cp437.h"
#include "host_base/fatal_signals.h"
#include "host_base/key_words.h"
#include "pc/bios/services.h"

namespace pc::host {

namespace {

// How long an ESC, or a sequence or character begun, waits for more bytes from a terminal.
constexpr int kEscapeSequenceWaitMs = 25;

// The terminal as found, put back by the destructor, at exit and by the signal handlers;
// the raw modes, set again when a stopped program continues.
struct SavedTerminal {
  int fd = -1;
  termios modes{};
  termios raw_modes{};
  volatile std::sig_atomic_t raw = 0;
  FatalSignalCatcher signals;
};
SavedTerminal saved_terminal;

void restore_terminal() {
  if (!saved_terminal.raw) return;
  // A stop between the two steps would come back to raw modes that nothing puts back.
  sigset_t stop, previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &previous);
  tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.modes);
  saved_terminal.raw = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

extern "C" void restore_and_reraise(int signal_number) {
  restore_terminal();
  end_by_signal(signal_number);
}

// A stop (kill -TSTP; Ctrl-Z is a key while raw) leaves the terminal as found while stopped.
extern "C" void restore_while_stopped(int signal_number) {
  const int saved_errno = errno;
  const bool was_raw = saved_terminal.raw != 0;
  if (was_raw) tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.modes);
  stop_by_signal(signal_number);
  if (was_raw && saved_terminal.raw) tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.raw_modes);
  errno = saved_errno;
}

void catch_stop() {
  struct sigaction found {};
  if (sigaction(SIGTSTP, nullptr, &found) != 0 || found.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = restore_while_stopped;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

// From the first raw input on: until then the terminal is as found and a handler would only do
// what the default does, and dosshell, which never awaits a key, is spared setting them up.
void install_restorers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restore_terminal);
  saved_terminal.signals.install(restore_and_reraise);
  catch_stop();
}

// Raw input for the time one key is awaited: no echo, no line editing, Enter as CR, and
// Ctrl-C as the key DOS's checked input turns into a break. Between waits the terminal is
// as found, so Ctrl-C there interrupts through the host's signal.
class RawInput {
 public:
  explicit RawInput(int fd) {
    install_restorers();
    if (tcgetattr(fd, &saved_terminal.modes) != 0) return;
    saved_terminal.fd = fd;
    termios& raw = saved_terminal.raw_modes;
    raw = saved_terminal.modes;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN | ISIG));
    raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the modes are complete before a handler may use them
    saved_terminal.raw = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) saved_terminal.raw = 0;
  }
  ~RawInput() { restore_terminal(); }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
};

// A descriptor that is not open for reading has no keys to give.
bool readable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_WRONLY;
}

}  // namespace

LinesPresenter::LinesPresenter(int input_fd, std::FILE* output)
    : input_fd_(input_fd), output_(output), terminal_(isatty(input_fd) == 1), end_of_input_(!readable(input_fd)) {}

LinesPresenter::~LinesPresenter() {
  restore_terminal();
  std::fflush(output_);
}

void LinesPresenter::present(const Machine&) { std::fflush(output_); }

std::optional<uint16_t> LinesPresenter::read_key(const Machine&, int wait_ms) {
  if (terminal_) return read_terminal_key(wait_ms);
  if (wait_ms <= bios::kKeyCheckWaitMs) return std::nullopt;
  return read_piped_key();
}

void LinesPresenter::speaker(bool, uint32_t) {}

void LinesPresenter::teletype(const Machine&, uint8_t character) {
  switch (character) {
    case '\a':
    case '\b':
    case '\n':
    case '\r':
      std::fputc(character, output_);
      if (character == '\a') std::fflush(output_);
      return;
    default: {
      std::string text;
      append_utf8(text, kCp437[character]);
      std::fwrite(text.data(), 1, text.size(), output_);
      return;
    }
  }
}

void LinesPresenter::video_mode_set(const Machine&, uint8_t) {
  std::fputs("\x1b[H\x1b[2J", output_);
  std::fflush(output_);
}

// A read error (a directory, a descriptor closed or not open for reading, a terminal hung
// up) is the end of input too: nothing more will come, and trying again would spin.
bool LinesPresenter::fill(int wait_ms) {
  if (end_of_input_) return false;
  pollfd request{input_fd_, POLLIN, 0};
  const int ready = poll(&request, 1, wait_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready == 0) return true;
  if (ready < 0 || (request.revents & POLLNVAL) != 0) return mark_end_of_input();
  char buffer[256];
  const ssize_t count = read(input_fd_, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return mark_end_of_input();
  typed_.append(std::string_view(buffer, size_t(count)));
  return true;
}

bool LinesPresenter::mark_end_of_input() {
  end_of_input_ = true;
  return false;
}

std::optional<uint16_t> LinesPresenter::read_terminal_key(int wait_ms) {
  if (auto key = typed_.take(end_of_input_)) return key;
  if (end_of_input_) return keys::kEscape;
  RawInput raw(input_fd_);
  // A key begun in an earlier read (the second of two ESCs) waits no longer than any other.
  if (typed_.empty() && !fill(wait_ms)) {
    return end_of_input_ ? std::optional<uint16_t>(keys::kEscape) : std::nullopt;
  }
  // An ESC, or the start of a sequence or character, with nothing after it yet: the rest
  // comes within a short wait or not at all.
  for (;;) {
    if (auto key = typed_.take(false)) return key;
    if (typed_.empty()) return std::nullopt;
    const size_t before = typed_.size();
    if (!fill(kEscapeSequenceWaitMs) || typed_.size() == before) return typed_.take(true);
  }
}

std::optional<uint16_t> LinesPresenter::read_piped_key() {
  for (;;) {
    if (auto key = typed_.take(end_of_input_)) return key;
    if (end_of_input_) return keys::kEscape;
    fill(-1);
  }
}

}  // namespace pc::host
