// The stream filters of live aircraft: which reported positions join the
// stream, in what form, and what they change about the aircraft on the way.
#include "traffic/position_filters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "aircraft/traffic_state.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "parking/stand_choice.h"
#include "parking/stand_learning.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"
#include "traffic/live_update.h"
#include "traffic/motion_common.h"

namespace qhv {

namespace {

// A report this far or farther off the heading lies behind the aircraft.
constexpr double BEHIND_LANDING_DEG = 90.0;
constexpr double BEHIND_ROLLOUT_DEG = 150.0;
// Ground speeds below which a standing report is still believed.
constexpr double STANDING_AFTER_KT = 30.0;
constexpr double NEAR_AFTER_KT = 50.0;
constexpr double LANDING_SPEED_CAP_KT = 40.0;
constexpr double HOVER_UP_TO_KT = 10.0;
// How far a pushed-back aircraft must be from the pushback point, in half
// spans, to count as departed: moving away, or anyway.
constexpr double PUSHED_AWAY_HALF_SPANS = 2.75;
constexpr double PUSHED_GONE_HALF_SPANS = 6.0;
constexpr int32_t PUSH_SIDE_STEP = 2;
constexpr int32_t GO_AROUND_THROTTLE = 3;
constexpr int32_t TAKE_OFF_FLAPS = 1;
constexpr int32_t SPOILERS_UP = 16383;

// A parked aircraft that leaves sooner than this after it parked was towed
// away rather than turned around; by size class (none for the others).
struct TowedLimit {
  SizeClass sizeClass;
  int32_t ticks;
};
// Size classes without an entry are never marked as towed by turnaroundTime.
constexpr std::array<TowedLimit, 3> towedLimits{{
    {SizeClass::Heavy, 360000},   // 1 hour
    {SizeClass::Large, 150000},   // 25 minutes
    {SizeClass::Buzjets, 90000},  // 15 minutes
}};


LatLon lf_at(const PositionReport& p) { return {p.latitude, p.longitude}; }
LatLon lf_currentPosition(const LiveAircraft& a) { return {a.latitude, a.longitude}; }
double lf_distanceM(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * METERS_PER_NM; }

bool lf_samePosition(const PositionReport& a, const PositionReport& b) {
  return std::abs(a.latitude - b.latitude) <= SAME_POSITION_DEG &&
         std::abs(a.longitude - b.longitude) <= SAME_POSITION_DEG;
}

bool lf_extending(const LiveAircraft& a) { return a.extensionsLeft > 0; }

// The heading of the aircraft against the bearing from from to p, degrees.
double lf_offHeadingDeg(const LiveAircraft& a, const PositionReport& from, const PositionReport& p) {
  // The result runs from 0 for straight ahead to 180 for straight behind. It is measured from the
  // position passed in but against the current heading of the aircraft, not the reported one.
  return std::abs(gf_angleDifferenceDeg(gf_bearing(lf_at(from), lf_at(p)) * RAD_TO_DEG, a.heading * RAD_TO_DEG));
}

// A radian angle brought to -pi..pi.
double lf_normalisedRad(double angle) { return gf_wrapped(angle, FULL_TURN_RAD); }

void lf_setRealMargins(LiveAircraft& a) {
  a.earlyMargin = REAL_REPORT_EARLY_MARGIN_TICKS;
  a.lateMargin = a.takeOffMode ? TAKE_OFF_LATE_MARGIN_TICKS : REAL_REPORT_LATE_MARGIN_TICKS;
}

// A real report ends the planned positions; the first is then due at once.
void lf_endExtensionNow(TrafficState& traffic, LiveAircraft& a) {
  // Only the first due tick changes. The planned positions stay queued, and the real report is
  // appended behind them.
  if (!a.positions.empty()) a.positions.front().dueTick = traffic.tickCount.load() + 1;
  a.extensionsLeft = 0;
  lf_setRealMargins(a);
}

bool lf_refusedAt(const LiveAircraft& a, const PositionReport& p, const PositionReport& last, double lastKt) {
  // A standstill is not believed in the air, nor in take-off mode when the report itself still
  // claims speed and the last position was at least as fast as the limit.
  return p.airborne || (a.simState == SimState::active && !a.onGround) ||
         (a.takeOffMode && p.groundSpeed > 0 && last.groundSpeed >= lastKt);
}

void lf_clearHolding(LiveAircraft& a) {
  if (!a.holding) return;
  a.holding = false;
  a.holdStart = 0;
}

// A taxiing aircraft that held in place sets off toward the report at the
// report's speed: the hold's stand-still is of the engine's making, and
// timing the way out from its 0 kt would leave the aircraft behind.
void lf_leaveHold(LiveAircraft& a, const PositionReport& p) {
  if (a.positions.empty() || p.stationary) return;
  PositionReport& last = a.positions.back();
  if (last.stationary) last.groundSpeed = p.groundSpeed;
}

void lf_clearStand(LiveAircraft& a) {
  a.standLatitude = 0;
  a.standLongitude = 0;
  a.standHeading = 0;
  a.standNumber = 0;
  a.cargoStand = false;
}

void lf_setPhase(LiveAircraft& a, FlightPhase phase) {
  a.previousPhase = a.phase;
  a.phase = phase;
}

// During the first steps of a pushback the reports show to which side the
// tail swings.
void lf_decidePushSide(LiveAircraft& a, const PositionReport& p) {
  // Stays empty when the report has neither a valid heading nor a track, so that the side remains
  // undecided instead of defaulting to one.
  std::optional<bool> otherSide;
  if (p.headingValid) {
    otherSide = lf_normalisedRad(p.heading - a.heading) > 0;
  } else if (p.track != 0) {
    // The track is in degrees and the heading of the aircraft in radians. A track of exactly 0
    // counts as not reported.
    otherSide = lf_normalisedRad(p.track * DEG_TO_RAD - a.heading) > 0;
  }
  if (!otherSide) return;
  a.useAlternatePushPoint = *otherSide;
  a.pushSideKnown = true;
}

bool lf_checkPushedBack(TrafficState& traffic, LiveAircraft& a, PositionReport& p) {
  // The distance is in nautical miles and is compared with the half span directly, so the half
  // span must be in the same unit. With a half span of 0.01, a report 0.03 away counts as departed
  // only if it is farther than the previous one, while one 0.07 away counts in any case.
  const double away = gf_distanceNm(lf_currentPosition(a), lf_at(p));
  const bool departed = (away > PUSHED_AWAY_HALF_SPANS * a.halfSpan && away > a.lastPushDistance) ||
                        away > PUSHED_GONE_HALF_SPANS * a.halfSpan;
  if (!departed) {
    // The start of the hold is set once; later reports that still show no departure leave it
    // alone, so it measures the whole wait.
    if (!a.holding) {
      a.holding = true;
      a.holdStart = traffic.tickCount.load();
    }
    a.lastPushDistance = away;
    return false;
  }
  p.stationary = false;
  if (lf_extending(a)) lf_endExtensionNow(traffic, a);
  // Side and step count are cleared so that a later pushback of the same aircraft decides them
  // afresh.
  a.pushSideKnown = false;
  a.pushbackSteps = 0;
  lf_setPhase(a, FlightPhase::taxi);
  lf_clearStand(a);
  return true;
}

bool lf_checkMoving(TrafficState& traffic, LiveAircraft& a, PositionReport& p) {
  // A helicopter may fly any way: a report behind it is no stale one.
  if ((a.landing || a.rollout) && a.sizeClass != SizeClass::Rotorcraft) return checkNewPosDuringLanding(traffic, a, p);
  const bool append = appendPosition(a, p);
  if (!append || !lf_extending(a)) return append;
  if (a.positions.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "checkExtendingSituations"));
    return false;
  }
  // A real report ends the planned positions wherever it lies: one behind
  // them shows that they ran ahead, or off the way the aircraft really went.
  // The way on to it is flown at the report's speed, not at the planned
  // positions' dwindling one.
  lf_endExtensionNow(traffic, a);
  if (!p.stationary) a.positions.front().groundSpeed = p.groundSpeed;
  return true;
}

// A stationary stream that gets another stationary report shrinks to its
// first position; one that starts to move again loses its standing copies
// when they were few or close by.
void lf_mergeStanding(LiveAircraft& a, const PositionReport& p) {
  auto& queue = a.positions;
  if (p.airborne || queue.empty() || !queue.back().stationary) return;
  if (p.stationary) {
    const bool allStationary =
        std::all_of(queue.begin(), queue.end(), [](const PositionReport& q) { return q.stationary; });
    // Together with the append in lf_decode this keeps a standing aircraft at two entries: of two
    // standing copies one remains, and the new report becomes the second.
    if (allStationary && queue.size() >= 2) queue.resize(1);
    return;
  }
  if (queue.size() <= 2) return;
  constexpr std::size_t LOOK_BACK = 5;
  // The last entry is known to be stationary, so the search for the latest moving position starts
  // one before it. The size check above keeps this subtraction from wrapping.
  const std::size_t from = queue.size() - 2;
  for (std::size_t step = 0; step < LOOK_BACK && step <= from; ++step) {
    const std::size_t r = from - step;
    if (queue[r].stationary) continue;
    if (queue.back().dueTick - queue[r].dueTick < MERGE_STANDING_TICKS ||
        lf_distanceM(lf_at(queue[r]), lf_at(p)) < MERGE_STANDING_M) {
      // Keeps the moving position r and the first standing copy after it. With six entries, the
      // last moving one at index 2, the entries 4 and 5 go and 0 to 3 stay.
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(r + 2), queue.end());
    }
    // Only the latest moving position is judged; if it is too old and too far away, the standing
    // copies stay.
    return;
  }
}

// A go-around after touchdown: the aircraft departs again.
void lf_goAround(LiveAircraft& a) {
  // Set directly and not through lf_setPhase, so previousPhase keeps its value. With takeOffMode
  // on, lf_watchForDeparture ignores the reports that follow.
  a.phase = FlightPhase::taxi;
  a.takeOffMode = true;
  a.throttleIndex(GO_AROUND_THROTTLE);
  if (a.sizeClass != SizeClass::Rotorcraft) gf_queueEvent({a.objectId, SimClientEvent::SPOILERS_SET, SPOILERS_UP});
  gf_setFlaps(a, TAKE_OFF_FLAPS);
  a.landing = false;
  a.landedHere = false;
  a.climbConfigured = false;
  gf_queueLights(a.objectId, LightValues{.nav = 1, .beacon = 1, .landing = 1, .taxi = 1, .strobes = 1, .logo = 1,
                                         .cabin = 0});
  a.lateMargin = TAKE_OFF_LATE_MARGIN_TICKS;
  a.earlyMargin = REAL_REPORT_EARLY_MARGIN_TICKS;
}

void lf_watchForDeparture(TrafficState& traffic, LiveAircraft& a, const PositionReport& p) {
  if (a.takeOffMode || !a.onGround || a.simState != SimState::active || a.positions.empty()) return;
  const PositionReport& last = a.positions.back();
  if (a.rollout && last.airborne && p.airborne) {
    lf_goAround(a);
  } else if (a.phase == FlightPhase::taxi &&
             (p.airborne ||
              (!a.rollout && p.groundSpeed >= TAKE_OFF_SIGN_KT && last.groundSpeed >= TAKE_OFF_SIGN_KT))) {
    // A landing slows through take-off speeds in its rollout: there only
    // the lift-off shows a touch-and-go.
    beforeTakeOff(traffic, a);
  }
}

// A report of an aircraft that departs: in the air, or on the ground at
// take-off speed. An aircraft holding on the runway has begun its roll or is
// climbing away and covers ground fast, so the report may lie farther off
// than a holding aircraft that wandered off.
bool lf_departing(const PositionReport& p) { return p.airborne || p.groundSpeed >= TAKE_OFF_SIGN_KT; }

// A holding aircraft reported beyond the threshold has wandered off, unless
// the report lies within what its speed covers in the time since the
// position it holds at was due: a taxiing aircraft whose reports pause for
// half a minute holds, and its next report is that far on along its way.
// The hold began when the aircraft got there, which may be up to its late
// margin after that position was due.
bool lf_wanderedOffWhileHolding(const LiveAircraft& a, const PositionReport& p) {
  if (!a.holding || a.positions.empty() || lf_departing(p)) return false;
  const double distanceM = lf_distanceM(lf_at(a.positions.front()), lf_at(p));
  if (distanceM <= HOLDING_THRESHOLD_METERS.value.load()) return false;
  const int32_t sinceTicks = std::max(0, p.dueTick - a.holdStart + a.lateMargin);
  return distanceM > p.groundSpeed * METERS_PER_NM / 3600.0 * sinceTicks / TICKS_PER_SECOND;
}

void lf_decode(TrafficState& traffic, LiveAircraft& a, PositionReport p) {
  auto& queue = a.positions;
  if (queue.size() >= MAX_STREAM_POSITIONS) {
    gf_logLiveRemoval(a, fmt::format("its stream holds {} positions", queue.size()));
    removeAircraftFromSim(traffic, a);
    return;
  }
  if (lf_wanderedOffWhileHolding(a, p)) {
    gf_logLiveRemoval(a, fmt::format("reported {:.0f} m from where it holds",
                                     lf_distanceM(lf_at(queue.front()), lf_at(p))));
    a.holding = false;
    a.holdStart = 0;
    removeAircraftFromSim(traffic, a);
    return;
  }
  if (a.phase == FlightPhase::birth) {
    if (queue.empty() || !appendPosition(a, p)) return;
    p.dueTick = std::max(p.dueTick, queue.back().dueTick + 1);
    queue.push_back(p);
    return;
  }
  if (!checkExtendingSituations(traffic, a, p)) return;
  lf_mergeStanding(a, p);
  if (!queue.empty()) p.dueTick = std::max(p.dueTick, queue.back().dueTick + 1);
  lf_watchForDeparture(traffic, a, p);
  queue.push_back(p);
  if (queue.size() == 2 && queue[0].stationary && queue[1].stationary) {
    queue[0].dueTick = traffic.tickCount.load() + 1;
    queue[0].groundSpeed = queue[1].groundSpeed;
  }
}

}  // namespace

double gf_angleDifferenceDeg(double aDeg, double bDeg) { return gf_wrapped(aDeg - bDeg, 360.0); }

void decodeExisting(TrafficState& traffic, LiveAircraft& aircraft, PositionReport position) {
  try {
    lf_decode(traffic, aircraft, position);
  } catch (const std::exception& error) {
    gf_logWarning(fmt::format("{} exception {}", "decodeExisting", error.what()));
    throw;
  }
}

bool appendPosition(const LiveAircraft& aircraft, PositionReport& position) {
  if (aircraft.positions.empty()) return true;
  const PositionReport& last = aircraft.positions.back();
  position.stationary = lf_samePosition(position, last);
  // A helicopter may stand still in the air, but one reported at the last
  // place at more than hover speed is the feed repeating a position it has
  // nothing newer for.
  if (aircraft.sizeClass == SizeClass::Rotorcraft)
    return !(position.stationary && position.airborne && position.groundSpeed > HOVER_UP_TO_KT);
  if (position.stationary) {
    if (lf_refusedAt(aircraft, position, last, STANDING_AFTER_KT)) return false;
    position.groundSpeed = 0;
    return true;
  }
  if (std::abs(position.latitude - last.latitude) <= NEAR_POSITION_DEG &&
      std::abs(position.longitude - last.longitude) <= NEAR_POSITION_DEG) {
    if (lf_refusedAt(aircraft, position, last, NEAR_AFTER_KT)) return false;
    position = last;
    position.groundSpeed = 0;
    position.stationary = true;
    return true;
  }
  if (position.groundSpeed == 0 && (position.airborne || aircraft.takeOffMode)) return last.groundSpeed < NEAR_AFTER_KT;
  return true;
}

bool checkExtendingSituations(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position) {
  bool append = false;
  const bool heldInTaxi = aircraft.holding && aircraft.phase == FlightPhase::taxi;
  switch (aircraft.phase) {
    case FlightPhase::pushing_back:
      if (!STRAIGHT_PBS_ONLY.value.load() && aircraft.pushbackSteps == PUSH_SIDE_STEP)
        lf_decidePushSide(aircraft, position);
      return false;
    case FlightPhase::pushed_back:
      append = lf_checkPushedBack(traffic, aircraft, position);
      break;
    case FlightPhase::parking:
    case FlightPhase::parked:
      if (aircraft.simState == SimState::buffer || aircraft.simState == SimState::adding2sim) return false;
      append = checkAtStand(traffic, aircraft, position);
      break;
    default:
      append = lf_checkMoving(traffic, aircraft, position);
      break;
  }
  if (append && heldInTaxi) lf_leaveHold(aircraft, position);
  if (append) lf_clearHolding(aircraft);
  return append;
}

bool checkNewPosDuringLanding(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position) {
  auto& queue = aircraft.positions;
  if (queue.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "checkNewPosDuringLanding"));
    return false;
  }
  if (lf_samePosition(position, queue.back())) return false;
  if (queue.size() == 1) {
    const double off = lf_offHeadingDeg(aircraft, queue.front(), position);
    if (aircraft.landing) {
      if (off >= BEHIND_LANDING_DEG) return false;
    } else if (off >= BEHIND_ROLLOUT_DEG) {
      // Far behind the rolling aircraft, also while it coasts on planned
      // positions: it turned off and back, and goes there from where it is.
      PositionReport here = queue.front();
      here.latitude = aircraft.latitude;
      here.longitude = aircraft.longitude;
      here.dueTick = traffic.tickCount.load() + 1;
      queue.front() = here;
    }
  } else {
    if (lf_offHeadingDeg(aircraft, queue.back(), position) >= BEHIND_LANDING_DEG) {
      queue.pop_back();
      if (queue.size() > 1 && lf_offHeadingDeg(aircraft, queue.back(), position) >= BEHIND_LANDING_DEG)
        queue.pop_back();
    }
  }
  if (lf_extending(aircraft)) {
    aircraft.extensionsLeft = 0;
    lf_setRealMargins(aircraft);
  }
  const PositionReport& last = queue.back();
  position.stationary = lf_samePosition(position, last);
  if (!position.stationary && position.groundSpeed > LANDING_SPEED_CAP_KT && position.groundSpeed > last.groundSpeed)
    position.groundSpeed = last.groundSpeed;
  return true;
}

bool checkAtStand(TrafficState& traffic, LiveAircraft& aircraft, PositionReport& position) {
  aircraft.reportedAtStand = true;
  const double distance =
      gf_distanceNm({aircraft.standLatitude, aircraft.standLongitude}, lf_at(position));
  const double distanceM = distance * METERS_PER_NM;
  const double reachM = aircraft.previousPhase == FlightPhase::parking ? AT_STAND_AFTER_PARKING_M : AT_STAND_M;
  if (distanceM <= reachM) {
    aircraft.parkedSince = std::chrono::steady_clock::now();
    if (aircraft.lastStandDistance == 0) {
      aircraft.firstStandDistance = distance;
      aircraft.lastStandDistance = distance;
      aircraft.driftCount = 0;
      aircraft.leaveStand = false;
      return false;
    }
    const double driftNm = STAND_DRIFT_M / METERS_PER_NM;
    if (distance < aircraft.lastStandDistance + driftNm) {
      if (distance <= aircraft.lastStandDistance - driftNm) aircraft.driftCount = 0;
      aircraft.leaveStand = false;
      return false;
    }
    aircraft.driftCount += 1;
    aircraft.lastStandDistance = distance;
    const double drifted = distance - aircraft.firstStandDistance;
    const bool leaving =
        (aircraft.driftCount > 2 && drifted >= aircraft.halfSpan / 2) || drifted > aircraft.halfSpan;
    if (!leaving) {
      aircraft.leaveStand = false;
      return false;
    }
  } else if (aircraft.phase == FlightPhase::parking) {
    lf_setPhase(aircraft, FlightPhase::taxi);
    position.stationary = false;
    return true;
  } else if (distanceM > LEAVE_STAND_M) {
    gf_logLiveRemoval(aircraft, fmt::format("reported {:.0f} m from its stand", distanceM));
    removeAircraftFromSim(traffic, aircraft);
    return false;
  }
  position.stationary = false;
  aircraft.leaveStand = true;
  if (aircraft.previousPhase == FlightPhase::parked) return true;
  turnaroundTime(traffic, aircraft);
  if (aircraft.phase != FlightPhase::parked) lf_setPhase(aircraft, FlightPhase::parked);
  return true;
}

void turnaroundTime(TrafficState& traffic, LiveAircraft& aircraft) {
  if (lf_extending(aircraft)) {
    if (aircraft.phase == FlightPhase::parked && aircraft.landedHere && !aircraft.positions.empty()) {
      // Must be read before lf_endExtensionNow overwrites this due tick. A Large aircraft that
      // leaves after 100000 ticks is within its 150000 and counts as towed.
      const int32_t parkedTicks = traffic.tickCount.load() - aircraft.positions.front().dueTick;
      for (const auto& limit : towedLimits) {
        if (limit.sizeClass == aircraft.sizeClass && parkedTicks <= limit.ticks) aircraft.towed = true;
      }
      aircraft.landedHere = false;
    }
    lf_endExtensionNow(traffic, aircraft);
  }
  // The stand is learned only for a known airline and when aircraft and stand agree on cargo, so a
  // misplaced aircraft does not distort the choice of stands.
  if (!aircraft.airline.empty() && aircraft.cargo == aircraft.cargoStand) {
    const WeekTime now = gf_run().weekNow.load();
    if (lt_addStandOption(gf_parkAirport().parkStands, true, aircraft.standNumber, aircraft, now, false, false))
      noteHexidSlot(gf_parkAirport(), now, static_cast<int32_t>(aircraft.hexid), true);
  }
  // The number may match no stand, in which case nothing is freed.
  if (Stand* stand = gf_parkAirport().standByNumber(aircraft.standNumber)) stand->occupied = false;
}

}  // namespace qhv
