// The signals that end a program by default, caught by a program that has changed the
// terminal so that it can put the terminal back first and still end as the signal would.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <span>

namespace pc::host {

// Each signal whose default action ends the program (signal(7)), the real-time ones included.
std::span<const int> fatal_signals();

class FatalSignalCatcher {
 public:
  // Catches each fatal signal that is not ignored (a SIGHUP nohup ignores stays ignored) with
  // `handler`. The action goes back to the default as a signal arrives, and the other fatal
  // signals wait while the handler runs, so one restore is never cut short by another. The
  // handler runs only in the process that installed it: in a child forked from it, until the
  // child execs, the signal has its default action.
  void install(void (*handler)(int));
  // Puts back the actions install() found.
  void remove();

 private:
  static constexpr size_t kCapacity = 64;
  int numbers_[kCapacity] = {};
  struct sigaction previous_[kCapacity] = {};
  void (*previous_handlers_[kCapacity])(int) = {};
  pid_t previous_processes_[kCapacity] = {};
  size_t count_ = 0;
  bool installed_ = false;
};

// For handlers (both are async-signal-safe). end_by_signal ends the program by `number` with
// its default action, a core dump where that is the default, so a shell sees 128 + number.
[[noreturn]] void end_by_signal(int number);
// stop_by_signal stops the program as an uncaught SIGTSTP would, and returns once it is
// continued, with the calling handler catching the signal again.
void stop_by_signal(int number);

}  // namespace pc::host
