// The stream filters of live aircraft: which reported positions join the
// stream, in what form, and what they change about the aircraft on the way.
#include "engine/position_filters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "engine/traffic_engine.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

// Decides whether a reported position joins a live aircraft's queue, and edits the report and the
// aircraft on the way. decodeExisting wraps lf_decode, which checks queue size and holding
// distance first, then sends aircraft in the birth phase through appendPosition alone and others
// through checkExtendingSituations, which picks the pushback, stand, landing or moving rules by
// phase. An accepted report may then shrink the queue, gets a due tick after the queue's end and
// may trigger a departure before it is appended. Removal, take-off and stand learning go out
// through the installed StreamActions.
constexpr double METERS_PER_NM = 1852.0;
// A report this far or farther off the heading lies behind the aircraft.
constexpr double BEHIND_LANDING_DEG = 90.0;
constexpr double BEHIND_ROLLOUT_DEG = 150.0;
constexpr double OFF_PLANNED_HEADING_DEG = 100.0;
// Ground speeds below which a standing report is still believed.
constexpr double STANDING_AFTER_KT = 30.0;
constexpr double NEAR_AFTER_KT = 50.0;
constexpr double LANDING_SPEED_CAP_KT = 40.0;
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
// An hour of 360000 ticks means 100 ticks a second; by the same measure MERGE_STANDING_TICKS is 15
// seconds and the margins of 3000 ticks are 30.
constexpr std::array<TowedLimit, 3> towedLimits{{
    {SizeClass::Heavy, 360000},   // 1 hour
    {SizeClass::Large, 150000},   // 25 minutes
    {SizeClass::Buzjets, 90000},  // 15 minutes
}};

StreamActions defaultActions;
std::atomic<StreamActions*> installedActions{&defaultActions};

LatLon lf_at(const PositionReport& P) { return {P.latitude, P.longitude}; }
LatLon lf_currentPosition(const LiveAircraft& A) { return {A.latitude, A.longitude}; }
double lf_distanceM(const LatLon& A, const LatLon& B) { return gf_distanceNm(A, B) * METERS_PER_NM; }

bool lf_samePosition(const PositionReport& A, const PositionReport& B) {
  // A tolerance of 1e-8 degrees is about a millimetre of latitude, so this finds repeated
  // coordinates, not merely close ones.
  return std::abs(A.latitude - B.latitude) <= SAME_POSITION_DEG &&
         std::abs(A.longitude - B.longitude) <= SAME_POSITION_DEG;
}

bool lf_extending(const LiveAircraft& A) { return A.extensionsLeft > 0; }

// The heading of the aircraft against the bearing from FROM to P, degrees.
double lf_offHeadingDeg(const LiveAircraft& A, const PositionReport& FROM, const PositionReport& P) {
  // Both angles are radians and are converted first. The result runs from 0 to 180: a bearing of
  // 350 against a heading of 10 is 20 off, not 340.
  return std::abs(gf_angleDifferenceDeg(gf_bearing(lf_at(FROM), lf_at(P)) * RAD_TO_DEG, A.heading * RAD_TO_DEG));
}

// A radian angle brought to -pi..pi.
double lf_normalisedRad(double ANGLE) { return std::remainder(ANGLE, FULL_TURN_RAD); }

void lf_setRealMargins(LiveAircraft& A) {
  A.earlyMargin = REAL_REPORT_EARLY_MARGIN_TICKS;
  A.lateMargin = A.takeOffMode ? TAKE_OFF_LATE_MARGIN_TICKS : REAL_REPORT_LATE_MARGIN_TICKS;
}

// A real report ends the planned positions; the first is then due at once.
void lf_endExtensionNow(TrafficEngine& ENGINE, LiveAircraft& A) {
  if (!A.positions.empty()) A.positions.front().dueTick = ENGINE.tickCount.load() + 1;
  A.extensionsLeft = 0;
  lf_setRealMargins(A);
}

bool lf_refusedAt(const LiveAircraft& A, const PositionReport& P, const PositionReport& LAST, double LAST_KT) {
  // The last test catches a take-off report that stands still in place yet claims speed: with
  // LAST_KT at 30, a repeat at 20 kt after one at 60 kt is refused.
  return P.airborne || (A.simState == SimState::active && !A.onGround) ||
         (A.takeOffMode && P.groundSpeed > 0 && LAST.groundSpeed >= LAST_KT);
}

void lf_clearHolding(LiveAircraft& A) {
  if (!A.holding) return;
  A.holding = false;
  A.holdStart = 0;
}

void lf_clearStand(LiveAircraft& A) {
  A.standLatitude = 0;
  A.standLongitude = 0;
  A.standHeading = 0;
  A.standNumber = 0;
  A.cargoStand = false;
}

void lf_setPhase(LiveAircraft& A, FlightPhase PHASE) {
  // checkAtStand reads previousPhase, so setting the same phase twice would lose the phase that
  // came before it.
  A.previousPhase = A.phase;
  A.phase = PHASE;
}

// During the first steps of a pushback the reports show to which side the
// tail swings.
void lf_decidePushSide(LiveAircraft& A, const PositionReport& P) {
  std::optional<bool> otherSide;
  // A valid heading, in radians, wins over the track, which is in degrees and counts as missing
  // when 0. A turn clockwise from the present heading, say from 90 to 100 degrees, selects the
  // alternate push point.
  if (P.headingValid) {
    otherSide = lf_normalisedRad(P.heading - A.heading) > 0;
  } else if (P.track != 0) {
    otherSide = lf_normalisedRad(P.track * DEG_TO_RAD - A.heading) > 0;
  }
  if (!otherSide) return;
  A.useAlternatePushPoint = *otherSide;
  A.pushSideKnown = true;
}

bool lf_checkPushedBack(TrafficEngine& ENGINE, LiveAircraft& A, PositionReport& P) {
  const double away = gf_distanceNm(lf_currentPosition(A), lf_at(P));
  // With a half span of 0.01 NM, a report 0.03 NM away departs if the previous one was at 0.02 but
  // not if it was at 0.035; beyond 0.06 it departs either way.
  const bool departed = (away > PUSHED_AWAY_HALF_SPANS * A.halfSpan && away > A.lastPushDistance) ||
                        away > PUSHED_GONE_HALF_SPANS * A.halfSpan;
  if (!departed) {
    // Only the first report that stays starts the hold; later ones keep holdStart, so it marks the
    // beginning of the wait.
    if (!A.holding) {
      A.holding = true;
      A.holdStart = ENGINE.tickCount.load();
    }
    A.lastPushDistance = away;
    return false;
  }
  P.stationary = false;
  if (lf_extending(A)) lf_endExtensionNow(ENGINE, A);
  A.pushSideKnown = false;
  A.pushbackSteps = 0;
  lf_setPhase(A, FlightPhase::taxi);
  lf_clearStand(A);
  return true;
}

bool lf_checkMoving(TrafficEngine& ENGINE, LiveAircraft& A, PositionReport& P) {
  if (A.landing || A.rollout) return checkNewPosDuringLanding(ENGINE, A, P);
  const bool append = appendPosition(A, P);
  if (!append || !lf_extending(A)) return append;
  // appendPosition accepts a report for an empty queue, so this must be tested before back() is
  // read.
  if (A.positions.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "checkExtendingSituations"));
    return false;
  }
  // Measured from the last planned position: in the air, a report well behind it has been
  // overtaken by the planning, so it is dropped and the planned positions stay.
  if (!A.onGround && lf_offHeadingDeg(A, A.positions.back(), P) >= OFF_PLANNED_HEADING_DEG) return false;
  lf_endExtensionNow(ENGINE, A);
  return true;
}

// A stationary stream that gets another stationary report shrinks to its
// first position; one that starts to move again loses its standing copies
// when they were few or close by.
void lf_mergeStanding(LiveAircraft& A, const PositionReport& P) {
  auto& queue = A.positions;
  if (P.airborne || queue.empty() || !queue.back().stationary) return;
  if (P.stationary) {
    const bool allStationary =
        std::all_of(queue.begin(), queue.end(), [](const PositionReport& Q) { return Q.stationary; });
    // The new report is appended afterwards, which leaves a pair of stationary positions for the
    // last step of lf_decode.
    if (allStationary && queue.size() >= 2) queue.resize(1);
    return;
  }
  if (queue.size() <= 2) return;
  constexpr std::size_t LOOK_BACK = 5;
  // The search starts before the last entry, already known to be stationary, and goes back to the
  // nearest moving one; step <= from keeps the unsigned index from wrapping.
  const std::size_t from = queue.size() - 2;
  for (std::size_t step = 0; step < LOOK_BACK && step <= from; ++step) {
    const std::size_t r = from - step;
    if (queue[r].stationary) continue;
    if (queue.back().dueTick - queue[r].dueTick < MERGE_STANDING_TICKS ||
        lf_distanceM(lf_at(queue[r]), lf_at(P)) < MERGE_STANDING_M) {
      // Keeps the moving position and the first standing copy after it. With entries 0 to 2 moving
      // and 3 to 5 standing, r is 2 and entries 4 and 5 go.
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(r + 2), queue.end());
    }
    return;
  }
}

// A go-around after touchdown: the aircraft departs again.
void lf_goAround(LiveAircraft& A) {
  // Written directly rather than through lf_setPhase, so previousPhase keeps its value.
  A.phase = FlightPhase::taxi;
  // Also stops lf_watchForDeparture from acting again on the following reports.
  A.takeOffMode = true;
  A.throttleIndex(GO_AROUND_THROTTLE);
  if (A.sizeClass != SizeClass::Rotorcraft) gf_queueEvent({A.objectId, SimClientEvent::SPOILERS_SET, SPOILERS_UP});
  gf_setFlaps(A, TAKE_OFF_FLAPS);
  A.landing = false;
  A.landedHere = false;
  A.climbConfigured = false;
  gf_queueLights(A.objectId, LightValues{.nav = 1, .beacon = 1, .landing = 1, .taxi = 1, .strobes = 1, .logo = 1,
                                         .cabin = 0});
  A.lateMargin = TAKE_OFF_LATE_MARGIN_TICKS;
  A.earlyMargin = REAL_REPORT_EARLY_MARGIN_TICKS;
}

void lf_watchForDeparture(TrafficEngine& ENGINE, LiveAircraft& A, const PositionReport& P) {
  // P is not in the queue yet, so back() is the report before it.
  if (A.takeOffMode || !A.onGround || A.simState != SimState::active || A.positions.empty()) return;
  const PositionReport& last = A.positions.back();
  // A go-around takes two airborne reports in a row. A taxiing aircraft needs one airborne report
  // or two at 43 kt or more: 45 after 44 counts, 45 after 40 does not.
  if (A.rollout && last.airborne && P.airborne) {
    lf_goAround(A);
  } else if (A.phase == FlightPhase::taxi &&
             (P.airborne || (P.groundSpeed >= TAKE_OFF_SIGN_KT && last.groundSpeed >= TAKE_OFF_SIGN_KT))) {
    gf_streamActions().beforeTakeOff(ENGINE, A);
  }
}

void lf_decode(TrafficEngine& ENGINE, LiveAircraft& A, PositionReport P) {
  auto& queue = A.positions;
  // A full queue removes the aircraft instead of dropping the report.
  if (queue.size() >= MAX_STREAM_POSITIONS) {
    gf_streamActions().removeAircraftFromSim(ENGINE, A);
    return;
  }
  if (A.holding && !queue.empty() &&
      lf_distanceM(lf_at(queue.front()), lf_at(P)) > HOLDING_THRESHOLD_METERS.value.load()) {
    A.holding = false;
    A.holdStart = 0;
    gf_streamActions().removeAircraftFromSim(ENGINE, A);
    return;
  }
  if (A.phase == FlightPhase::birth) {
    if (queue.empty() || !appendPosition(A, P)) return;
    P.dueTick = std::max(P.dueTick, queue.back().dueTick + 1);
    queue.push_back(P);
    return;
  }
  if (!checkExtendingSituations(ENGINE, A, P)) return;
  lf_mergeStanding(A, P);
  // Must follow the merging, which can change the queue's end. If the last position is due at tick
  // 5000 and P at 4990, P moves to 5001.
  if (!queue.empty()) P.dueTick = std::max(P.dueTick, queue.back().dueTick + 1);
  lf_watchForDeparture(ENGINE, A, P);
  queue.push_back(P);
  // The older of two standing positions becomes due on the next tick rather than at its own time.
  if (queue.size() == 2 && queue[0].stationary && queue[1].stationary) {
    queue[0].dueTick = ENGINE.tickCount.load() + 1;
    queue[0].groundSpeed = queue[1].groundSpeed;
  }
}

}  // namespace

void StreamActions::removeAircraftFromSim(TrafficEngine& /*ENGINE*/, LiveAircraft& /*AIRCRAFT*/) {}
void StreamActions::beforeTakeOff(TrafficEngine& /*ENGINE*/, LiveAircraft& /*AIRCRAFT*/) {}
void StreamActions::freeStand(int32_t /*STAND_NUMBER*/) {}
bool StreamActions::addRealStandOption(int32_t /*STAND_NUMBER*/, const LiveAircraft& /*AIRCRAFT*/,
                                       WeekTime /*WHEN*/) {
  // False keeps turnaroundTime from noting a slot for a use that was not recorded.
  return false;
}
void StreamActions::noteHexidSlot(uint32_t /*HEXID*/, int32_t /*SLOT*/) {}

StreamActions& gf_streamActions() { return *installedActions.load(); }
void gf_setStreamActions(StreamActions* ACTIONS) { installedActions = ACTIONS ? ACTIONS : &defaultActions; }

// 10 - 350 = -340 comes back as 20, so angles on both sides of north compare correctly.
double gf_angleDifferenceDeg(double A_DEG, double B_DEG) { return std::remainder(A_DEG - B_DEG, 360.0); }

void decodeExisting(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT, PositionReport POSITION) {
  try {
    lf_decode(ENGINE, AIRCRAFT, POSITION);
  } catch (const std::exception& error) {
    gf_logWarning(fmt::format("{} exception {}", "decodeExisting", error.what()));
    // Changes made to the aircraft before the exception stay in place; the caller's report is
    // untouched, as POSITION is a copy.
    throw;
  }
}

bool appendPosition(const LiveAircraft& AIRCRAFT, PositionReport& POSITION) {
  if (AIRCRAFT.positions.empty()) return true;
  const PositionReport& last = AIRCRAFT.positions.back();
  POSITION.stationary = lf_samePosition(POSITION, last);
  // Rotorcraft skip the speed tests and keep their reported speed, but stationary is already set
  // for them.
  if (AIRCRAFT.sizeClass == SizeClass::Rotorcraft) return true;
  if (POSITION.stationary) {
    if (lf_refusedAt(AIRCRAFT, POSITION, last, STANDING_AFTER_KT)) return false;
    POSITION.groundSpeed = 0;
    return true;
  }
  // 1.5e-4 degrees is about 17 m of latitude.
  if (std::abs(POSITION.latitude - last.latitude) <= NEAR_POSITION_DEG &&
      std::abs(POSITION.longitude - last.longitude) <= NEAR_POSITION_DEG) {
    if (lf_refusedAt(AIRCRAFT, POSITION, last, NEAR_AFTER_KT)) return false;
    // The copy brings the last position's due tick along; lf_decode then moves it behind the
    // queue's end.
    POSITION = last;
    POSITION.groundSpeed = 0;
    POSITION.stationary = true;
    return true;
  }
  // A zero speed in the air or during take-off is believed only after a slow report: it passes
  // after 45 kt and is dropped after 120.
  if (POSITION.groundSpeed == 0 && (POSITION.airborne || AIRCRAFT.takeOffMode)) return last.groundSpeed < NEAR_AFTER_KT;
  return true;
}

bool checkExtendingSituations(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT, PositionReport& POSITION) {
  bool append = false;
  switch (AIRCRAFT.phase) {
    case FlightPhase::pushing_back:
      if (!STRAIGHT_PBS_ONLY.value.load() && AIRCRAFT.pushbackSteps == PUSH_SIDE_STEP)
        lf_decidePushSide(AIRCRAFT, POSITION);
      // Reports never join the stream during the pushback itself; they serve only to find the
      // side.
      return false;
    case FlightPhase::pushed_back:
      append = lf_checkPushedBack(ENGINE, AIRCRAFT, POSITION);
      break;
    case FlightPhase::parking:
    case FlightPhase::parked:
      if (AIRCRAFT.simState == SimState::buffer || AIRCRAFT.simState == SimState::adding2sim) return false;
      append = checkAtStand(ENGINE, AIRCRAFT, POSITION);
      break;
    default:
      append = lf_checkMoving(ENGINE, AIRCRAFT, POSITION);
      break;
  }
  // An accepted report ends the hold that lf_checkPushedBack began.
  if (append) lf_clearHolding(AIRCRAFT);
  return append;
}

bool checkNewPosDuringLanding(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT, PositionReport& POSITION) {
  auto& queue = AIRCRAFT.positions;
  if (queue.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "checkNewPosDuringLanding"));
    return false;
  }
  if (lf_samePosition(POSITION, queue.back())) return false;
  if (queue.size() == 1) {
    const double off = lf_offHeadingDeg(AIRCRAFT, queue.front(), POSITION);
    if (AIRCRAFT.landing) {
      if (off >= BEHIND_LANDING_DEG) return false;
    } else if (off >= BEHIND_ROLLOUT_DEG) {
      if (lf_extending(AIRCRAFT)) return false;
      // The report lies behind the only queued position, so that position is moved to where the
      // aircraft is now and made due next tick.
      PositionReport here = queue.front();
      here.latitude = AIRCRAFT.latitude;
      here.longitude = AIRCRAFT.longitude;
      here.dueTick = ENGINE.tickCount.load() + 1;
      queue.front() = here;
    }
  } else {
    if (lf_offHeadingDeg(AIRCRAFT, queue.back(), POSITION) >= BEHIND_LANDING_DEG) {
      queue.pop_back();
      // At most two positions are dropped, and the size test leaves at least one, which back()
      // below relies on.
      if (queue.size() > 1 && lf_offHeadingDeg(AIRCRAFT, queue.back(), POSITION) >= BEHIND_LANDING_DEG)
        queue.pop_back();
    }
  }
  if (lf_extending(AIRCRAFT)) {
    // Unlike lf_endExtensionNow, this leaves the due tick of the first position alone.
    AIRCRAFT.extensionsLeft = 0;
    lf_setRealMargins(AIRCRAFT);
  }
  const PositionReport& last = queue.back();
  // Tested again because the entries dropped above may have uncovered an older position equal to
  // this one.
  POSITION.stationary = lf_samePosition(POSITION, last);
  // Above 40 kt the speed may not rise: 95 after 90 becomes 90, while 38 after 30 stays.
  if (!POSITION.stationary && POSITION.groundSpeed > LANDING_SPEED_CAP_KT && POSITION.groundSpeed > last.groundSpeed)
    POSITION.groundSpeed = last.groundSpeed;
  return true;
}

bool checkAtStand(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT, PositionReport& POSITION) {
  AIRCRAFT.reportedAtStand = true;
  const double distance =
      gf_distanceNm({AIRCRAFT.standLatitude, AIRCRAFT.standLongitude}, lf_at(POSITION));
  const double distanceM = distance * METERS_PER_NM;
  const double reachM = AIRCRAFT.previousPhase == FlightPhase::parking ? AT_STAND_AFTER_PARKING_M : AT_STAND_M;
  if (distanceM <= reachM) {
    AIRCRAFT.parkedSince = std::chrono::steady_clock::now();
    // A distance of 0 means nothing was measured yet; this report becomes the baseline for the
    // drift.
    if (AIRCRAFT.lastStandDistance == 0) {
      AIRCRAFT.firstStandDistance = distance;
      AIRCRAFT.lastStandDistance = distance;
      AIRCRAFT.driftCount = 0;
      AIRCRAFT.leaveStand = false;
      return false;
    }
    const double driftNm = STAND_DRIFT_M / METERS_PER_NM;
    // Less than 3 m farther out than the last stored distance counts as jitter. Coming at least 3
    // m closer restarts the count but leaves the stored distance.
    if (distance < AIRCRAFT.lastStandDistance + driftNm) {
      if (distance <= AIRCRAFT.lastStandDistance - driftNm) AIRCRAFT.driftCount = 0;
      AIRCRAFT.leaveStand = false;
      return false;
    }
    AIRCRAFT.driftCount += 1;
    AIRCRAFT.lastStandDistance = distance;
    const double drifted = distance - AIRCRAFT.firstStandDistance;
    // With a half span of 18 m, three outward steps of 4 m make 12 m and count as leaving, two do
    // not; a single step of more than 18 m is enough.
    const bool leaving =
        (AIRCRAFT.driftCount > 2 && drifted >= AIRCRAFT.halfSpan / 2) || drifted > AIRCRAFT.halfSpan;
    if (!leaving) {
      AIRCRAFT.leaveStand = false;
      return false;
    }
  } else if (AIRCRAFT.phase == FlightPhase::parking) {
    lf_setPhase(AIRCRAFT, FlightPhase::taxi);
    POSITION.stationary = false;
    return true;
  } else if (distanceM > LEAVE_STAND_M) {
    gf_streamActions().removeAircraftFromSim(ENGINE, AIRCRAFT);
    return false;
  }
  POSITION.stationary = false;
  AIRCRAFT.leaveStand = true;
  if (AIRCRAFT.previousPhase == FlightPhase::parked) return true;
  // Runs before the phase changes, because an aircraft still in the parking phase must not be
  // judged as towed.
  turnaroundTime(ENGINE, AIRCRAFT);
  // The test keeps previousPhase intact for an aircraft already parked; overwriting a previous
  // parking phase would cut its reach from 170 to 85 m.
  if (AIRCRAFT.phase != FlightPhase::parked) lf_setPhase(AIRCRAFT, FlightPhase::parked);
  return true;
}

void turnaroundTime(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT) {
  auto& actions = gf_streamActions();
  if (lf_extending(AIRCRAFT)) {
    if (AIRCRAFT.phase == FlightPhase::parked && AIRCRAFT.landedHere && !AIRCRAFT.positions.empty()) {
      // Read before lf_endExtensionNow overwrites this due tick. After 100000 ticks a Large
      // aircraft counts as towed (limit 150000), a Buzjets one does not (90000).
      const int32_t parkedTicks = ENGINE.tickCount.load() - AIRCRAFT.positions.front().dueTick;
      for (const auto& limit : towedLimits) {
        if (limit.sizeClass == AIRCRAFT.sizeClass && parkedTicks <= limit.ticks) AIRCRAFT.towed = true;
      }
      AIRCRAFT.landedHere = false;
    }
    lf_endExtensionNow(ENGINE, AIRCRAFT);
  }
  // A stand use is offered for learning only when the airline is known and the cargo flags of
  // aircraft and stand agree; the stand is freed in either case.
  if (!AIRCRAFT.airline.empty() && AIRCRAFT.cargo == AIRCRAFT.cargoStand) {
    const WeekTime now = gf_run().weekNow.load();
    if (actions.addRealStandOption(AIRCRAFT.standNumber, AIRCRAFT, now)) actions.noteHexidSlot(AIRCRAFT.hexid, now.slot);
  }
  actions.freeStand(AIRCRAFT.standNumber);
}

}  // namespace qhv
