// Planning of ground segments: curves, splits, turns in place, timing,
// pushback, pull-out and the drive onto a stand.
#include "traffic/ground_paths.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "foundation/log.h"
#include "aircraft/park_airport_state.h"
#include "foundation/parameter_catalogue.h"
#include "parking/stand_choice.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"
#include "traffic/airborne_step.h"
#include "traffic/bezier_curve.h"
#include "traffic/motion_common.h"
#include "traffic/segment_timing.h"

namespace qhv {

namespace {

// Turns an aircraft's queue of positions into its next stretch of ground movement. The segment
// runs from positions[0] to positions[1], and positions[2] shows the turn that follows.
// nextPosGround picks the plan by phase: pushback, pull-out, or a curve, split or turn in place
// while moving; it may then replace the rest of the queue with a drive onto a stand. Timing comes
// last, because it needs the final positions[1] and the chosen turn to set the due tick and the
// turn rate. After that gf_curveStep moves the aircraft along a curve tick by tick.
constexpr double TURN_IN_PLACE_DEG = 3.0;
constexpr double TURN_TOLERANCE_DEG = 0.5;
constexpr int32_t PUSHBACK_STEPS = 2;
constexpr double PUSHBACK_CURVE_RAD = 0.9;
constexpr double PUSHBACK_CURVE_DEG = 90.0;
constexpr double PUSHED_BACK_DISTANCE = 900.0;
constexpr double CURVE_PARAM_MAX = 0.999999;
// groundTiming: turns sharper than 45 degrees speed the turn rate up by at
// most a third of the turn in tens of degrees; from 90 degrees the window
// widens to at least 2000 ticks.
constexpr double TURN_SCALE_DEG = 30.0;
constexpr double TURN_CAP_DEG = 90.0;
constexpr int32_t SHARP_TURN_MARGIN_TICKS = 2000;
constexpr double SLOW_TURN_RATIO = 1.2;

LatLon lf_standPosition(const LiveAircraft& a) { return {a.standLatitude, a.standLongitude}; }

double lf_distanceM(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * METERS_PER_NM; }

// A planned ground position at POINT with SPEED_KT, due at DUE_TICK, every
// other field zero.
PositionReport lf_plannedPoint(const LatLon& point, double speedKt, int32_t dueTick) {
  PositionReport p{};
  p.latitude = point.lat;
  p.longitude = point.lon;
  p.groundSpeed = speedKt;
  p.dueTick = dueTick;
  return p;
}

// The first position stays because the current segment starts there. References to later positions
// are invalid afterwards.
void lf_keepOnlyFirst(LiveAircraft& a) {
  if (a.positions.size() > 1) a.positions.erase(a.positions.begin() + 1, a.positions.end());
}

bool lf_inPushbackPhase(FlightPhase p) {
  return p == FlightPhase::parked || p == FlightPhase::pushing_back || p == FlightPhase::pushed_back;
}

// Needs at least three positions. The order of the tests matters: a slow sharp turn is caught
// before the curve. A change of 2 degrees only gets the speed split, 30 degrees a curve, 170
// degrees no curve.
void lf_turnDecision(LiveAircraft& a) {
  const PositionReport& first = a.positions[0];
  const PositionReport& second = a.positions[1];
  const PositionReport& third = a.positions[2];
  if (third.stationary) {
    splitOnSpeedChange(a);
    return;
  }
  const double d = std::abs(headingChangeAhead(a)) * RAD_TO_DEG;
  // The midpoint becomes positions[1], so this segment runs straight and the sharp turn stays
  // ahead for a later one.
  if (d > SHARP_TURN_DEG && lf_distanceM(gf_positionOf(first), gf_positionOf(second)) > SLOW_LEG_M &&
      first.groundSpeed <= SLOW_LEG_KT && second.dueTick - first.dueTick >= SLOW_LEG_TICKS) {
    // The references into the queue must not be used after this call, which inserts into it.
    insertMidpoint(a);
  } else if (d > STRAIGHT_TURN_DEG && (d > NO_CURVE_TURN_DEG || gf_samePlace(first, third))) {
    // A near reversal, or a third point at the place of the first, would fold the curve back on
    // itself, so the leg stays straight.
    splitOnSpeedChange(a);
  } else if (d > STRAIGHT_TURN_DEG) {
    buildCurve(a);
    a.curveTurn = d;
  } else {
    splitOnSpeedChange(a);
  }
}

// The ticks of a moving ground leg that the speed times at BY_SPEED_TICKS.
// RealTraffic's ground speeds often disagree with how far its ground
// positions move in between (a taxiing aircraft reported at 30 kt whose
// positions move on at 15 kt): timed by its speed, the aircraft would reach
// every report seconds before it is due and wait there, or trail behind it.
// A leg toward a real report therefore lasts until the report is due, as
// long as that takes no more than MAX_SPEED_UP times the speed; further
// behind, the speed's timing catches up within the window (setNextDue).
// Planned positions keep the speed's timing, and so does the take-off roll,
// which accelerates toward the climb in the take-off's own wide window.
int32_t lf_legTicks(const LiveAircraft& a, int32_t tick, int32_t bySpeedTicks) {
  if (gf_extending(a) || a.takeOffMode) return bySpeedTicks;
  // 64 bits keep the difference of two ticks from overflowing. It is negative when the report is
  // already overdue, and the speed's timing then applies.
  const int64_t toDueTicks = int64_t{a.positions[1].dueTick} - tick;
  if (toDueTicks < MIN_SEGMENT_TICKS || toDueTicks * MAX_SPEED_UP < bySpeedTicks) return bySpeedTicks;
  return static_cast<int32_t>(toDueTicks);
}

// The pushback's side points, HALF_SPAN_NM from the back point K.
LatLon lf_sidePoint(const LatLon& k, double backRad, double sideRad, double halfSpanNm) {
  return gf_destinationPoint(k, gf_normalised2Pi(backRad + sideRad), halfSpanNm * FEET_PER_NM);
}

}  // namespace

void nextPosGround(TrafficState& traffic, LiveAircraft& a) {
  try {
    if (a.positions.size() < 2) return;
    if (a.phase == FlightPhase::pushing_back) {
      pushbackCountdown(a);
    } else if (a.phase == FlightPhase::parked) {
      gf_widenMargins(a);
      if (a.leaveStand) {
        // The angle between the stand's heading and the direction from the stand to the newest
        // position. On a stand heading 90 degrees, a position at bearing 60 gives -30 and the
        // aircraft pulls out; one at bearing 250 gives 160 and it is pushed back. Rounding comes
        // first, so 89.6 counts as 90 and means a pushback.
        const double d = std::round(
            gf_normalisedPi(gf_bearing(lf_standPosition(a), gf_positionOf(a.positions.back())) - a.standHeading) *
            RAD_TO_DEG);
        if (std::abs(d) < 90) {
          pullOut(traffic, a);
        } else {
          pushBack(traffic, a);
        }
      }
    } else if (!a.positions[1].stationary) {
      // Without a third position no turn is known, and only the speed split remains.
      if (a.positions.size() > 2) {
        lf_turnDecision(a);
      } else if (!gf_extending(a)) {
        splitOnSpeedChange(a);
      }
      // On a curve the heading follows the tangent, so a turn in place is ruled out.
      if (a.curve.exists()) {
        a.turnInPlace = false;
      } else {
        // Normalising makes the turn the short way round: from heading 350 to target 10 it is 20
        // degrees, not 340.
        a.turnInPlaceAngle = std::abs(gf_normalisedPi(a.targetHeading - a.heading)) * RAD_TO_DEG;
        a.turnInPlace = a.turnInPlaceAngle > TURN_IN_PLACE_DEG;
      }
    }
    // Taken only here, since the planning above may have inserted or erased positions and left an
    // earlier reference invalid.
    const PositionReport& last = a.positions.back();
    // An aircraft that came to taxi out of a pushback phase is not sent to a stand when it stops,
    // unless it is towed.
    if (last.stationary && a.phase == FlightPhase::taxi && gf_run().parkAirportLoaded &&
        (a.towed || !lf_inPushbackPhase(a.previousPhase))) {
      // With reports still ahead, the aircraft must be slow and near its stopping point before a
      // stand is sought. When gf_extending holds, the search starts at once, with the wide radius
      // for an aircraft that landed here.
      if (!gf_extending(a)) {
        if (a.positions.size() >= 2 && a.positions[1].groundSpeed <= PARK_SLOW_KT &&
            lf_distanceM(gf_currentPosition(a), gf_positionOf(last)) <= PARK_NEAR_LAST_M)
          try2Park(traffic, a, false);
      } else {
        try2Park(traffic, a, a.landedHere);
      }
    }
    groundTiming(traffic, a);
  } catch (const std::exception& error) {
    // Adds the aircraft and its queue size to the error; the exception still goes on to the
    // caller.
    gf_logWarning(fmt::format("{}: {}, {}, sz:{}", "nextPosGround", error.what(), a.logText(), a.positions.size()));
    throw;
  }
}

// The midpoint carries the mean speed, which spreads the change over two legs. From 20 to 10 kt
// over 150 m, the first 75 m lead to 15 kt; the remaining difference of 5 kt is not above the
// limit and causes no further split.
void splitOnSpeedChange(LiveAircraft& a) {
  if (a.positions.size() < 2) return;
  const PositionReport& first = a.positions[0];
  const PositionReport& second = a.positions[1];
  if ((first.groundSpeed > 0 || second.groundSpeed > 0) &&
      std::abs(first.groundSpeed - second.groundSpeed) > SPEED_CHANGE_KT &&
      lf_distanceM(gf_positionOf(first), gf_positionOf(second)) >= SPEED_CHANGE_LEG_M)
    insertMidpoint(a);
}

void insertMidpoint(LiveAircraft& a) {
  if (a.positions.size() < 2) return;
  const PositionReport& first = a.positions[0];
  const PositionReport& second = a.positions[1];
  // Starting from a copy lets the midpoint inherit each field of the first position that is not
  // set below.
  PositionReport mid = first;
  mid.latitude = (first.latitude + second.latitude) / 2;
  mid.longitude = (first.longitude + second.longitude) / 2;
  mid.groundSpeed = (first.groundSpeed + second.groundSpeed) / 2;
  mid.altitude = (first.altitude + second.altitude) / 2;
  // The sum is formed in double so that two large ticks cannot overflow. Ticks 10000 and 10501
  // give 10251, as halves round away from zero.
  mid.dueTick = static_cast<int32_t>(std::lround((static_cast<double>(first.dueTick) + second.dueTick) / 2));
  // Airborne follows from the mean altitude alone; a mean at or below zero is put on the ground at
  // exactly 0.
  mid.airborne = mid.altitude > 0;
  if (!mid.airborne) mid.altitude = 0;
  mid.stationary = false;
  a.positions.insert(a.positions.begin() + 1, mid);
}

// The second position becomes the control point and leaves the queue, so the third moves up to
// positions[1] and ends the segment. The curve starts at the aircraft's actual position, not at
// positions[0], which avoids a jump.
void buildCurve(LiveAircraft& a) {
  if (a.positions.size() < 3) return;
  PositionReport& third = a.positions[2];
  // An end point without speed takes the mean of the first two, for example 10 kt from 12 and 8.
  if (third.groundSpeed == 0) third.groundSpeed = (a.positions[0].groundSpeed + a.positions[1].groundSpeed) / 2;
  a.curve = gf_makeCurve(gf_currentPosition(a), gf_positionOf(a.positions[1]), gf_positionOf(third));
  a.curveParam = 0;
  a.positions.erase(a.positions.begin() + 1);
}

void groundTiming(TrafficState& traffic, LiveAircraft& a) {
  if (a.positions.size() < 2) return;
  const int32_t tick = traffic.tickCount.load();
  const PositionReport& first = a.positions[0];
  PositionReport& second = a.positions[1];
  if (second.stationary) {
    // A stop keeps the interval between the two reports, counted from the first one's due tick.
    // With due ticks 5000 and 9000 the target at tick 6000 is 9000; once that is too close or
    // past, it is MIN_SEGMENT_TICKS from now.
    const int32_t interval = std::max(MIN_SEGMENT_TICKS, second.dueTick - first.dueTick);
    int64_t target = int64_t{tick} + std::max<int64_t>(MIN_SEGMENT_TICKS, int64_t{first.dueTick} + interval - tick);
    // The margins bound how far the target may stray from the report's own due tick.
    if (!gf_extending(a))
      target = std::clamp<int64_t>(target, int64_t{second.dueTick} - a.earlyMargin, int64_t{second.dueTick} + a.lateMargin);
    // For a report long overdue even the late end of the window is past, so the current tick is
    // the floor.
    second.dueTick = static_cast<int32_t>(std::max<int64_t>(target, tick));
    return;
  }
  // Starts afresh from the base rate, because the factors below would otherwise pile up from
  // segment to segment.
  a.turnRate = a.baseTurnRate;
  const double c = gf_distanceNm(gf_positionOf(first), gf_positionOf(second));
  const int32_t e = lf_legTicks(a, tick, std::max(MIN_SEGMENT_TICKS, gf_legTicks(c, segmentSpeed(a))));
  if (!a.curve.exists() && !a.turnInPlace) {
    setNextDue(a, tick, e);
    return;
  }
  const double h = a.turnInPlace ? a.turnInPlaceAngle : a.curveTurn;
  // Each of these values is a divisor further down, so a zero leaves the base rate in place.
  if (h > 0 && c > 0 && a.turnRate > 0) {
    const double m = std::round(h / a.turnRate / 100);
    // Compares the leg's length with the turn's estimate m: above 1 the leg has time to spare,
    // below 1 the turn is pressed. The floor of 1 avoids a division by zero when m rounds to 0.
    const double t = e / std::max(m, 1.0);
    if (h > SHARP_TURN_DEG) {
      // The angle sets the ceiling: 60 degrees allow at most twice the base rate, and 90 degrees
      // or more at most three times.
      a.turnRate *= std::min(t, std::min(h, TURN_CAP_DEG) / TURN_SCALE_DEG);
      if (h >= TURN_CAP_DEG) {
        a.earlyMargin = std::max(a.earlyMargin, SHARP_TURN_MARGIN_TICKS);
        a.lateMargin = std::max(a.lateMargin, SHARP_TURN_MARGIN_TICKS);
      }
    } else if (t >= SLOW_TURN_RATIO) {
      // The smallest of the three limits how far the rate drops, so larger angles and longer legs
      // slow it less. With t = 3, a turn of 15 degrees and a leg of 30 m they are 3, 2 and 3, and
      // the rate is halved.
      const double u = std::min({t, 10 * t / h, 30 * t / (c * METERS_PER_NM)});
      if (u > 0) a.turnRate /= u;
    } else if (t > 0) {
      // A leg with half the estimated time, t = 0.5, doubles the rate.
      a.turnRate /= t;
    }
  }
  setNextDue(a, tick, e);
}

// Runs once per segment while pushing back. pushBack sets the count to 2: the call that finds 2
// lays the curve to the side point, and the call that finds 1 ends the pushback and starts the
// engines.
void pushbackCountdown(LiveAircraft& a) {
  const int32_t c = a.pushbackSteps;
  a.pushbackSteps = c - 1;
  if (c > PUSHBACK_STEPS) return;
  if (c == PUSHBACK_STEPS) {
    if (a.pushSideKnown) {
      if (a.useAlternatePushPoint) {
        // The other side point takes over the due tick already in the queue.
        const int32_t due = a.positions.back().dueTick;
        a.positions.back() = a.alternatePushPoint;
        a.positions.back().dueTick = due;
      }
      buildCurve(a);
      // Spreads the parameter range 0..1 over the ticks the turn needs: at 0.01 rad per tick, 0.9
      // rad take 90 steps of 1/90. Without a usable rate the curve is done in one step.
      const double steps = a.turnRate > 0 ? std::round(PUSHBACK_CURVE_RAD / a.turnRate) : 0;
      a.curveStep = steps >= 1 ? 1.0 / steps : 1.0;
      a.curveTurn = PUSHBACK_CURVE_DEG;
    } else if (a.positions.size() > 2) {
      // With the side unknown the side point is dropped and the pushback ends straight behind the
      // stand.
      a.positions.pop_back();
    }
    return;
  }
  // Makes the current heading the target, so no turn is left over from the push.
  a.targetHeading = a.heading;
  gf_queueEngineEvent(a, SimClientEvent::ENGINE_AUTO_START);
  a.throttleIndex(0);
  gf_setFlaps(a, 1);
  gf_setPhase(a, FlightPhase::pushed_back);
  a.pushbackSteps = 1;
  a.lastPushDistance = PUSHED_BACK_DISTANCE;
  a.extensionsLeft = 0;
  a.leaveStand = false;
}

void pullOut(TrafficState& traffic, LiveAircraft& a) {
  const int32_t tick = traffic.tickCount.load();
  a.leaveStand = false;
  a.extensionsLeft = 0;
  // Two half spans straight ahead of the stand: a half span of 0.01 nm gives 0.02 nm, about 37 m.
  // The reported positions are dropped for this one planned point.
  const LatLon p = gf_destinationPoint(lf_standPosition(a), a.standHeading,
                                       PULL_OUT_HALF_SPANS * a.halfSpan * FEET_PER_NM);
  a.positions.front().groundSpeed = a.standSpeed;
  lf_keepOnlyFirst(a);
  const int32_t ticks = gf_legTicks(gf_distanceNm(gf_currentPosition(a), p), a.standSpeed);
  a.positions.push_back(lf_plannedPoint(p, a.standSpeed, tick + ticks));
  gf_setPhase(a, FlightPhase::taxi);
  a.targetHeading = a.heading;
  gf_queueTaxiLights(a);
  gf_queueEngineEvent(a, SimClientEvent::ENGINE_AUTO_START);
  a.throttleIndex(0);
  gf_setFlaps(a, 1);
  if (LOG.value) gf_log(fmt::format("{:8}: {:8} pulling out", standLabel(a.standNumber), a.callsign));
}

void pushBack(TrafficState& traffic, LiveAircraft& a) {
  const int32_t tick = traffic.tickCount.load();
  a.extensionsLeft = 0;
  const double back = gf_normalised2Pi(a.standHeading + M_PI);
  const Stand* stand = gf_parkAirport().standByNumber(a.standNumber);
  // Leaves before the queue and phase are touched; leaveStand stays set, so the next segment of
  // the parked aircraft tries again.
  if (!stand) return;
  // Stand radius and half span are nautical miles; the destination point
  // takes feet.
  const LatLon k = gf_destinationPoint(gf_currentPosition(a), back, PUSHBACK_RADII * stand->radius * FEET_PER_NM);
  a.positions.front().groundSpeed = a.standSpeed;
  a.targetHeading = a.heading;
  const int32_t h = gf_legTicks(gf_distanceNm(gf_currentPosition(a), k), a.standSpeed);
  lf_keepOnlyFirst(a);
  a.positions.push_back(lf_plannedPoint(k, a.standSpeed, tick + h));
  // Must come before the side point is timed: it makes positions[1] the midpoint between the
  // aircraft and K, from which sideDue is measured below.
  insertMidpoint(a);
  // Both side points lie equally far from the midpoint, so one due tick serves both. The right one
  // is queued, and the left one is kept as the alternative that pushbackCountdown may swap in.
  const LatLon left = lf_sidePoint(k, back, M_PI / 2, a.halfSpan);
  const LatLon right = lf_sidePoint(k, back, -M_PI / 2, a.halfSpan);
  const int32_t sideDue =
      tick + h / 2 + gf_legTicks(gf_distanceNm(gf_positionOf(a.positions[1]), left), a.standSpeed);
  a.alternatePushPoint = lf_plannedPoint(left, a.standSpeed, sideDue);
  a.positions.push_back(lf_plannedPoint(right, a.standSpeed, sideDue));
  gf_queueTaxiLights(a);
  gf_setPhase(a, FlightPhase::pushing_back);
  a.pushbackSteps = PUSHBACK_STEPS;
}

bool gf_curveStep(LiveAircraft& a) {
  // The cap keeps the parameter inside the range gf_evaluateCurve accepts, even when the last step
  // would overshoot.
  a.curveParam = std::clamp(a.curveParam + a.curveStep, 0.0, CURVE_PARAM_MAX);
  const auto point = gf_evaluateCurve(a.curve, a.curveParam);
  if (!point) {
    gf_log(fmt::format("{} error in curve at index: {:.2F}", a.callsign, a.curveParam));
    return false;
  }
  a.latitude = point->latitude;
  a.longitude = point->longitude;
  // During a pushback the aircraft moves tail first, so its nose points against the tangent: a
  // path toward 90 degrees means heading 270.
  const double tangent =
      a.phase == FlightPhase::pushing_back ? gf_normalised2Pi(point->tangentHeading + M_PI) : point->tangentHeading;
  // Differences within half a degree are left alone; larger ones are worked off at the turn rate
  // that groundTiming fitted to the leg.
  if (std::abs(gf_normalisedPi(tangent - a.heading)) > TURN_TOLERANCE_DEG * DEG_TO_RAD)
    a.heading = gf_turnToward(a.heading, tangent, a.turnRate);
  return true;
}

void try2Park(TrafficState& traffic, LiveAircraft& a, bool wide) {
  if (a.positions.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "try2Park"));
    return;
  }
  // This reference must not be used after lf_keepOnlyFirst below, which may erase the position it
  // names.
  const PositionReport& last = a.positions.back();
  if (std::abs(last.latitude - a.lastParkTry.lat) <= SAME_PLACE_DEG &&
      std::abs(last.longitude - a.lastParkTry.lon) <= SAME_PLACE_DEG)
    return;
  // Remembered before the search, so a failed one is not repeated every segment but only once the
  // last position has changed.
  a.lastParkTry = gf_positionOf(last);
  const double searchNm = (wide ? PARK_SEARCH_WIDE_M : PARK_SEARCH_NARROW_M) / METERS_PER_NM;
  ParkAirportState& airport = gf_parkAirport();
  const Stand* stand = findFreeStand(airport, gf_positionOf(last), a, searchNm, wide);
  if (!stand || gf_isUserStand(airport, *stand)) return;
  // The stand and its neighbours are cleared before the aircraft takes the stand over as its own.
  clearStandLive(traffic, stand->number, a);
  for (int32_t adjacent : stand->adjacent) clearAdjacentLive(traffic, adjacent, a, *stand);
  makeWayAtStand(traffic, a, *stand);
  a.standLatitude = stand->latitude;
  a.standLongitude = stand->longitude;
  a.standHeading = stand->heading;
  a.standNumber = stand->number;
  a.cargoStand = stand->cargo;
  lf_keepOnlyFirst(a);
  gf_setPhase(a, FlightPhase::parking);
  drive2Stand(a, *stand);
}

// Appends two positions at the stand: one reached at stand speed, then a full stop. With the first
// position due at 20000 and a drive of 3000 ticks they are due at 23000 and 23050.
void drive2Stand(LiveAircraft& a, const Stand& stand) {
  if (a.positions.empty()) {
    gf_logWarning(fmt::format("{} empty sz?", "drive2Stand"));
    return;
  }
  const double v = a.standSpeed;
  const LatLon standAt{stand.latitude, stand.longitude};
  PositionReport& last = a.positions.back();
  const bool alreadyThere =
      std::abs(last.latitude - standAt.lat) <= SAME_PLACE_DEG && std::abs(last.longitude - standAt.lon) <= SAME_PLACE_DEG;
  const int32_t ticks = std::max(MIN_STAND_DRIVE_TICKS, gf_legTicks(gf_distanceNm(gf_positionOf(last), standAt), v));
  last.groundSpeed = v;
  const PositionReport& first = a.positions.front();
  PositionReport p1{};
  p1.latitude = standAt.lat;
  p1.longitude = standAt.lon;
  p1.altitude = a.altitude;
  p1.groundSpeed = v;
  p1.track = stand.heading * RAD_TO_DEG;
  p1.trueAirspeed = v;
  p1.dueTick = first.dueTick + ticks;
  // An aircraft already at the stand has no way left to drive, so the arrival itself counts as
  // stationary.
  p1.stationary = alreadyThere;
  p1.adsbAttitude = first.adsbAttitude;
  p1.bank = a.bank;
  p1.bankValid = true;
  PositionReport p2 = p1;
  p2.groundSpeed = 0;
  p2.trueAirspeed = 0;
  p2.stationary = true;
  p2.dueTick = p1.dueTick + STAND_STOP_TICKS;
  // The references first and last end their use here, as appending may move the queue's storage.
  a.positions.push_back(p1);
  a.positions.push_back(p2);
  a.targetHeading = stand.heading;
  if (gf_extending(a)) {
    a.extensionsLeft = 0;
    gf_widenMargins(a);
  }
}

}  // namespace qhv
