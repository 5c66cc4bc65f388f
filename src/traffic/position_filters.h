// The filters through which a reported position joins a live aircraft's
// stream of positions. What happens to a position depends on what the
// aircraft does: a near-duplicate of a standing aircraft becomes a stationary
// copy of its last position, a report behind a landing aircraft is thrown
// away, reports near a stand tell whether a parked aircraft stays or leaves,
// the first reports after a pushback decide to which side the tail swings,
// and a real report that arrives while the engine coasts on planned
// positions ends the planning. The filters call the removal rules, the
// take-off signs and the stand learning directly.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "feed/traffic_report.h"
#include "foundation/time_texts.h"

namespace qhv {

struct TrafficState;

// Distances and limits of the filters.
inline constexpr double SAME_POSITION_DEG = 1e-8;
inline constexpr double NEAR_POSITION_DEG = 1.5e-4;
inline constexpr double AT_STAND_M = 85.0;
inline constexpr double AT_STAND_AFTER_PARKING_M = 170.0;
inline constexpr double LEAVE_STAND_M = 200.0;
inline constexpr double STAND_DRIFT_M = 3.0;
inline constexpr double TAKE_OFF_SIGN_KT = 43.0;
inline constexpr int32_t MERGE_STANDING_TICKS = 1500;
inline constexpr double MERGE_STANDING_M = 22.0;
// Margins of the timing window once a real report ends planned positions.
inline constexpr int32_t REAL_REPORT_EARLY_MARGIN_TICKS = 3000;
inline constexpr int32_t REAL_REPORT_LATE_MARGIN_TICKS = 3000;
inline constexpr int32_t TAKE_OFF_LATE_MARGIN_TICKS = 5000;

// Offers position to the aircraft's stream: appended, merged with what is
// queued, used to change the aircraft's state, or dropped. An exception is
// logged and passed on.
void decodeExisting(TrafficState& traffic, LiveAircraft& aircraft, PositionReport position);

// The single filters; each true when position (possibly changed) is to be
// appended.
bool appendPosition(const LiveAircraft& aircraft, PositionReport& position);
bool checkExtendingSituations(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position);
bool checkNewPosDuringLanding(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position);
bool checkAtStand(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position);
// The bookkeeping when a parked aircraft starts to leave its stand.
void turnaroundTime(TrafficState& traffic, LiveAircraft& aircraft);

// A difference of two angles in degrees, brought to -180..180.
double gf_angleDifferenceDeg(double aDeg, double bDeg);

}  // namespace qhv
