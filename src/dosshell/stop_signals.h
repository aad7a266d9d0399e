// The signals that would end dosshell half-way through a command, held back until its
// target is as it was: they wait in the mask, and the copy looks for them.
#pragma once

namespace dosshell {

// Holds, for its lifetime, each signal whose default action ends the program, except those
// of a fault in the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS), which
// cannot wait. A signal ignored stays ignored, one the mask found holds stays held, and a
// second signal, such as the hang-up a terminal sends beside the one the caller passes on,
// waits too, never fatal. No action changes. One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // puts back the mask found, ending the program first by a signal that came
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal that came, looked for now and then kept; 0 while none came.
  int caught() const;
  // With a signal caught: ends the program by that signal, as it would have ended without us
  // (128 + N to a shell). Returns when none came; looks only at what caught() saw.
  void end_if_caught();
};

}  // namespace dosshell
