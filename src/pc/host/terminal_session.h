// The real terminal for the length of a program: curses set up when the session opens,
// and the terminal put back as it was found on every way out (return, exit(), signals).
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal_graphics/terminal_probe.h"

namespace pc::host {

class TerminalSession {
 public:
  // Sets the terminal up for full-screen use; null, with the reason in `error`, when
  // standard input and output are not a usable terminal.
  static std::unique_ptr<TerminalSession> open(std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The host locale was not UTF-8, so C.UTF-8 drives the character type instead.
  bool locale_fallback() const { return locale_fallback_; }
  // What the terminal shows of a graphics screen, probed before curses started.
  GraphicsKind graphics() const { return graphics_; }
  // The largest sixel image the terminal said it shows; none where it did not say.
  std::optional<PixelLimit> largest_image() const { return largest_image_; }

 private:
  TerminalSession() = default;
  bool locale_fallback_ = false;
  GraphicsKind graphics_ = GraphicsKind::symbols;
  std::optional<PixelLimit> largest_image_;
};

// Puts the terminal back as it was found: cursor shape, xterm's Alt mode, the normal
// screen and the tty modes. Idempotent and harmless without a session; a program calls
// it before it prints its closing text to standard output.
void terminal_restore();

// While pixels are on the screen: the bytes that take them off, sent first on every way
// out, signals included; empty when none are shown. Held for the handlers in a fixed
// buffer: false, and the bytes set before kept, when they are more than it holds.
inline constexpr size_t kGraphicsCleanupCapacity = 256;
bool terminal_set_graphics_cleanup(std::string_view bytes);

// What a fatal signal sends to put the terminal back, from the terminfo entry set up now:
// the cursor's shape, sgr0, cnorm, rmkx, rmcup (padding left out) and xterm's Alt mode off.
// Held for the handlers in a buffer of kTerminalRestoreCapacity.
inline constexpr size_t kTerminalRestoreCapacity = 512;
std::string terminal_restore_bytes();

// The terminal has hung up (its other end closed, a hangup, input that fails for good): curses
// would report no key at once, for ever.
bool terminal_hung_up();

// Ends the program as SIGHUP's default action would (status 129): the terminal put back where
// one is left, no exit handlers or destructors run, so no created file is given its name.
[[noreturn]] void terminal_end_hung_up();

// A session is open and not yet restored: curses may be used.
bool terminal_active();

// The presenter's word on the mouse: a button is down, so its release is still to come and is
// dropped on the way out rather than left for the shell.
void terminal_mouse_buttons_held(bool held);

}  // namespace pc::host
