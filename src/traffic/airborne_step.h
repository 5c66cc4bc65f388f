// The airborne step of live aircraft: when an aircraft that the simulator has
// in the air starts a segment, `flyingStep` turns the way to the second
// queued position into per-tick rates of climb, pitch, heading and bank, and
// sets lights, gear, flaps and throttle for the height band it is in, so that
// it flies rather than slides: pitch follows the vertical speed, bank follows
// the turn, it configures for the approach near the park airport and cleans
// up when it climbs away.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Above this altitude the high light set, below it every light.
inline constexpr double HIGH_LIGHTS_FT = 10000.0;
// Approach configuration below these heights above ground.
inline constexpr double APPROACH_HEIGHT_BIG_FT = 2050.0;
inline constexpr double APPROACH_HEIGHT_SMALL_FT = 625.0;
// The park airport counts as near within this distance.
inline constexpr double APPROACH_NEAR_NM = 10.0;
// The vertical speed of a descent the reports do not give.
inline constexpr double DEFAULT_DESCENT_FPM = -601.0;
inline constexpr double FINAL_DESCENT_FPM = -600.0;
// The air path: the arrival heading stays this close to the bearing of the
// segment (a reported track further off would make the path loop), shorter
// segments and a second further off the heading fly straight, and the
// heading turns at most this much a tick to the path's tangent (a path that
// nearly doubles back turns sharply there).
inline constexpr double ARRIVAL_OFF_CHORD_DEG = 60.0;
inline constexpr double MIN_AIR_PATH_M = 30.0;
inline constexpr double SECOND_BEHIND_DEG = 135.0;
inline constexpr double AIR_PATH_TURN_LIMIT_DEG = 2.0;

// What the airborne step needs beyond the aircraft: the tick, the QNH in hPa
// and the park airport, when there is one.
struct AirborneContext {
  explicit AirborneContext(TrafficState& trafficIn) : traffic(trafficIn) {}

  TrafficState& traffic;
  int32_t qnhHpa = 1013;
  bool parkAirportKnown = false;
  LatLon parkAirportPosition;
  double parkAirportElevationFt = 0;

  int32_t tick() const { return traffic.tickCount.load(); }
};

// The context of this tick: tickCount, the QNH from RealTraffic and
// `currentParkAirport`.
AirborneContext gf_airborneContext(TrafficState& traffic);

void flyingStep(const AirborneContext& context, LiveAircraft& a);

// Feet per minute of a descent: -600 at 100 ft above ground or less, else
// the mean of the first two reported vertical speeds corrected by the QNH,
// at most -601.
double descentRate(const LiveAircraft& a, int32_t qnhHpa);
void climbStepToNext(const AirborneContext& context, LiveAircraft& a);
void groundReportsInAir(const AirborneContext& context, LiveAircraft& a);
// Position N (from 1) becomes the second when it is queued and airborne.
bool skipToAirborne(const AirborneContext& context, LiveAircraft& a, std::size_t n);
void steerBank(LiveAircraft& a, double headingChangeRad, int32_t ticks);
// The bearing from the second to the third position minus the heading,
// -pi..pi; with only two positions, the bearing from where the aircraft is
// to the second minus the heading.
double headingChangeAhead(const LiveAircraft& a);
// The heading the aircraft is to have when it reaches the second position:
// the reported track there, else the way on that `headingChangeAhead` gives,
// never more than ARRIVAL_OFF_CHORD_DEG off the bearing from where the
// aircraft is to the second, radians 0..2 pi.
double gf_arrivalHeading(const LiveAircraft& a);
// The segment's path from where the aircraft is, along its heading, to the
// second position, arriving along `gf_arrivalHeading` in TICKS ticks; the
// heading change of the segment, radians -pi..pi. No path where the second
// lies less than MIN_AIR_PATH_M away or more than SECOND_BEHIND_DEG off the
// heading: the aircraft goes straight there, its heading turning to the
// reported track (or the way on) over the segment.
double gf_planAirPath(LiveAircraft& a, int32_t ticks);
// One tick along the air path: the position moves on the curve (straight on
// along its last tangent past the end) and the heading turns to its tangent,
// at most AIR_PATH_TURN_LIMIT_DEG a tick.
void gf_airPathStep(LiveAircraft& a);
void climbConfig(LiveAircraft& a);
void approachConfig(const AirborneContext& context, LiveAircraft& a);

}  // namespace qhv
