// The intake of traffic reports into the live aircraft. A report of an
// unknown hexid may become a new live aircraft in sim state "buffer"; a
// report of a known hexid may change the aircraft's identity or route, may
// make it respawn with another livery, and otherwise offers its position to
// the aircraft's stream (position_filters.h). Most rules here keep noise out:
// repeated positions, reports in quick succession, speed jumps and thinned
// steady legs are dropped without a log line. The types and registrations
// come from the aircraft database, the regcode liveries and the livery cache
// from the liveries, the ghost rules from the spawning and the respawn from
// the handling of simulator events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aircraft/aircraft_records.h"
#include "feed/traffic_report.h"

namespace qhv {

struct TrafficState;

// Report intervals and the thinning of steady legs.
inline constexpr double MIN_REPORT_INTERVAL_S = 1.0;
inline constexpr double THIN_AIRBORNE_ABOVE_KT = 120.0;
inline constexpr double THIN_AIRBORNE_TRACK_DEG = 1.0;
inline constexpr double THIN_AIRBORNE_STEP_NM = 0.2429805615550756;  // 450 m
inline constexpr double THIN_GROUND_UPTO_KT = 30.0;
inline constexpr double THIN_GROUND_TRACK_DEG = 2.0;
inline constexpr double THIN_GROUND_STEP_NM = 20.0 / 1852.0;  // 20 m
inline constexpr double THIN_GROUND_MAX_S = 15.0;
// Speed jumps: a tenfold change above this speed, or a jump from near zero.
inline constexpr double JUMP_SLOW_KT = 5.0;
inline constexpr double JUMP_FACTOR = 10.0;
inline constexpr double JUMP_FROM_SLOW_KT = 80.0;
// A report that jumped is confirmed by the next one when that keeps the new
// speed and lies on from it along its track (within this many degrees, at
// least this far); one that stopped, when the next lies this near.
inline constexpr double JUMP_CONFIRM_TRACK_DEG = 60.0;
inline constexpr double JUMP_CONFIRM_MOVED_M = 10.0;
inline constexpr double JUMP_CONFIRM_STOPPED_M = 50.0;
// Reports of aircraft below this altitude and this close to the park
// airport's elevation do not start an aircraft.
inline constexpr double NEAR_FIELD_BELOW_FT = 10000.0;
inline constexpr double NEAR_FIELD_FT = 108.0;
// The elevation taken when there is no park airport.
inline constexpr double NO_PARK_AIRPORT_ELEVATION_FT = -1000.0;

// One traffic report, on the control thread while trafficMutex is held.
void trafficIntake(TrafficState& traffic, TrafficReport&& report);

// The new-aircraft path: the type completed from the database, then
// `newLiveAircraft`, which appends the aircraft in "buffer" unless its size
// class is switched off or it reports from near the park airport's ground.
void createFromTraffic(TrafficState& traffic, TrafficReport&& report);
void newLiveAircraft(TrafficState& traffic, TrafficReport&& report);

// True when the report's position is to be offered to the stream; on the way
// the aircraft may take the report's identity or route, or respawn.
bool respawnCheck(TrafficState& traffic, LiveAircraft& aircraft, const TrafficReport& report);
// True when neither route nor phase changed.
bool updateRoute(LiveAircraft& aircraft, const TrafficReport& report);
// True when the registration did not change the livery, airline or type.
bool registrationCheck(LiveAircraft& aircraft, const TrafficReport& report);
// The livery is chosen anew: out of the cache, title emptied, phase "birth".
void forgetLivery(LiveAircraft& aircraft);

}  // namespace qhv
