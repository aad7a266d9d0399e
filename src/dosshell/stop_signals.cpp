#include "dosshell/stop_signals.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include "host_base/fatal_signals.h"

namespace dosshell {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

struct Caught {
  std::array<int, 64> numbers{};
  std::array<struct sigaction, 64> previous{};
  size_t count = 0;
};
Caught caught_list;

bool is_fault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE || number == SIGTRAP ||
         number == SIGSYS;
}

extern "C" void note_signal(int number) {
  if (caught_signal == 0) caught_signal = number;
}

}  // namespace

StopSignals::StopSignals() {
  caught_signal = 0;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (int number : pc::host::fatal_signals()) sigaddset(&action.sa_mask, number);
  // No SA_RESETHAND: a second signal must not end the program before the target is put back.
  // No SA_RESTART either, though DOS's reads and writes go on after an interruption anyway.
  action.sa_flags = 0;
  caught_list.count = 0;
  for (int number : pc::host::fatal_signals()) {
    if (is_fault(number) || caught_list.count == caught_list.numbers.size()) continue;
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    if (sigaction(number, &action, nullptr) != 0) continue;
    caught_list.numbers[caught_list.count] = number;
    caught_list.previous[caught_list.count] = found;
    ++caught_list.count;
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < caught_list.count; ++i) sigaction(caught_list.numbers[i], &caught_list.previous[i], nullptr);
  caught_list.count = 0;
}

int StopSignals::caught() const { return caught_signal; }

void StopSignals::end_if_caught() {
  const int number = caught_signal;
  if (number == 0) return;
  std::fflush(nullptr);  // while a broken pipe's SIGPIPE is still only noted
  for (size_t i = 0; i < caught_list.count; ++i) sigaction(caught_list.numbers[i], &caught_list.previous[i], nullptr);
  caught_list.count = 0;
  // The action found first, so a presenter that changed the terminal puts it back; then the
  // default, should that action have returned.
  raise(number);
  pc::host::end_by_signal(number);
}

}  // namespace dosshell
