// Collision avoidance around the user aircraft, once per simulator second:
// on the ground a live aircraft whose span circle touches the user's goes
// (G1), else, when the user has moved, a static aircraft that the user's
// span circle reaches (G2); in the air a live aircraft on the runway ahead
// or behind a user below 500 ft (A1), or one whose track passes within 700 ft
// of the user at about the user's height (A2). At most one aircraft goes by
// these rules each second. Independently, taxiing and parking live aircraft
// clear static aircraft out of their way. Control thread only.
#pragma once

#include "aircraft/traffic_state.h"

namespace qhv {

inline constexpr double LIVE_SPAN_FACTOR = 1.15;
inline constexpr double STATIC_SPAN_FACTOR = 1.1;
inline constexpr double RUNWAY_RULE_HEIGHT_FT = 500.0;
inline constexpr double RUNWAY_RULE_RANGE_NM = 1.0;
inline constexpr double RUNWAY_RULE_OFFSET_FT = 50.0;
inline constexpr double AIR_RULE_RANGE_NM = 4.0;
inline constexpr double AIR_RULE_HEIGHT_FT = 1000.0;
inline constexpr double AIR_RULE_OFFSET_FT = 700.0;
// The user's half span when its model gave none.
inline constexpr double DEFAULT_USER_HALF_SPAN_NM = 0.01;

// Step 7 of the one-second work.
void avoidUserCollisions(TrafficState& traffic);
// Forgets the user's position of the last static check (the run reset).
void resetUserCollisionCheck();

}  // namespace qhv
