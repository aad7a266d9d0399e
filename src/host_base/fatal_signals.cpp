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

// What each caught signal runs, and in which process: the handlers are the program's, and a
// child forked from it (until it execs) is not the program, so there the default acts, as it
// will after exec. Between fork and exec, the handler could otherwise put back a terminal or
// write to it for a program that is still running.
using Handler = void (*)(int);
struct Caught {
  volatile Handler handler = nullptr;
  volatile pid_t process = 0;
};
std::array<Caught, NSIG> caught;

extern "C" void run_handler(int number) {
  const Caught& entry = caught[size_t(number)];
  const Handler handler = entry.handler;
  if (handler == nullptr || getpid() != entry.process) end_by_signal(number);
  handler(number);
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
  const pid_t process = getpid();
  struct sigaction action {};
  action.sa_handler = run_handler;
  sigemptyset(&action.sa_mask);
  for (int number : fatal_signals()) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESETHAND;
  count_ = 0;
  for (int number : fatal_signals()) {
    if (count_ == kCapacity) break;
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    Caught& entry = caught[size_t(number)];
    previous_handlers_[count_] = entry.handler;
    previous_processes_[count_] = entry.process;
    entry.process = process;  // before the handler: a signal arriving in between finds both
    entry.handler = handler;
    if (sigaction(number, &action, nullptr) != 0) {
      entry.handler = previous_handlers_[count_];
      entry.process = previous_processes_[count_];
      continue;
    }
    numbers_[count_] = number;
    previous_[count_] = found;
    ++count_;
  }
  installed_ = true;
}

void FatalSignalCatcher::remove() {
  if (!installed_) return;
  for (size_t i = 0; i < count_; ++i) {
    sigaction(numbers_[i], &previous_[i], nullptr);
    Caught& entry = caught[size_t(numbers_[i])];
    entry.handler = previous_handlers_[i];
    entry.process = previous_processes_[i];
  }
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
