// The timer-resolution guard: on Windows it raises the system timer to 1 ms
// for the life of a scope. Linux timers are fine-grained already, so the guard
// does nothing; callers keep the scope so that both builds read the same.
#pragma once

namespace qhv {

class TimerResolutionGuard {
 public:
  explicit TimerResolutionGuard(unsigned /*PERIOD_MS*/ = 1) {}
  ~TimerResolutionGuard() = default;
  TimerResolutionGuard(const TimerResolutionGuard&) = delete;
  TimerResolutionGuard& operator=(const TimerResolutionGuard&) = delete;
};

}  // namespace qhv
