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
// limits a segment on the ground, on the take-off roll and climb-out, and on
// the approach and the landing, is stretched or shortened toward the
// reported due tick by at most CATCH_UP_SHARE of its length: an aircraft
// that runs behind or ahead of its timetable makes it up over the next few
// segments instead of keeping the difference for the rest of its way, and
// its speed never changes by more than that. Any other airborne segment ends
// at the reported due tick itself: reports reach the program in bursts, some of
// them seconds older than others, so the reported speed and the interval
// between two reports often disagree by a third or more, and an aircraft
// timed by its speed alone would be seconds (hundreds of metres) off each
// report when it falls due; one that became active late, or whose planned
// positions a real report ended, is back on its timetable at its next
// report. It flies at no less than a third of the segment's speed and no
// more than three times it (AIR_MAX_SLOW_DOWN, AIR_MAX_SPEED_UP): the
// bursts of a busy feed hold reports 7 s and 39 s apart in the aircraft's
// own time that came 20 s apart. What those limits leave, the next segments
// make up. The catch-up never makes a segment shorter than 25 ticks.
inline constexpr double CATCH_UP_SHARE = 0.25;
// An aircraft further behind its report than the window allows (it became
// active after the second position was due) is not rushed there in a few
// ticks: no segment runs faster than twice its speed, three times in flight.
inline constexpr int32_t MAX_SPEED_UP = 2;
inline constexpr int32_t AIR_MAX_SPEED_UP = 3;
inline constexpr int32_t AIR_MAX_SLOW_DOWN = 3;
// And none faster than the fastest ground speed the feed takes.
inline constexpr double MAX_AIR_SEGMENT_KT = 2000.0;
void setNextDue(LiveAircraft& a, int32_t tick, int32_t ticks);

// The ticks of an airborne segment: distance at SPEED_KT, at least 25.
int32_t gf_airSegmentTicks(const LiveAircraft& a, double speedKt);

}  // namespace qhv
