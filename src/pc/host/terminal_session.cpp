#include "pc/host/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host_base/descriptor_write.h"
#include "host_base/fatal_signals.h"

namespace pc::host {

namespace {

constexpr std::string_view kMetaSendsEscapeOn = "\033[?1036h";
constexpr std::string_view kMetaSendsEscapeOff = "\033[?1036l";
constexpr std::string_view kCursorShapeReset = "\033[0 q";
// Presses, releases and the wheel reported (1000), in the SGR encoding (1006), which tells
// any column; a terminal without it sends the older encoding, which the decoder reads too.
constexpr std::string_view kMouseReportsOn = "\033[?1000h\033[?1006h";
constexpr std::string_view kMouseReportsOff = "\033[?1006l\033[?1000l";
// curses sets the modes of the terminal it writes to, which is not always the one keys come
// from (traxim <other-tty).
constexpr int kModesDescriptor = STDOUT_FILENO;

// Everything a signal handler needs, prepared beforehand: it may only write and set modes.
struct SavedTerminal {
  volatile sig_atomic_t active = 0;
  termios modes{};
  bool have_modes = false;
  SignalBytes<kTerminalRestoreCapacity> restore_bytes;
  FatalSignalCatcher signals;
  bool exit_hook_installed = false;
  SCREEN* screen = nullptr;
  SignalBytes<kGraphicsCleanupCapacity> graphics_cleanup;
  bool mouse_reports = false;
  bool stop_wrapped = false;
  struct sigaction stop_action {};  // what SIGTSTP did before the mouse's wrapper (curses')
};

SavedTerminal saved;

void write_all(int fd, std::string_view text) { write_fully(fd, text); }

// A terminfo string without its padding marks ("$<5>"), which only tputs understands.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string kept;
  std::string_view text(value);
  while (!text.empty()) {
    const size_t pad = text.find("$<");
    if (pad == std::string_view::npos) return kept.append(text);
    kept.append(text.substr(0, pad));
    const size_t close = text.find('>', pad);
    if (close == std::string_view::npos) return kept;
    text.remove_prefix(close + 1);
  }
  return kept;
}

// What endwin would send, in the order that leaves the normal screen last; the mouse's
// reports off first, so none comes while the rest is read.
std::vector<std::string> restore_pieces() {
  std::vector<std::string> pieces;
  if (saved.mouse_reports) pieces.emplace_back(kMouseReportsOff);
  for (std::string piece : {std::string(kCursorShapeReset), capability("sgr0"), capability("cnorm"), capability("rmkx"),
                            capability("rmcup"), std::string(kMetaSendsEscapeOff)}) {
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Each piece whole or not at all: one too many for the buffer is left out, and the others
// still put their part back.
void prepare_restore_bytes() {
  saved.restore_bytes.clear();
  for (const std::string& piece : restore_pieces()) (void)saved.restore_bytes.append(piece);
}

void write_graphics_cleanup() {
  const std::string_view bytes = saved.graphics_cleanup.view();
  saved.graphics_cleanup.clear();
  write_all(STDOUT_FILENO, bytes);
}

// While a button is held its release is still to come, and reported before the terminal reads
// that reports are off it would reach the shell as text (the click that ended the program).
// Only then is the input dropped: keys typed ahead for the shell stay otherwise.
volatile sig_atomic_t mouse_buttons_held = 0;

void drop_unread_reports() {
  if (saved.mouse_reports && mouse_buttons_held != 0) tcflush(STDIN_FILENO, TCIFLUSH);
}

// The same on the way out that leaves time to wait: a terminal reads its input in order, so its
// answer to DA1, asked after the reports are turned off, comes after every report it sent
// before; all up to the answer is dropped, and what is typed after it stays for the shell.
// Only where the terminal does not answer is all input dropped.
void drop_reports_in_flight() {
  if (mouse_buttons_held == 0) return;
  constexpr std::string_view kDeviceAttributesQuery = "\033[c";
  constexpr auto kAnswerWait = std::chrono::milliseconds(250);
  write_all(STDOUT_FILENO, kDeviceAttributesQuery);
  std::string seen;
  const auto give_up = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0 || (entry.revents & POLLIN) == 0) break;
    char bytes[256];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count <= 0) break;
    seen.append(bytes, size_t(count));
    const size_t answer = seen.rfind("\033[?");
    if (answer != std::string::npos && seen.find('c', answer) != std::string::npos) return;
    // Only the answer's start is looked for: what came long before it can go.
    if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
  }
  drop_unread_reports();
}

// For a way out that runs neither exit handlers nor destructors: only prepared bytes and the
// saved modes, so it is safe in a signal handler.
void restore_with_prepared_bytes() {
  if (saved.active) {
    saved.active = 0;
    write_graphics_cleanup();
    write_all(STDOUT_FILENO, saved.restore_bytes.view());
    drop_unread_reports();
  }
  if (saved.have_modes) tcsetattr(kModesDescriptor, TCSANOW, &saved.modes);
}

// A stop gives the terminal back (curses' own handler does that, and sets it up again on
// continuing); the mouse is ours to turn off first and on again after.
void on_stop(int number) {
  const int error = errno;
  write_all(STDOUT_FILENO, kMouseReportsOff);
  drop_unread_reports();
  const struct sigaction& before = saved.stop_action;
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(number);
  } else {
    stop_by_signal(number);
  }
  if (saved.active) write_all(STDOUT_FILENO, kMouseReportsOn);
  errno = error;
}

void wrap_stop_signal() {
  struct sigaction found {};
  if (sigaction(SIGTSTP, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
  if ((found.sa_flags & SA_SIGINFO) != 0) return;
  struct sigaction wrapper {};
  wrapper.sa_handler = on_stop;
  sigemptyset(&wrapper.sa_mask);
  wrapper.sa_flags = SA_RESTART;
  saved.stop_action = found;
  saved.stop_wrapped = sigaction(SIGTSTP, &wrapper, nullptr) == 0;
}

void unwrap_stop_signal() {
  if (!saved.stop_wrapped) return;
  saved.stop_wrapped = false;
  sigaction(SIGTSTP, &saved.stop_action, nullptr);
}

// TRAXIM_MOUSE=0 leaves the mouse to the terminal (selecting text); reporting is asked of a
// terminal whose terminfo entry says it reports (kmous).
bool mouse_reports_wanted() {
  const char* setting = std::getenv("TRAXIM_MOUSE");
  if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
  const char* reports = tigetstr("kmous");
  return reports != nullptr && reports != reinterpret_cast<char*>(-1);
}

// The handlers are in place from before curses changes the modes until they are put back.
// A stop is curses' own: it restores the terminal, and sets it up again on continuing.
void on_fatal_signal(int number) {
  restore_with_prepared_bytes();
  end_by_signal(number);
}

void hold_fatal_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int number : fatal_signals()) sigaddset(&held, number);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

bool hangup_ignored() {
  struct sigaction found {};
  return sigaction(SIGHUP, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// curses reads keys from a descriptor it never checks: one open for writing only gives an
// error on every read, and a program waiting for a key would spin on it.
bool open_for_reading(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_WRONLY;
}

void install_signal_handlers() { saved.signals.install(on_fatal_signal); }

void remove_signal_handlers() { saved.signals.remove(); }

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// curses draws every non-ASCII glyph as a blank outside a UTF-8 locale.
bool choose_utf8_locale() {
  std::setlocale(LC_ALL, "");
  if (locale_is_utf8()) return false;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return true;
}

void restore_at_exit() { terminal_restore(); }

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::open(std::string& error) {
  if (saved.active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (!open_for_reading(STDIN_FILENO)) {
    error = "standard input must be open for reading";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession);
  session->locale_fallback_ = choose_utf8_locale();
  saved.have_modes = tcgetattr(kModesDescriptor, &saved.modes) == 0;

  // Our handlers go in first, so curses leaves SIGINT and SIGTERM to us.
  install_signal_handlers();
  if (!saved.exit_hook_installed) {
    std::atexit(restore_at_exit);
    saved.exit_hook_installed = true;
  }
  // Asked before curses starts, so that no reply reaches curses as keys.
  const GraphicsProbe probe = probe_terminal(STDIN_FILENO, STDOUT_FILENO, probe_setting_from_environment());
  session->graphics_ = probe.kind;
  session->largest_image_ = probe.largest_image;
  saved.screen = newterm(nullptr, stdout, stdin);
  if (saved.screen == nullptr) {
    remove_signal_handlers();
    error = std::string("cannot use terminal type '") + term + "'";
    return nullptr;
  }
  set_term(saved.screen);
  // A full-screen program needs a terminal that can place the cursor.
  const char* place_cursor = tigetstr("cup");
  if (place_cursor == nullptr || place_cursor == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(saved.screen);
    saved.screen = nullptr;
    remove_signal_handlers();
    error = std::string("terminal type '") + term + "' cannot place the cursor";
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // curses would read a mouse report as its own key and leave the rest as characters: the
  // whole report goes to the key decoder instead.
  keyok(KEY_MOUSE, FALSE);
  set_escdelay(25);
  // Keys typed while the probe waited are read first, in order.
  for (auto key = probe.typeahead.rbegin(); key != probe.typeahead.rend(); ++key)
    ungetch(static_cast<unsigned char>(*key));
  saved.mouse_reports = mouse_reports_wanted();
  prepare_restore_bytes();
  // xterm sends Alt-letter as ESC + letter only in this mode; others ignore it.
  std::fflush(stdout);
  write_all(STDOUT_FILENO, kMetaSendsEscapeOn);
  if (saved.mouse_reports) {
    wrap_stop_signal();
    write_all(STDOUT_FILENO, kMouseReportsOn);
  }
  saved.active = 1;
  return session;
}

TerminalSession::~TerminalSession() { terminal_restore(); }

void terminal_restore() {
  if (!saved.active) return;
  saved.active = 0;
  std::fflush(stdout);
  write_graphics_cleanup();
  // While the terminal is still raw: an answer read here is never echoed.
  if (saved.mouse_reports) {
    write_all(STDOUT_FILENO, kMouseReportsOff);
    drop_reports_in_flight();
    unwrap_stop_signal();
  }
  curs_set(1);
  endwin();
  std::fflush(stdout);
  write_all(STDOUT_FILENO, kCursorShapeReset);
  write_all(STDOUT_FILENO, kMetaSendsEscapeOff);
  if (saved.have_modes) tcsetattr(kModesDescriptor, TCSANOW, &saved.modes);
  remove_signal_handlers();
}

bool terminal_hung_up() {
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// As the signal path does, and for the same reason: an output still being written is
// unnamed until DOS closes it, and nothing here closes it. A program that ignores SIGHUP
// (nohup, trap '' HUP) asked not to be ended by it, so it gets the hangup's status instead.
void terminal_end_hung_up() {
  hold_fatal_signals();
  restore_with_prepared_bytes();
  if (hangup_ignored()) _exit(128 + SIGHUP);
  end_by_signal(SIGHUP);
}

bool terminal_set_graphics_cleanup(std::string_view bytes) { return saved.graphics_cleanup.set(bytes); }

std::string terminal_restore_bytes() {
  std::string bytes;
  for (const std::string& piece : restore_pieces()) bytes += piece;
  return bytes;
}

bool terminal_active() { return saved.active != 0; }

void terminal_mouse_buttons_held(bool held) { mouse_buttons_held = held ? 1 : 0; }

}  // namespace pc::host
