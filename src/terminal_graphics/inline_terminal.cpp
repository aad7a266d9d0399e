#include "terminal_graphics/inline_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host_base/descriptor_write.h"
#include "host_base/fatal_signals.h"
#include "host_base/no_color.h"

namespace pc::host {

namespace {

// Bytes written while a stop waits: a stop never cuts a piece's bytes apart, and a terminal
// that takes them slowly still stops soon.
constexpr size_t kChunkBytes = 4096;
constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;

// The part being written, as the signal handlers see it: what ends it, and whether a stop
// came while it was on its way.
struct PartInFlight {
  int fd = -1;
  SignalBytes<kPartCleanupCapacity> cleanup;
  volatile std::sig_atomic_t stopped = 0;
  FatalSignalCatcher signals;
  bool stop_caught = false;
  struct sigaction stop_action {};
};
PartInFlight in_flight;

void write_cleanup() {
  const std::string_view bytes = in_flight.cleanup.view();
  in_flight.cleanup.clear();
  write_fully(in_flight.fd, bytes);
}

extern "C" void end_after_cleanup(int number) {
  write_cleanup();
  end_by_signal(number);
}

extern "C" void stop_after_cleanup(int number) {
  const int saved_errno = errno;
  if (!in_flight.cleanup.empty()) {
    write_cleanup();
    in_flight.stopped = 1;
  }
  stop_by_signal(number);
  errno = saved_errno;
}

// SIGTSTP waits while one chunk is written.
class StopHeld {
 public:
  StopHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &previous_);
  }
  ~StopHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  StopHeld(const StopHeld&) = delete;
  StopHeld& operator=(const StopHeld&) = delete;

 private:
  sigset_t previous_{};
};

int write_all(int fd, std::string_view bytes) { return write_fully(fd, bytes); }

bool present(const char* capability) { return capability != nullptr && capability != reinterpret_cast<char*>(-1); }

// What terminfo says of the colours; none under NO_COLOR. A terminal without reverse video
// and colours gets no SGR at all.
void read_terminfo(int out, ColourSupport& colours, bool& attributes) {
  colours = {false, 0, 0};
  attributes = false;
  int status = 0;
  if (setupterm(nullptr, out, &status) != 0) return;  // 0 is curses' OK, which term.h leaves undefined
  const int count = tigetnum("colors");
  const bool reverse = present(tigetstr("rev"));
  const bool colour = count >= 8 && present(tigetstr("setaf")) && !no_color_requested();
  del_curterm(cur_term);
  if (colour) colours = {true, count, 0};
  attributes = colour || reverse;
}

bool same_terminal(int fd, dev_t device) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device;
}

}  // namespace

int probe_descriptor_for(int out) {
  struct stat output {};
  if (fstat(out, &output) != 0 || !S_ISCHR(output.st_mode)) return -1;
  // /dev/tty itself tells no device of its own (fstat gives its own node), but `out` says
  // whether it is this session's terminal.
  const pid_t session = getsid(0);
  if (session > 0 && tcgetsid(out) == session) {
    const int controlling = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controlling >= 0) return controlling;
  }
  return isatty(STDIN_FILENO) && same_terminal(STDIN_FILENO, output.st_rdev) ? STDIN_FILENO : -1;
}

InlineTerminal::InlineTerminal(int out) : out_(out), symbol_set_(symbol_set_from_environment()) {
  read_terminfo(out_, colours_, attributes_);
  in_flight.fd = out_;
  in_flight.cleanup.clear();
  in_flight.signals.install(end_after_cleanup);
  struct sigaction found {};
  if (sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler == SIG_DFL) {
    struct sigaction action {};
    action.sa_handler = stop_after_cleanup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    in_flight.stop_caught = sigaction(SIGTSTP, &action, &in_flight.stop_action) == 0;
  }
}

InlineTerminal::~InlineTerminal() {
  in_flight.signals.remove();
  if (in_flight.stop_caught) sigaction(SIGTSTP, &in_flight.stop_action, nullptr);
  in_flight.stop_caught = false;
}

const PixelProtocol* InlineTerminal::probed_pixels() {
  if (!pixels_) {
    const GraphicsProbe probe = probed();
    pixels_ = pixel_protocol(probe.kind);
    largest_image_ = probe.largest_image;
  }
  return *pixels_;
}

GraphicsProbe InlineTerminal::probed() const {
  const ProbeSetting setting = probe_setting_from_environment();
  if (const auto kind = graphics_without_asking(setting)) return {*kind, {}, {}};
  const int in = probe_descriptor_for(out_);
  // Keys typed meanwhile have nobody to read them here: they are dropped with the replies.
  const GraphicsProbe probe = in < 0 ? GraphicsProbe{} : probe_terminal(in, out_, setting);
  if (in >= 0 && in != STDIN_FILENO) ::close(in);
  return probe;
}

InlineWindow InlineTerminal::window() {
  InlineWindow shown;
  shown.pixels = probed_pixels();
  winsize size{};
  const bool measured = ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  shown.cells_across = measured ? size.ws_col : kFallbackColumns;
  shown.cell_rows = measured ? size.ws_row : kFallbackRows;
  shown.cell = cell_pixels(out_);
  shown.largest_image = largest_image_;
  shown.colours = colours_;
  shown.attributes = attributes_;
  return shown;
}

int InlineTerminal::show(const GraphicsScreen& screen) {
  const InlineWindow shown = window();
  std::vector<InlinePiece> pieces;
  if (inline_pixels(shown) == nullptr) {
    if (!symbols_) symbols_ = std::make_unique<SymbolsRenderer>(symbol_set_);
    const SymbolSize size = inline_symbol_size(screen.width, screen.height, shown);
    if (size.cell_rows > 0)
      pieces = inline_symbol_pieces(symbols_->render(screen, size.cells_across, size.cell_rows), shown);
  } else {
    pieces = inline_pixel_pieces(screen, shown);
  }
  for (const InlinePiece& piece : pieces) {
    if (int error = write_piece(piece)) return error;
  }
  return 0;
}

int InlineTerminal::write_text(std::string_view text) {
  StopHeld held;
  return write_all(out_, text);
}

// The lead and the first chunk, then each further chunk, go out while a stop waits; the
// cleanup is in place from the lead to the last chunk, so a stop between chunks ends the
// part and has it drawn again from its lead.
int InlineTerminal::write_piece(const InlinePiece& piece) {
  for (;;) {
    in_flight.stopped = 0;
    std::string_view body = piece.body;
    int error = 0;
    {
      StopHeld held;
      error = write_all(out_, piece.lead);
      // Every part's cleanup fits (a test); one that did not would leave the part without.
      if (error == 0 && !in_flight.cleanup.set(piece.cleanup)) in_flight.cleanup.clear();
    }
    while (error == 0 && !body.empty() && !in_flight.stopped) {
      StopHeld held;
      const std::string_view chunk = body.substr(0, kChunkBytes);
      error = write_all(out_, chunk);
      body.remove_prefix(chunk.size());
      if (body.empty()) in_flight.cleanup.clear();
    }
    in_flight.cleanup.clear();
    if (error != 0) return error;
    if (!in_flight.stopped) return 0;
  }
}

}  // namespace pc::host
