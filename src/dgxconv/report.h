// What a run tells on standard error beside the inputs' own lines: a progress line at the bottom
// of a terminal while the run lasts, and a summary at its end.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dgxconv/batch.h"

namespace dgxconv {

// 9988 as "9,988".
std::string grouped_number(uint64_t number);

// Whole seconds as a clock shows them: "0:07", "12:00", "1:02:03".
std::string clock_time(uint64_t seconds);

// What a progress line shows.
struct ProgressFigures {
  size_t done = 0;
  size_t failed = 0;
  size_t total = 0;          // the inputs found so far
  bool total_known = false;  // every input is found
  double seconds = 0;        // since the run started
};

// "[=====>     ] 4,211/10,000  12 failed  9,870 files/s  0:01 left": narrower than width, so a
// terminal never wraps it, the bar left out where there is no room; "5,000+" and no time left
// while inputs are still being found. With colours the bar is green and failures red.
std::string progress_line(const ProgressFigures& figures, unsigned width, bool colours);

// The inputs' outcomes, counted for the summary.
class RunTally {
 public:
  void count(const InputOutcome& outcome);
  size_t inputs() const { return converted + failed; }
  // "dgxconv: 9,988 converted, 12 failed, 0.98 s", then a line for each message of the failures,
  // by code, with how many had it.
  std::vector<std::string> summary_lines(double seconds) const;

  size_t converted = 0;
  size_t failed = 0;
  size_t warned = 0;

 private:
  // Failures by code, those of no code (the system's, the run's own refusals) after them by
  // their message.
  std::map<std::pair<int, std::string>, size_t> failures_;
};

struct ReportStyle {
  bool progress = false;  // a progress line: standard error is a terminal that can take one
  bool colours = false;
};

// A progress line where errors is a terminal (not a dumb one) and quiet is not asked for; its
// colours unless NO_COLOR is set.
ReportStyle report_style(std::FILE* errors, bool quiet);

// The time since a run started, without the time it was stopped (Ctrl-Z) while a RunReport
// caught the stop: its rate and time are those of its work.
class RunClock {
 public:
  RunClock();
  double seconds() const;

 private:
  std::chrono::steady_clock::time_point start_;
  double stopped_before_;
};

// Writes the inputs' lines to errors, and with style.progress keeps a progress line below them:
// drawn once the run has lasted half a second, then at most ten times a second, taken off before
// each input's lines (which scroll above it), at the end, before the summary, and by a signal
// that ends or stops the program, so the shell's words start on a clean line.
class RunReport {
 public:
  // found tells how many inputs there are so far, and whether that is all (any thread).
  RunReport(std::FILE* errors, ReportStyle style, const RunClock& clock,
            std::function<std::pair<size_t, bool>()> found);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  void completed(bool failed);                        // an input is done, in any order
  void write(const std::vector<std::string>& lines);  // an input's lines, in input order
  void end(const std::vector<std::string>& summary);  // the progress line off, the summary out

 private:
  void tick();
  void draw_locked();
  void take_off_locked();

  std::FILE* errors_;
  const ReportStyle style_;
  const RunClock& clock_;
  std::function<std::pair<size_t, bool>()> found_;
  std::mutex lock_;  // errors_ and what follows
  std::condition_variable stop_asked_;
  bool stopping_ = false;
  bool shown_ = false;  // the progress line is on the terminal's last line
  size_t done_ = 0;
  size_t failed_ = 0;
  std::thread ticker_;
  bool catching_ = false;  // the signals, until end()
};

}  // namespace dgxconv
