// The 10 ms steps of the control thread on the real clock, inside the
// timer-resolution guard the run loop holds: the platform's sleeps must be
// fine enough for the step schedule (on Windows the guard raises the timer to
// 1 ms; here the system's timers must be that fine already).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/timer_resolution.h"
#include "shell/run_loop.h"
#include "shell/step_clock.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;

TEST(StepPace, TheRealClockKeepsTheTenMillisecondScheduleInsideTheTimerGuard) {
  constexpr std::size_t stepCount = 100;
  SteadyStepClock clock;
  std::vector<StepClock::TimePoint> starts;
  starts.reserve(stepCount);
  const TimerResolutionGuard timerResolution(1);
  const StepClock::TimePoint begin = clock.now();
  gf_runDeadlineLoop(
      clock,
      [&] {
        starts.push_back(clock.now());
        return starts.size() < stepCount;
      },
      [] { return false; });
  ASSERT_EQ(starts.size(), stepCount);

  std::vector<StepClock::Duration> intervals;
  for (std::size_t k = 1; k < stepCount; ++k) {
    // The loop skips a sleep of less than a whole millisecond, no more.
    EXPECT_GE(starts[k] - begin, k * stepPeriod - 1ms) << "step " << k << " came early";
    intervals.push_back(starts[k] - starts[k - 1]);
  }
  // A coarse timer (the 15.6 ms of an unraised Windows timer) shows in the
  // typical step; a late step on a busy machine is caught up and does not.
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  const StepClock::Duration median = intervals[intervals.size() / 2];
  EXPECT_GE(median, 9ms);
  EXPECT_LE(median, 11ms);
  EXPECT_LE(starts.back() - begin, (stepCount - 1) * stepPeriod + 100ms) << "the schedule drifted";
}

}  // namespace
}  // namespace qhv
