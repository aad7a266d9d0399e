#include "dosshell/stop_signals.h"

#include <signal.h>

#include <cstdio>

#include "host_base/fatal_signals.h"

namespace dosshell {

namespace {

// Held in the mask rather than caught: no action changes, so none has to be put back, and
// a signal waits, pending, until the copy looks for it.
struct Held {
  sigset_t signals{};  // those held here, not already held by the mask found
  sigset_t found{};    // the mask found
  int noted = 0;       // the first signal seen; 0 while none came
};
Held held;

bool is_fault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE || number == SIGTRAP ||
         number == SIGSYS;
}

bool ignored(int number) {
  struct sigaction found {};
  return sigaction(number, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN;
}

// An ignored signal comes only because it is held; taken, it is gone as if never sent.
void take(int number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  const timespec now{};
  while (sigtimedwait(&only, nullptr, &now) == number) {
  }
}

}  // namespace

StopSignals::StopSignals() {
  held.noted = 0;
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int number : pc::host::fatal_signals()) {
    if (!is_fault(number)) sigaddset(&fatal, number);
  }
  sigprocmask(SIG_BLOCK, &fatal, &held.found);
  sigemptyset(&held.signals);
  for (int number : pc::host::fatal_signals()) {
    if (sigismember(&fatal, number) == 1 && sigismember(&held.found, number) == 0) sigaddset(&held.signals, number);
  }
}

StopSignals::~StopSignals() {
  // One that came after the last look ends the program here, with the command done.
  if (caught() != 0) end_if_caught();
  sigprocmask(SIG_SETMASK, &held.found, nullptr);
}

// Of signals waiting together, the lowest first, as the kernel would deliver them.
int StopSignals::caught() const {
  if (held.noted != 0) return held.noted;
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&held.signals, number) != 1 || sigismember(&pending, number) != 1) continue;
    if (ignored(number)) {
      take(number);
      continue;
    }
    held.noted = number;
    break;
  }
  return held.noted;
}

void StopSignals::end_if_caught() {
  const int number = held.noted;
  if (number == 0) return;
  std::fflush(nullptr);  // while a broken pipe's SIGPIPE still waits
  // Only the one noted goes to the action found, so a presenter that changed the terminal puts
  // it back; then the default, should that action have returned.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  pc::host::end_by_signal(number);
}

}  // namespace dosshell
