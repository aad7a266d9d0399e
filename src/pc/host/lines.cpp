#include "pc/host/lines.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "pc/bios/key_words.h"
#include "pc/bios/services.h"
#include "pc/host/cp437.h"
#include "pc/host/fatal_signals.h"

namespace pc::host {

namespace {

// How long a lone ESC from a terminal waits for the rest of a sequence.
constexpr int kEscapeSequenceWaitMs = 25;

struct CsiKey {
  std::string_view body;  // the bytes after ESC [ or ESC O
  uint16_t word;
};

constexpr CsiKey kSequences[] = {
    {"A", keys::kUp},         {"B", keys::kDown},       {"C", keys::kRight},      {"D", keys::kLeft},
    {"H", keys::kHome},       {"F", keys::kEnd},        {"Z", keys::kShiftTab},   {"1~", keys::kHome},
    {"2~", keys::kInsert},    {"3~", keys::kDelete},    {"4~", keys::kEnd},       {"5~", keys::kPageUp},
    {"6~", keys::kPageDown},  {"7~", keys::kHome},      {"8~", keys::kEnd},       {"P", keys::function_key(1)},
    {"Q", keys::function_key(2)}, {"R", keys::function_key(3)}, {"S", keys::function_key(4)},
    {"11~", keys::function_key(1)}, {"12~", keys::function_key(2)}, {"13~", keys::function_key(3)},
    {"14~", keys::function_key(4)}, {"15~", keys::function_key(5)}, {"17~", keys::function_key(6)},
    {"18~", keys::function_key(7)}, {"19~", keys::function_key(8)}, {"20~", keys::function_key(9)},
    {"21~", keys::function_key(10)}, {"1;5D", keys::kCtrlLeft}, {"1;5C", keys::kCtrlRight},
    {"1;5H", keys::kCtrlHome}, {"1;5F", keys::kCtrlEnd}, {"5;5~", keys::kCtrlPageUp},
    {"6;5~", keys::kCtrlPageDown}, {"M", keys::kEnter},  {"k", keys::kKeypadPlus}, {"m", keys::kKeypadMinus},
    {"[A", keys::function_key(1)}, {"[B", keys::function_key(2)}, {"[C", keys::function_key(3)},
    {"[D", keys::function_key(4)}, {"[E", keys::function_key(5)},
};

bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// ESC [ or ESC O followed by parameters and a final byte; an unknown one is swallowed.
DecodedKey decode_sequence(std::string_view bytes, bool complete) {
  size_t end = 2;  // ESC O takes exactly one more byte
  if (bytes[1] == '[') {
    if (end < bytes.size() && bytes[end] == '[') ++end;  // the Linux console's F1-F5: ESC [ [ A
    while (end < bytes.size() && !is_final_byte(static_cast<unsigned char>(bytes[end]))) ++end;
  }
  if (end >= bytes.size()) return complete ? DecodedKey{keys::kEscape, 1} : DecodedKey{};
  const std::string_view body = bytes.substr(2, end - 1);
  for (const CsiKey& key : kSequences) {
    if (key.body == body) return {key.word, end + 1};
  }
  return {0, end + 1};
}

// A UTF-8 sequence as the code-page-437 byte that shows it, or none.
DecodedKey decode_utf8(std::string_view bytes, bool complete) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) return {0, 1};  // a stray continuation byte
  if (bytes.size() < length) return complete ? DecodedKey{0, bytes.size()} : DecodedKey{};
  char32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {0, i};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  const int byte = cp437_from_unicode(code_point);
  return {byte > 0 ? keys::for_high_character(uint8_t(byte)) : uint16_t(0), length};
}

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

DecodedKey decode_key(std::string_view bytes, bool complete) {
  if (bytes.empty()) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == 27) {
    if (bytes.size() == 1) return complete ? DecodedKey{keys::kEscape, 1} : DecodedKey{};
    if (bytes[1] == '[' || bytes[1] == 'O') return decode_sequence(bytes, complete);
    if (bytes[1] == 27) return {keys::kEscape, 1};
    if (auto alt = keys::for_alt(static_cast<unsigned char>(bytes[1]))) return {*alt, 2};
    return {keys::kEscape, 1};
  }
  if (first >= 0x80) return decode_utf8(bytes, complete);
  return {keys::for_ascii(first), 1};
}

LinesPresenter::LinesPresenter(int input_fd, std::FILE* output)
    : input_fd_(input_fd), output_(output), terminal_(isatty(input_fd) == 1), end_of_input_(!readable(input_fd)) {
  if (terminal_) install_restorers();
}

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
  pending_.append(buffer, size_t(count));
  return true;
}

bool LinesPresenter::mark_end_of_input() {
  end_of_input_ = true;
  return false;
}

std::optional<uint16_t> LinesPresenter::take_key(bool complete) {
  while (!pending_.empty()) {
    const DecodedKey key = decode_key(pending_, complete);
    if (key.length == 0) return std::nullopt;
    pending_.erase(0, key.length);
    if (key.bios_word != 0) return key.bios_word;  // unknown sequences and NUL bytes are dropped
  }
  return std::nullopt;
}

std::optional<uint16_t> LinesPresenter::read_terminal_key(int wait_ms) {
  if (auto key = take_key(end_of_input_)) return key;
  if (end_of_input_) return keys::kEscape;
  RawInput raw(input_fd_);
  if (!fill(wait_ms)) return end_of_input_ ? std::optional<uint16_t>(keys::kEscape) : std::nullopt;
  if (auto key = take_key(false)) return key;
  // An ESC, or the start of a sequence, with nothing after it yet: wait briefly for the rest.
  if (!pending_.empty()) {
    fill(kEscapeSequenceWaitMs);
    return take_key(true);
  }
  return std::nullopt;
}

std::optional<uint16_t> LinesPresenter::read_piped_key() {
  for (;;) {
    if (auto key = take_key(end_of_input_)) return key;
    if (end_of_input_) return keys::kEscape;
    fill(-1);
  }
}

}  // namespace pc::host
