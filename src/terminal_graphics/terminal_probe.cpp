/*
 * Finds out how a terminal can show graphics: by a setting or the environment, or else by asking
 * it. Asking puts the tty in a mode without echo or line input, writes a query and reads until the
 * device attributes reply or the deadline. The parser separates replies from keys typed meanwhile,
 * and those keys go back to the caller. A terminal that will use sixel gets a second query for its
 * largest image. Signals stay blocked until the tty's modes are restored.
 */
#include "terminal_graphics/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host_base/descriptor_write.h"
#include "terminal_graphics/pixel_protocol.h"

namespace pc::host {

namespace {

constexpr std::string_view kKittyReplyStart = "\033_G";
constexpr std::string_view kDeviceAttributesStart = "\033[?";
// Checked between reads of up to 256 bytes, so the buffer can end slightly above it.
constexpr size_t kMostReplyBytes = 4096;
constexpr size_t kMostTypeahead = 64;  // what curses' input queue takes back

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "i=31;OK": our query's id, and no error in place of OK.
bool kitty_accepts(std::string_view reply) {
  // Keys are compared whole, in whatever place they stand: "i=31,I=2;OK" is accepted, "i=310;OK"
  // and a reply without a semicolon are not.
  const size_t semicolon = reply.find(';');
  if (semicolon == std::string_view::npos || reply.substr(semicolon + 1) != "OK") return false;
  std::string_view keys = reply.substr(0, semicolon);
  while (!keys.empty()) {
    const size_t comma = keys.find(',');
    if (keys.substr(0, comma) == "i=31") return true;
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return false;
}

// Items are compared whole, as a search for the digit would also find it within 14 or 64:
// "62;4;22" lists sixel, "64;14" does not.
bool lists_sixel(std::string_view parameters) {
  while (!parameters.empty()) {
    const size_t semicolon = parameters.find(';');
    if (parameters.substr(0, semicolon) == "4") return true;
    if (semicolon == std::string_view::npos) break;
    parameters.remove_prefix(semicolon + 1);
  }
  return false;
}

// "2;0;W;H": the sixel geometry (item 2), read with success (status 0).
std::optional<PixelLimit> sixel_geometry(std::string_view parameters) {
  int values[4] = {};
  int count = 0;
  while (count < 4) {
    const size_t semicolon = parameters.find(';');
    const std::string_view field = parameters.substr(0, semicolon);
    // Six digits at most keep the value at 999999 or below, within an int. The caller passes
    // nothing but digits and semicolons, so the subtraction below needs no check.
    if (field.empty() || field.size() > 6) return std::nullopt;
    int value = 0;
    for (char digit : field) value = value * 10 + (digit - '0');
    values[count++] = value;
    if (semicolon == std::string_view::npos) break;
    parameters.remove_prefix(semicolon + 1);
  }
  // "2;0;1000;800" gives 1000 by 800. A reply with an error status, too few items or a zero size
  // gives no limit.
  if (count != 4 || values[0] != 2 || values[1] != 0 || values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return PixelLimit{values[2], values[3]};
}

void write_all(int fd, std::string_view bytes) { write_fully(fd, bytes); }

// The signals that would end the program while the tty is in the probe's modes wait
// until the modes are back.
class HeldSignals {
 public:
  // Blocked signals are not lost: one that arrives meanwhile stays pending and is delivered once
  // the mask is restored.
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  // Puts back the mask found at the start instead of unblocking the four, so a signal the caller
  // had blocked stays blocked.
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_{};
};

// Reads what the terminal sends until DA1's reply is complete or the time is up.
std::string read_replies(int in, int timeout_ms) {
  std::string bytes;
  // A fixed deadline on the steady clock. The time left is worked out again on each pass, so bytes
  // trickling in cannot stretch the wait and a clock change cannot alter it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (bytes.size() < kMostReplyBytes) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{in, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t count = ::read(in, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means end of input or, with VMIN at 0, nothing there to read; either ends the wait.
    if (count <= 0) break;
    bytes.append(buffer, size_t(count));
    // Parses everything gathered so far, not just the new bytes, because a reply may arrive split
    // over several reads. A kitty reply alone does not end the wait; the device attributes reply
    // does.
    if (parse_probe_replies(bytes).answered) break;
  }
  return bytes;
}

}  // namespace

std::string_view graphics_kind_name(GraphicsKind kind) {
  switch (kind) {
    case GraphicsKind::sixel: return "sixel";
    case GraphicsKind::kitty: return "kitty";
    case GraphicsKind::symbols: break;
  }
  return "symbols";
}

// Compares with graphics_kind_name(), so both directions share one spelling. The match is exact,
// and an unknown name counts as no choice.
std::optional<GraphicsKind> graphics_override(const char* value) {
  if (value == nullptr) return std::nullopt;
  for (GraphicsKind kind : {GraphicsKind::symbols, GraphicsKind::sixel, GraphicsKind::kitty}) {
    if (graphics_kind_name(kind) == value) return kind;
  }
  return std::nullopt;
}

// Walks the bytes once, taking out whole replies and keeping the rest in order as typed keys. "a",
// then a reply ESC[?62;4c, then "b" gives answered, sixel and "ab" in `other`.
ProbeReplies parse_probe_replies(std::string_view bytes) {
  ProbeReplies replies;
  size_t at = 0;
  while (at < bytes.size()) {
    const std::string_view rest = bytes.substr(at);
    if (starts_with(rest, kKittyReplyStart)) {
      const size_t end = rest.find(kStringTerminator);
      if (end == std::string_view::npos) break;  // cut off by the timeout: not a key either
      replies.kitty =
          replies.kitty || kitty_accepts(rest.substr(kKittyReplyStart.size(), end - kKittyReplyStart.size()));
      at += end + kStringTerminator.size();
      continue;
    }
    if (starts_with(rest, kDeviceAttributesStart)) {
      size_t end = kDeviceAttributesStart.size();
      while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == ';')) ++end;
      // The reply breaks off here. Its bytes are dropped, since in `other` they would turn into
      // key presses; read_replies() parses again once more has come.
      if (end == rest.size()) break;
      const std::string_view parameters =
          rest.substr(kDeviceAttributesStart.size(), end - kDeviceAttributesStart.size());
      if (rest[end] == 'c') {
        replies.answered = true;
        replies.sixel = replies.sixel || lists_sixel(parameters);
        at += end + 1;
        continue;
      }
      if (rest[end] == 'S') {
        // A reply that reports failure leaves a limit found earlier in place.
        if (const auto limit = sixel_geometry(parameters)) replies.sixel_limit = limit;
        at += end + 1;
        continue;
      }
    }
    // One byte at a time, so a reply that follows directly on a key is still recognised. A
    // sequence with another final letter also ends up here.
    replies.other.push_back(bytes[at]);
    ++at;
  }
  return replies;
}

// A forced kind comes before the environment, so it holds within tmux too. No value means the
// terminal has to be asked.
std::optional<GraphicsKind> graphics_without_asking(const ProbeSetting& setting) {
  if (setting.forced) return setting.forced;
  if (setting.in_tmux || setting.text_terminal) return GraphicsKind::symbols;
  return std::nullopt;
}

GraphicsKind graphics_from_replies(const ProbeReplies& replies) {
  // Kitty goes first where a terminal offers both; probe_terminal() relies on this order when it
  // skips the sixel size query.
  if (replies.kitty) return GraphicsKind::kitty;
  if (replies.sixel) return GraphicsKind::sixel;
  return GraphicsKind::symbols;
}

ProbeSetting probe_setting_from_environment() {
  ProbeSetting setting;
  setting.forced = graphics_override(std::getenv("TRAXIM_GRAPHICS"));
  const char* tmux = std::getenv("TMUX");
  // An empty TMUX counts as not set.
  setting.in_tmux = tmux != nullptr && *tmux != '\0';
  const char* term = std::getenv("TERM");
  // "linux" is matched as a prefix, so variants such as "linux-16color" count too; "dumb" must
  // match in full.
  setting.text_terminal = term != nullptr && (std::strncmp(term, "linux", 5) == 0 || std::strcmp(term, "dumb") == 0);
  return setting;
}

GraphicsProbe probe_terminal(int in, int out, const ProbeSetting& setting, int timeout_ms) {
  if (const auto kind = graphics_without_asking(setting)) return {*kind, {}};
  // Declared before the modes change, so it is destroyed after they are restored: a held Ctrl-C
  // takes effect on a tty that is back to normal.
  HeldSignals held;
  termios saved{};
  if (tcgetattr(in, &saved) != 0) return {};
  termios quiet = saved;
  // The replies end in no newline, so line input would hold them back, and echo would print them
  // on the screen.
  quiet.c_lflag &= tcflag_t(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(in, TCSANOW, &quiet) != 0) return {};
  write_all(out, kProbeQuery);
  ProbeReplies replies = parse_probe_replies(read_replies(in, timeout_ms));
  std::optional<PixelLimit> largest_image;
  // Asked only where sixel will be the choice. read_replies() stops early on a device attributes
  // reply alone, so this query has to draw one as well, or the wait lasts the full timeout.
  if (replies.answered && replies.sixel && !replies.kitty) {
    write_all(out, kSixelLimitQuery);
    ProbeReplies limit = parse_probe_replies(read_replies(in, timeout_ms));
    largest_image = limit.sixel_limit;
    // Keys typed during the second wait follow those of the first. The second answer also replaces
    // the first for the flush below, as it too may come late.
    replies.other += limit.other;
    replies.answered = limit.answered;
  }
  // A terminal that did not answer in time may still do so: what it says then would
  // arrive as keys.
  if (!replies.answered) tcflush(in, TCIFLUSH);
  tcsetattr(in, TCSANOW, &saved);
  // Keeps the earliest keys and drops those beyond what can be put back.
  if (replies.other.size() > kMostTypeahead) replies.other.resize(kMostTypeahead);
  return {graphics_from_replies(replies), std::move(replies.other), largest_image};
}

// Whole pixels, rounded down: 1280 pixels over 80 columns give 16. The check on columns and rows
// prevents a division by zero; a terminal that reports no pixel size gives 0 by 0.
CellPixels cell_pixels(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
}

}  // namespace pc::host
