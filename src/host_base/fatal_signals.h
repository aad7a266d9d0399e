// The signals that end a program by default, caught by a program that has changed the
// terminal so that it can put the terminal back first and still end as the signal would.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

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

// Bytes prepared for a signal handler to send, in a fixed buffer: a handler may not allocate.
// What does not fit is refused whole (and asserted in a debug build), never cut, since a
// sequence cut short is worse than none. A handler sees the old content or the new, whole,
// whenever it comes: a change is written where view() does not look, then published in one
// lock-free store.
template <size_t N>
class SignalBytes {
  static_assert(N > 0 && N <= UINT32_MAX / 2);
  static_assert(std::atomic<uint32_t>::is_always_lock_free, "a handler may only read lock-free atomics");

 public:
  static constexpr size_t capacity = N;

  // Replaces the content; false, and the content as it was, when `bytes` are more than N.
  [[nodiscard]] bool set(std::string_view bytes) {
    if (!fits(bytes.size())) return false;
    const uint32_t spare = slot(state_.load(std::memory_order_relaxed)) ^ 1;
    if (!bytes.empty()) std::memcpy(slots_[spare], bytes.data(), bytes.size());
    publish(spare, bytes.size());
    return true;
  }
  // Adds to the end; false, and the content as it was, when the whole would be more than N.
  // Past the published length, so the content up to it stays as a handler reads it.
  [[nodiscard]] bool append(std::string_view bytes) {
    const uint32_t state = state_.load(std::memory_order_relaxed);
    if (!fits(length(state) + bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(slots_[slot(state)] + length(state), bytes.data(), bytes.size());
    publish(slot(state), length(state) + bytes.size());
    return true;
  }
  // Safe in a handler, as view() and empty() are. A handler that returns may clear only
  // while set() and append() are kept from it (its signal blocked), or they would publish
  // over the clearing.
  void clear() { publish(slot(state_.load(std::memory_order_relaxed)), 0); }

  // Valid until the next set() or append().
  std::string_view view() const {
    const uint32_t state = state_.load(std::memory_order_acquire);
    return {slots_[slot(state)], length(state)};
  }
  bool empty() const { return length(state_.load(std::memory_order_acquire)) == 0; }

 private:
  static bool fits(size_t size) {
    assert(size <= N && "bytes for a signal handler do not fit their buffer");
    return size <= N;
  }
  static uint32_t slot(uint32_t state) { return state & 1; }
  static size_t length(uint32_t state) { return state >> 1; }
  void publish(uint32_t slot_index, size_t size) {
    state_.store(uint32_t(size) << 1 | slot_index, std::memory_order_release);
  }

  char slots_[2][N] = {};
  std::atomic<uint32_t> state_{0};  // the length, and the slot that holds it in bit 0
};

// For handlers (both are async-signal-safe). end_by_signal ends the program by `number` with
// its default action, a core dump where that is the default, so a shell sees 128 + number.
[[noreturn]] void end_by_signal(int number);
// stop_by_signal stops the program as an uncaught SIGTSTP would, and returns once it is
// continued, with the calling handler catching the signal again.
void stop_by_signal(int number);

}  // namespace pc::host
