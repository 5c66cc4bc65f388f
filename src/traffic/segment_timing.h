// The timing of a segment of a live aircraft: how long the way to the second
// queued position takes at the segment's speed, and the due tick that the
// timing window (earlyMargin, lateMargin) allows around the reported one.
// Every length, speed and tick count here is checked before it divides.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"

namespace qhv {

// `segmentSpeed`: knots of the segment from the first to the second queued
// position: the mean of their ground speeds, or, when both are 0, the
// distance over the reported interval (at least 25 ticks); at least 1 kt.
double segmentSpeed(const LiveAircraft& a);

// `setNextDue`: the second position is due TICKS from TICK, within its
// reported due tick minus earlyMargin and plus lateMargin unless the
// aircraft coasts on planned positions, never before TICK. Between those
// limits the segment is stretched or shortened toward the reported due tick
// by at most CATCH_UP_SHARE of its length: an aircraft that runs behind or
// ahead of its timetable (it became active late, a report came late) makes
// it up over the next few segments instead of keeping the difference for
// the rest of its flight, and its speed never changes by more than that;
// the catch-up never makes a segment shorter than 25 ticks.
inline constexpr double CATCH_UP_SHARE = 0.25;
// An aircraft further behind its report than the window allows (it became
// active after the second position was due) is not rushed there in a few
// ticks: no segment runs faster than twice its speed.
inline constexpr int32_t MAX_SPEED_UP = 2;
void setNextDue(LiveAircraft& a, int32_t tick, int32_t ticks);

// The ticks of an airborne segment: distance at SPEED_KT, at least 25.
int32_t gf_airSegmentTicks(const LiveAircraft& a, double speedKt);

}  // namespace qhv
