#include "dgxconv/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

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

}  // namespace

std::string grouped_number(uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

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

std::string progress_line(const ProgressFigures& figures, unsigned width, bool colours) {
  const double rate = figures.seconds > 0 ? double(figures.done) / figures.seconds : 0;
  const std::string counts =
      grouped_number(figures.done) + "/" + grouped_number(figures.total) + (figures.total_known ? "" : "+");
  const std::string failed = grouped_number(figures.failed) + " failed";
  std::string text = counts + "  " + failed + "  " + grouped_number(uint64_t(rate + 0.5)) + " files/s";
  if (figures.total_known && rate > 0) {
    text += "  " + clock_time(uint64_t(double(figures.total - std::min(figures.done, figures.total)) / rate + 0.999)) +
            " left";
  }
  const unsigned room = width > text.size() + 2 ? unsigned(width - text.size() - 2) : 0;  // a blank, the last column
  // No bar: the figures alone, cut short of the last column by what shows, colours or not.
  if (room < kNarrowestBar && text.size() + 1 > width) text.resize(width > 1 ? width - 1 : 0);
  if (colours && figures.failed > 0 && counts.size() + 2 < text.size()) {
    const size_t start = counts.size() + 2;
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
    warned += outcome.warned ? 1 : 0;
    return;
  }
  ++failed;
  // Codes first, in order; 0 (no code) after them.
  const int order = outcome.problem.code == 0 ? INT32_MAX : outcome.problem.code;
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
    lines.push_back("dgxconv: " + std::string(widest - number.size() + 2, ' ') + number + "  " + key.second + "\n");
  }
  return lines;
}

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
  if (style_.progress) ticker_ = std::thread([this] { tick(); });
}

RunReport::~RunReport() { end({}); }

void RunReport::tick() {
  std::unique_lock guard(lock_);
  if (stop_asked_.wait_for(guard, kFirstDrawAfter, [this] { return stopping_; })) return;
  do {
    draw_locked();
  } while (!stop_asked_.wait_for(guard, kRedrawEvery, [this] { return stopping_; }));
}

void RunReport::draw_locked() {
  const auto [total, known] = found_();
  ProgressFigures figures{done_, failed_, total, known, clock_.seconds()};
  const std::string line = progress_line(figures, terminal_width(errors_), style_.colours);
  std::fputs(("\r" + line + "\033[K").c_str(), errors_);
  shown_ = true;
}

void RunReport::take_off_locked() {
  if (!shown_) return;
  std::fputs(kTakeOff, errors_);
  shown_ = false;
}

void RunReport::completed(bool failed) {
  std::lock_guard guard(lock_);
  ++done_;
  failed_ += failed ? 1 : 0;
}

void RunReport::write(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::lock_guard guard(lock_);
  // The next tick draws the progress line again below them.
  take_off_locked();
  for (const std::string& line : lines) std::fputs(line.c_str(), errors_);
}

void RunReport::end(const std::vector<std::string>& summary) {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  stop_asked_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  std::lock_guard guard(lock_);
  take_off_locked();
  for (const std::string& line : summary) std::fputs(line.c_str(), errors_);
}

}  // namespace dgxconv
