/*
 * Reports on a running batch: a progress line redrawn by its own thread, messages printed above
 * it, and a summary at the end. Jobs call completed() and write() while the ticker draws, all
 * under one lock; end() stops the ticker before it restores the signal handlers and prints the
 * summary. The handlers take the line off before the program ends or stops, and add up the time
 * spent stopped so that RunClock can leave it out. They share one global state, so only one
 * RunReport may exist at a time.
 */
#include "dgxconv/report.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "host_base/descriptor_write.h"
#include "host_base/fatal_signals.h"

namespace dgxconv {

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstDrawAfter = 500ms;
constexpr auto kRedrawEvery = 100ms;  // ten times a second at most
constexpr unsigned kWidestBar = 30;
constexpr unsigned kNarrowestBar = 10;
constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kPlain = "\033[0m";
constexpr const char* kTakeOff = "\r\033[K";  // to the line's start, the line cleared

// The width includes both brackets and must be at least 2, or the subtraction wraps. Width 12 at
// 0.5 gives 10 places inside: five '=', a '>' and four blanks. A full bar has no '>'. Colour codes
// take up no columns.
std::string bar(double fraction, unsigned width, bool colours) {
  const unsigned inside = width - 2;
  const unsigned filled = unsigned(std::clamp(fraction, 0.0, 1.0) * inside);
  const std::string done = std::string(filled, '=') + (filled < inside ? ">" : "");
  const std::string rest(inside - done.size(), ' ');
  return colours ? "[" + std::string(kGreen) + done + kPlain + rest + "]" : "[" + done + rest + "]";
}

unsigned terminal_width(std::FILE* stream) {
  struct winsize size;
  if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// What the signal handlers of a run's report use: the bytes that take the progress line off
// while it shows, where to write them, and how long the program was stopped.
struct OnSignal {
  int descriptor = -1;
  // Empty while no line shows, which tells the handlers to write nothing.
  pc::host::SignalBytes<8> take_off;
  pc::host::FatalSignalCatcher fatal;
  // Whether stop_action holds a handler that end() has to put back.
  bool stop_caught = false;
  struct sigaction stop_action {};
  std::atomic<int64_t> stopped_nanoseconds{0};
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "a handler may only touch lock-free atomics");
// Global because a signal handler is given only the signal's number.
OnSignal on_signal;

// Called within a handler, where POSIX permits clock_gettime.
int64_t monotonic_nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void write_take_off() {
  const std::string_view bytes = on_signal.take_off.view();
  if (!bytes.empty()) pc::host::write_fully(on_signal.descriptor, bytes);
}

extern "C" void end_without_line(int number) {
  write_take_off();
  pc::host::end_by_signal(number);
}

// The next tick draws the line again once the program is continued.
extern "C" void stop_without_line(int number) {
  // The handler may interrupt code between a failed call and its look at errno.
  const int saved_errno = errno;
  write_take_off();
  const int64_t stopped_at = monotonic_nanoseconds();
  // Returns once the program is continued, so the difference taken next is the time it was
  // stopped.
  pc::host::stop_by_signal(number);
  on_signal.stopped_nanoseconds.fetch_add(monotonic_nanoseconds() - stopped_at, std::memory_order_relaxed);
  errno = saved_errno;
}

double stopped_seconds() { return double(on_signal.stopped_nanoseconds.load(std::memory_order_relaxed)) / 1e9; }

}  // namespace

// Stops from before this clock started are remembered so as not to be subtracted: with 2 s stopped
// before, 5 s by now and 10 s elapsed, seconds() gives 7.
RunClock::RunClock() : start_(std::chrono::steady_clock::now()), stopped_before_(stopped_seconds()) {}

double RunClock::seconds() const {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  return std::max(0.0, elapsed - (stopped_seconds() - stopped_before_));
}

std::string grouped_number(uint64_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so positions still to come do not shift: 1234567 becomes 1234,567 and
  // then 1,234,567.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Hours appear only when there are some: 65 gives 1:05 and 3725 gives 1:02:05.
std::string clock_time(uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", seconds / 3600, unsigned(seconds / 60 % 60),
                  unsigned(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  }
  return text;
}

// Builds the figures first and gives the bar what width remains. All measuring is done before
// colour codes go in, as these add bytes but no columns.
std::string progress_line(const ProgressFigures& figures, unsigned width, bool colours) {
  const double rate = figures.seconds > 0 ? double(figures.done) / figures.seconds : 0;
  const std::string counts =
      grouped_number(figures.done) + "/" + grouped_number(figures.total) + (figures.total_known ? "" : "+");
  const std::string failed = grouped_number(figures.failed) + " failed";
  std::string text = counts + "  " + failed + "  " + grouped_number(uint64_t(rate + 0.5)) + " files/s";
  if (figures.total_known && rate > 0) {
    // Rounds up, so that a remaining fraction of a second does not show as 0:00: 151 files at 5 a
    // second are 30.2 s and show as 0:31. The min keeps the unsigned subtraction from wrapping if
    // done is ahead of total.
    text += "  " + clock_time(uint64_t(double(figures.total - std::min(figures.done, figures.total)) / rate + 0.999)) +
            " left";
  }
  // With 40 characters of text in 80 columns, 38 are left and the bar takes its limit of 30.
  const unsigned room = width > text.size() + 2 ? unsigned(width - text.size() - 2) : 0;  // a blank, the last column
  // No bar: the figures alone, cut short of the last column by what shows, colours or not.
  if (room < kNarrowestBar && text.size() + 1 > width) text.resize(width > 1 ? width - 1 : 0);
  if (colours && figures.failed > 0 && counts.size() + 2 < text.size()) {
    const size_t start = counts.size() + 2;
    // The end code goes in first, so start still points at the failed count. A text cut short
    // within that count gets the code at its end, so the red does not run on.
    text.insert(std::min(start + failed.size(), text.size()), kPlain);
    text.insert(start, kRed);
  }
  if (room < kNarrowestBar) return text;
  const double fraction = figures.total > 0 ? double(figures.done) / double(figures.total) : 0;
  return bar(fraction, std::min(room, kWidestBar), colours) + " " + text;
}

void RunTally::count(const InputOutcome& outcome) {
  if (!outcome.failed) {
    ++converted;
    // Warnings are a part of the converted files, not a third group.
    warned += outcome.warned ? 1 : 0;
    return;
  }
  ++failed;
  // Codes first, in order; 0 (no code) after them.
  const int order = outcome.problem.code == 0 ? INT32_MAX : outcome.problem.code;
  // Failures with the same code and message share one counter and so one line of the summary.
  ++failures_[{order, outcome.problem.message}];
}

std::vector<std::string> RunTally::summary_lines(double seconds) const {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  std::string first = "dgxconv: " + grouped_number(converted) + " converted";
  if (warned > 0) first += " (" + grouped_number(warned) + " with warning 33)";
  first += ", " + grouped_number(failed) + " failed, " + time + "\n";
  std::vector<std::string> lines = {first};
  size_t widest = 0;
  for (const auto& [key, count] : failures_) widest = std::max(widest, grouped_number(count).size());
  for (const auto& [key, count] : failures_) {
    const std::string number = grouped_number(count);
    // Right-aligns the counts: beside 1,204, a count of 12 gets five blanks and 1,204 itself two.
    lines.push_back("dgxconv: " + std::string(widest - number.size() + 2, ' ') + number + "  " + key.second + "\n");
  }
  return lines;
}

// Colours depend on progress, so quiet, a dumb terminal or redirected errors turn off both. An
// empty NO_COLOR counts as unset.
ReportStyle report_style(std::FILE* errors, bool quiet) {
  const char* terminal = std::getenv("TERM");
  const bool dumb = terminal != nullptr && std::strcmp(terminal, "dumb") == 0;
  const char* no_color = std::getenv("NO_COLOR");
  ReportStyle style;
  style.progress = !quiet && !dumb && ::isatty(fileno(errors)) == 1;
  style.colours = style.progress && (no_color == nullptr || no_color[0] == '\0');
  return style;
}

RunReport::RunReport(std::FILE* errors, ReportStyle style, const RunClock& clock,
                     std::function<std::pair<size_t, bool>()> found)
    : errors_(errors), style_(style), clock_(clock), found_(std::move(found)) {
  // A stop is caught whether the line shows or not, so that the run's time leaves it out.
  on_signal.descriptor = fileno(errors_);
  // Descriptor and bytes are set before any handler is installed, since a signal may arrive right
  // after.
  on_signal.take_off.clear();
  struct sigaction found_action {};
  // Only the default action is replaced; a SIGTSTP that is ignored or already handled stays so.
  if (::sigaction(SIGTSTP, nullptr, &found_action) == 0 && found_action.sa_handler == SIG_DFL) {
    struct sigaction action {};
    action.sa_handler = stop_without_line;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the stop resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    on_signal.stop_caught = ::sigaction(SIGTSTP, &action, &on_signal.stop_action) == 0;
  }
  if (style_.progress) {
    on_signal.fatal.install(end_without_line);
    ticker_ = std::thread([this] { tick(); });
  }
  catching_ = true;
}

// Covers a report destroyed without end(). After an earlier end() there is no thread to join and
// no handler to restore.
RunReport::~RunReport() { end({}); }

void RunReport::tick() {
  std::unique_lock guard(lock_);
  // A run that ends within the first half second never shows a line. The wait releases the lock,
  // so jobs can report meanwhile.
  if (stop_asked_.wait_for(guard, kFirstDrawAfter, [this] { return stopping_; })) return;
  do {
    draw_locked();
  } while (!stop_asked_.wait_for(guard, kRedrawEvery, [this] { return stopping_; }));
}

// Needs lock_ held. found_ is called under it and so must not call back into this report, whose
// methods take the same lock.
void RunReport::draw_locked() {
  const auto [total, known] = found_();
  ProgressFigures figures{done_, failed_, total, known, clock_.seconds()};
  const std::string line = progress_line(figures, terminal_width(errors_), style_.colours);
  // Ready for a signal before the line is there: taking off a line not yet drawn costs nothing.
  (void)on_signal.take_off.set(kTakeOff);
  std::fputs(("\r" + line + "\033[K").c_str(), errors_);
  shown_ = true;
}

void RunReport::take_off_locked() {
  if (!shown_) return;
  std::fputs(kTakeOff, errors_);
  // Cleared only after the line is gone: a signal in between clears it twice, whereas the other
  // order could leave it standing.
  on_signal.take_off.clear();
  shown_ = false;
}

void RunReport::completed(bool failed) {
  std::lock_guard guard(lock_);
  ++done_;
  failed_ += failed ? 1 : 0;
}

void RunReport::write(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // Held for all the lines, so that those of one call stay together.
  std::lock_guard guard(lock_);
  // The next tick draws the progress line again below them.
  take_off_locked();
  for (const std::string& line : lines) std::fputs(line.c_str(), errors_);
}

void RunReport::end(const std::vector<std::string>& summary) {
  {
    std::lock_guard guard(lock_);
    // Set under the lock, so the ticker cannot miss it between its check and its wait. The lock is
    // released again before the join, as the ticker needs it to wake and leave.
    stopping_ = true;
  }
  stop_asked_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  std::lock_guard guard(lock_);
  // Taken off while the handlers are still in place, so a signal up to here still finds the line
  // covered.
  take_off_locked();
  if (catching_) {
    on_signal.fatal.remove();
    if (on_signal.stop_caught) ::sigaction(SIGTSTP, &on_signal.stop_action, nullptr);
    on_signal.stop_caught = false;
    catching_ = false;
  }
  for (const std::string& line : summary) std::fputs(line.c_str(), errors_);
}

}  // namespace dgxconv
