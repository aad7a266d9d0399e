#include "host_base/fatal_signals.h"

#include <unistd.h>

#include <array>

namespace pc::host {

namespace {

constexpr int kNamedFatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

struct SignalList {
  std::array<int, 64> numbers{};
  size_t count = 0;
};

// The real-time range is only known at run time: the C library keeps its first few.
SignalList list_fatal_signals() {
  SignalList list;
  for (int number : kNamedFatalSignals) list.numbers[list.count++] = number;
  for (int number = SIGRTMIN; number <= SIGRTMAX && list.count < list.numbers.size(); ++number) {
    list.numbers[list.count++] = number;
  }
  return list;
}

void set_default_action(int number, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, previous);
}

void unblock(int number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace

std::span<const int> fatal_signals() {
  static const SignalList list = list_fatal_signals();
  return {list.numbers.data(), list.count};
}

void FatalSignalCatcher::install(void (*handler)(int)) {
  if (installed_) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int number : fatal_signals()) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESETHAND;
  count_ = 0;
  for (int number : fatal_signals()) {
    if (count_ == kCapacity) break;
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    if (sigaction(number, &action, nullptr) != 0) continue;
    numbers_[count_] = number;
    previous_[count_] = found;
    ++count_;
  }
  installed_ = true;
}

void FatalSignalCatcher::remove() {
  if (!installed_) return;
  for (size_t i = 0; i < count_; ++i) sigaction(numbers_[i], &previous_[i], nullptr);
  count_ = 0;
  installed_ = false;
}

void end_by_signal(int number) {
  set_default_action(number, nullptr);
  unblock(number);
  raise(number);
  _exit(128 + number);  // not reached: the default action has ended the program
}

void stop_by_signal(int number) {
  struct sigaction ours {};
  set_default_action(number, &ours);
  unblock(number);
  raise(number);
  sigaction(number, &ours, nullptr);
}

}  // namespace pc::host
