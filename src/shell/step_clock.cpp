// The real step clock and the installed one.
#include "shell/step_clock.h"

#include <atomic>
#include <thread>

namespace qhv {

StepClock::TimePoint SteadyStepClock::now() { return Clock::now(); }

void SteadyStepClock::sleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

namespace {

SteadyStepClock steadyClock;
std::atomic<StepClock*> installedClock{&steadyClock};

}  // namespace

StepClock& gf_stepClock() { return *installedClock.load(); }
void gf_setStepClock(StepClock* clock) { installedClock = clock ? clock : &steadyClock; }

}  // namespace qhv
