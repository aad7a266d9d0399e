// The signals that would end dosshell half-way through a command, held back until its
// target is as it was: the handler only notes the first one, and the copy looks at the note.
#pragma once

namespace dosshell {

// Catches, for its lifetime, each signal whose default action ends the program and that is
// not ignored, except those of a fault in the program itself (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS), whose handler could not return. A second signal, such as the
// hang-up a terminal sends beside the one the caller passes on, is noted, never fatal.
// One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // puts back the actions found
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal caught; 0 while none came.
  int caught() const;
  // With a signal caught: puts the actions back and ends the program by that signal, as it
  // would have ended without us (128 + N to a shell). Returns when none came.
  void end_if_caught();
};

}  // namespace dosshell
