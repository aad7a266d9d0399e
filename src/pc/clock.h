// Time as the machine sees it: the host's steady clock, or a virtual one for tests.
#pragma once
#include <cstdint>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now_us() = 0;
  // The time to within a few milliseconds, cheap enough to read at every service call;
  // reading it never moves a virtual clock.
  virtual uint64_t coarse_now_us() = 0;
  virtual void sleep_us(uint64_t us) = 0;
};

class SystemClock final : public Clock {
 public:
  uint64_t now_us() override;
  uint64_t coarse_now_us() override;
  void sleep_us(uint64_t us) override;
};

// Advances by a fixed step at every reading, so waits on the tick counter end at once.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t step_us = 55'000) : step_us_(step_us) {}
  uint64_t now_us() override { return now_us_ += step_us_; }
  uint64_t coarse_now_us() override { return now_us_; }
  void sleep_us(uint64_t us) override { now_us_ += us; }

 private:
  uint64_t step_us_;
  uint64_t now_us_ = 0;
};

}  // namespace pc
