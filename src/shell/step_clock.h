// The clock and the sleeps of the control thread, behind an interface so that
// tests drive the 10 ms step loop, the waits and the countdowns without real
// time.
#pragma once

#include <chrono>

namespace qhv {

class StepClock {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  virtual ~StepClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepUntil(TimePoint DEADLINE) = 0;
  void sleepFor(Duration PERIOD) { sleepUntil(now() + PERIOD); }
};

// The real steady clock and thread sleeps.
class SteadyStepClock final : public StepClock {
 public:
  TimePoint now() override;
  void sleepUntil(TimePoint DEADLINE) override;
};

// A clock that only moves when it sleeps (or when advanced by a test).
class ManualStepClock final : public StepClock {
 public:
  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint DEADLINE) override {
    if (DEADLINE > now_) now_ = DEADLINE;
  }
  void advance(Duration PERIOD) { now_ += PERIOD; }

 private:
  TimePoint now_{};
};

// The control thread's clock (the real one unless a test installed another).
StepClock& gf_stepClock();
void gf_setStepClock(StepClock* CLOCK);

}  // namespace qhv
