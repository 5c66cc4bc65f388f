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
  virtual void sleepUntil(TimePoint deadline) = 0;
  void sleepFor(Duration period) { sleepUntil(now() + period); }
};

// The real steady clock and thread sleeps.
class SteadyStepClock final : public StepClock {
 public:
  TimePoint now() override;
  void sleepUntil(TimePoint deadline) override;
};

// A clock that only moves when it sleeps (or when advanced by a test).
class ManualStepClock final : public StepClock {
 public:
  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  void advance(Duration period) { now_ += period; }

 private:
  TimePoint now_{};
};

// The control thread's clock (the real one unless a test installed another).
StepClock& gf_stepClock();
void gf_setStepClock(StepClock* clock);

}  // namespace qhv
