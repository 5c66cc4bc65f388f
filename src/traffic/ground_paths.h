// Ground paths of live aircraft. RealTraffic's ground positions come seconds
// apart and follow the taxiways only roughly, so at the start of every
// ground segment the engine plans the way itself: it bends the path through
// the reported points into quadratic Bezier curves, splits legs where the
// speed changes, turns in place where it must, times each leg so that turns
// stay at a plausible rate, backs aircraft out of their stands or lets them
// pull out, and finally drives them onto a free stand.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

struct Stand;

// Turn decisions of a ground leg by the heading change at the third position.
inline constexpr double STRAIGHT_TURN_DEG = 3.0;
inline constexpr double SHARP_TURN_DEG = 45.0;
inline constexpr double NO_CURVE_TURN_DEG = 160.0;
// A sharp turn after a slow leg this long (and this slow, this long in
// ticks) gets a midpoint first.
inline constexpr double SLOW_LEG_M = 50.0;
inline constexpr double SLOW_LEG_KT = 43.0;
inline constexpr int32_t SLOW_LEG_TICKS = 600;
// A leg is split where the speed changes this much over at least this far.
inline constexpr double SPEED_CHANGE_KT = 5.0;
inline constexpr double SPEED_CHANGE_LEG_M = 100.0;
// Stand geometry: the pushback goes back 2.5 stand radii, the pull-out
// forward two half spans.
inline constexpr double PUSHBACK_RADII = 2.5;
inline constexpr double PULL_OUT_HALF_SPANS = 2.0;
// Parking: a stopping aircraft this close to its last report looks for a
// stand; the search radius, wide and narrow.
inline constexpr double PARK_NEAR_LAST_M = 35.0;
inline constexpr double PARK_SLOW_KT = 5.0;
inline constexpr double PARK_SEARCH_WIDE_M = 55.0;
inline constexpr double PARK_SEARCH_NARROW_M = 20.0;
inline constexpr int32_t MIN_STAND_DRIVE_TICKS = 100;
inline constexpr int32_t STAND_STOP_TICKS = 50;

// The start of a ground segment: curves, splits, turns, parking, timing.
void nextPosGround(TrafficState& traffic, LiveAircraft& a);

void splitOnSpeedChange(LiveAircraft& a);
void insertMidpoint(LiveAircraft& a);
void buildCurve(LiveAircraft& a);
// The length of the next segment, and the turn rate that fits it.
void groundTiming(TrafficState& traffic, LiveAircraft& a);
void pushbackCountdown(LiveAircraft& a);
void pullOut(TrafficState& traffic, LiveAircraft& a);
void pushBack(TrafficState& traffic, LiveAircraft& a);
// One tick along the current curve; false when the curve could not be
// evaluated (logged).
bool gf_curveStep(LiveAircraft& a);

void try2Park(TrafficState& traffic, LiveAircraft& a, bool wide);
void drive2Stand(LiveAircraft& a, const Stand& stand);

}  // namespace qhv
