#include "pc/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace pc {

uint64_t SystemClock::now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The same clock as steady_clock's, read from the last timer tick: no counter is read.
uint64_t SystemClock::coarse_now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return uint64_t(now.tv_sec) * 1'000'000u + uint64_t(now.tv_nsec) / 1000u;
}

void SystemClock::sleep_us(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

}  // namespace pc
