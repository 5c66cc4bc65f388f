// The user-collision rules G1, G2, A1, A2 and the static clearing of taxiing
// live aircraft.
#include "traffic/collision_avoidance.h"

#include <cmath>

#include "aircraft/user_aircraft.h"
#include "foundation/geometry.h"
#include "foundation/parameter_catalogue.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

// Looks for aircraft in the way of the user and of taxiing traffic and removes or clears them.
// Each call takes the newest user sample and applies either the ground or the air rules; both stop
// at the first aircraft removed, so their loops never run on over a list just changed. The
// clearing of static aircraft for live ones follows in the same call, whatever the rules did.
// Between calls only the user's position at the last static check is kept.
constexpr double FT_PER_NM = 6076.11549;
constexpr double MOVED_DEG = 1e-8;
constexpr double PI = 3.14159265358979323846;

LatLon lastUserCheckPosition{0, 0};

// One correction is enough because callers pass the difference of two angles, at most a full turn.
// For example 0.1 - 6.2 = -6.1 becomes about 0.18.
double lf_normalised(double angle) {
  if (angle > PI) return angle - 2 * PI;
  if (angle < -PI) return angle + 2 * PI;
  return angle;
}

// A change on either axis counts; 1e-8 degrees of latitude is about a millimetre.
bool lf_moved(const LatLon& a, const LatLon& b) {
  return std::abs(a.lat - b.lat) >= MOVED_DEG || std::abs(a.lon - b.lon) >= MOVED_DEG;
}

LatLon lf_at(const LiveAircraft& a) { return {a.latitude, a.longitude}; }

bool lf_onGroundRules(TrafficState& traffic, const LatLon& user, double userHalfSpan) {
  for (auto& a : traffic.liveAircraft) {
    if (!a.onGround || a.simState != SimState::active) continue;
    // Distance and half spans are both nautical miles: two half spans of 0.01 give 0.02 * 1.15 =
    // 0.023 nm, about 43 m between the centres.
    if (gf_distanceNm(user, lf_at(a)) <= (userHalfSpan + a.halfSpan) * LIVE_SPAN_FACTOR) {
      gf_logLiveRemoval(a, "in the user's way on the ground");
      removeAircraftFromSim(traffic, a);
      return true;
    }
  }
  // A live removal above returns before this line and leaves the stored position alone, so the
  // static check is still due on the next call.
  if (!lf_moved(user, lastUserCheckPosition)) return false;
  lastUserCheckPosition = user;
  for (auto& s : traffic.staticAircraft) {
    if (s.simState != SimState::active) continue;
    if (gf_distanceNm(user, {s.standLatitude, s.standLongitude}) <= (userHalfSpan + s.halfSpan) * STATIC_SPAN_FACTOR) {
      removeAircraftFromSim(traffic, s);
      return true;
    }
  }
  return false;
}

void lf_airRules(TrafficState& traffic, const UserAircraft& user) {
  const LatLon userAt{user.latitude, user.longitude};
  for (auto& a : traffic.liveAircraft) {
    if (a.simState != SimState::active) continue;
    const double d = gf_distanceNm(userAt, lf_at(a));
    const double bearing = gf_bearing(userAt, lf_at(a));
    if (a.onGround && user.altitudeAboveGround < RUNWAY_RULE_HEIGHT_FT && d <= RUNWAY_RULE_RANGE_NM) {
      const double delta = lf_normalised(bearing - user.heading);
      // Sine times distance is the sideways offset from the line through the user's heading, the
      // same ahead and behind. At 0.5 nm an angle of 0.01 rad gives about 30 ft, a hit; 2 degrees
      // give about 106 ft, a miss.
      if (std::sin(std::abs(delta)) * d * FT_PER_NM <= RUNWAY_RULE_OFFSET_FT) {
        gf_logLiveRemoval(a, "in the user's way ahead on the ground");
        removeAircraftFromSim(traffic, a);
        return;
      }
    }
    // An aircraft on the ground that the rule above spared is tested here as well.
    if (d <= AIR_RULE_RANGE_NM && std::abs(a.altitude - user.altitude) < AIR_RULE_HEIGHT_FT) {
      const double m = lf_normalised(a.heading - bearing) * RAD_TO_DEG;
      // The cosine of b equals the sine of m, so the next test measures how far the user lies from
      // the aircraft's track line. With m at 170, b is 80, and at 0.5 nm the offset is about 528
      // ft, a hit.
      const double b = std::abs(90.0 - std::abs(m));
      if (std::cos(b * DEG_TO_RAD) * d * FT_PER_NM <= AIR_RULE_OFFSET_FT) {
        gf_logLiveRemoval(a, "in the user's way in the air");
        removeAircraftFromSim(traffic, a);
        return;
      }
    }
  }
}

void lf_clearStaticOutOfTheWay(TrafficState& traffic) {
  if (!COLLISION_LIVE_PARKED_GND.value.load() || traffic.staticAircraft.empty()) return;
  for (auto& a : traffic.liveAircraft) {
    if (!a.onGround || a.simState != SimState::active) continue;
    if (a.phase != FlightPhase::taxi && a.phase != FlightPhase::parking) continue;
    if (!lf_moved(lf_at(a), a.lastCollisionCheck)) continue;
    avoidStaticCollision(traffic, a);
  }
}

}  // namespace

void avoidUserCollisions(TrafficState& traffic) {
  const UserAircraft user = gf_userAircraft().newestSample();
  const double userHalfSpan = gf_userAircraft().halfSpan_NM().value_or(DEFAULT_USER_HALF_SPAN_NM);
  if (gf_run().userOnGround.load()) {
    if (COLLISION_USER_GND.value.load()) lf_onGroundRules(traffic, {user.latitude, user.longitude}, userHalfSpan);
  } else if (COLLISION_USER_AIR.value.load()) {
    lf_airRules(traffic, user);
  }
  lf_clearStaticOutOfTheWay(traffic);
}

// With the stored position back at 0, 0, a user anywhere else counts as moved and the next ground
// check scans the static aircraft.
void resetUserCollisionCheck() { lastUserCheckPosition = {0, 0}; }

}  // namespace qhv
