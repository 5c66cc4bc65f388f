// One run of the traffic service on the control thread: start the simulator
// link, wait for a flight and the user's position, connect RealTraffic, start
// the UDP readers, then drive everything with a fixed 10 ms step. Once per
// simulator second the step also runs the one-second work and the scheduler.
#pragma once

#include <functional>

#include "shell/step_clock.h"

namespace qhv {

inline constexpr StepClock::Duration stepPeriod = std::chrono::milliseconds(10);

// The 10 ms deadline loop: runs step until it returns false, sleeping until
// each deadline when at least a whole millisecond remains. When secondArrived
// reports a simulator second, the schedule is re-anchored on now. The
// deadline advances by exactly one period per step, so late steps are
// followed by shorter sleeps until the schedule is caught up.
void gf_runDeadlineLoop(StepClock& clock, const std::function<bool()>& step,
                        const std::function<bool()>& secondArrived);

void runTrafficLoop();
bool waitForUserAircraft();
bool mainLoopStep();
void flightNotRunning();
void secondTick();
void periodicTasks();
// The window's requests that touch what this thread owns: the parked
// aircraft's nav lights, a new destination's park airport, the automatic
// range (part of the one-second work; the start-up calls it too).
void gf_carryOutWindowRequests();
void requestParkingUpdate();
void gf_disableParking();
void gf_enableParking();
void reReadParkAirports();
void gf_autoRange();
void refreshCounts();

// The automatic traffic range in nautical miles from the user's state.
int32_t gf_autoRangeFor(bool onGround, double altitudeFt, double parkAirportDistanceNm);

}  // namespace qhv
