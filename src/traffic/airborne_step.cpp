// The airborne step: vertical step, pitch, heading and bank rates of a
// segment in the air, and the configuration by height band.
#include "traffic/airborne_step.h"

#include <algorithm>
#include <cmath>

#include "aircraft/park_airport_state.h"
#include "feed/qnh_reader.h"
#include "traffic/bezier_curve.h"
#include "traffic/motion_common.h"
#include "traffic/segment_timing.h"

namespace qhv {

namespace {

constexpr double STANDARD_QNH_EXACT_HPA = 1013.25;
// Feet per minute of descent per hPa of QNH above standard.
constexpr double DESCENT_PER_HPA_FPM = 6.0;
constexpr double FINAL_HEIGHT_FT = 100.0;
constexpr double LOW_LEVEL_FT = 1000.0;
constexpr double LEVEL_VS_SUM_FPM = 100.0;
constexpr double ATTITUDE_HEIGHT_FT = 1000.0;
constexpr double ATTITUDE_HEIGHT_LANDING_FT = 2000.0;
constexpr double CLIMB_AWAY_VS_FPM = 601.0;
constexpr std::size_t SKIP_FROM = 3;
constexpr std::size_t SKIP_UP_TO = 10;
// Pitch from the vertical speed: -(3 + 2.2 v / 600) degrees.
constexpr double PITCH_BASE_DEG = 3.0;
constexpr double PITCH_PER_VS_DEG = 2.2 / 600.0;
constexpr double PITCH_CLIMB_VS_CAP_FPM = 2400.0;
constexpr double PITCH_DESCENT_VS_CAP_FPM = -3000.0;
// climbConfig and approachConfig.
constexpr double DESCENDING_FPM = -250.0;
constexpr double CLIMBING_FPM = 400.0;
constexpr double GO_AROUND_FPM = 600.0;
constexpr double CLEAN_HEIGHT_FT = 2400.0;
constexpr double FLAPS_HEIGHT_FT = 2000.0;
constexpr double LEVEL_VS_FPM = 100.0;

// `gf_pitchFromVerticalSpeed` lives with the spawning; this is the same rule
// for the segment's target.
double lf_targetPitch(double verticalSpeedFpm) {
  // A descent is capped first and halved afterwards: -600 ft/min counts as -300 and gives -(3 -
  // 1.1) = -1.9 degrees, and the cap of -3000 gives +2.5 degrees. A climb of 600 ft/min gives -5.2
  // degrees, so negative is nose up.
  const double v = verticalSpeedFpm >= 0 ? std::min(verticalSpeedFpm, PITCH_CLIMB_VS_CAP_FPM)
                                         : std::max(verticalSpeedFpm, PITCH_DESCENT_VS_CAP_FPM) / 2;
  return -(PITCH_BASE_DEG + PITCH_PER_VS_DEG * v) * DEG_TO_RAD;
}

// Serves climbs as well as descents. The speed is also written into the second position because
// flyingStep takes the target pitch from there; without that the nose would follow the report
// instead of the rate flown.
void lf_setDescent(LiveAircraft& a, double verticalSpeedFpm) {
  a.positions[1].verticalSpeed = verticalSpeedFpm;
  a.verticalSpeed = verticalSpeedFpm;
  a.verticalStep = verticalSpeedFpm / TICKS_PER_MINUTE;
}

const SizeClassConstants& lf_rates(const LiveAircraft& a) { return gf_sizeClassConstants(a.sizeClass); }

bool lf_bigClass(SizeClass c) { return c == SizeClass::Buzjets || c == SizeClass::Large || c == SizeClass::Heavy; }

void lf_verticalStep(const AirborneContext& context, LiveAircraft& a, int32_t ticks) {
  const PositionReport& first = a.positions[0];
  PositionReport& second = a.positions[1];
  if (first.airborne && second.airborne) {
    if (a.landing) {
      if (first.altitude == second.altitude && a.aboveGround <= LOW_LEVEL_FT &&
          first.verticalSpeed + second.verticalSpeed <= LEVEL_VS_SUM_FPM) {
        lf_setDescent(a, descentRate(a, context.qnhHpa));
      } else {
        a.verticalStep = (second.altitude - a.altitude) / ticks;
      }
    } else {
      // The step follows the reports, down as well as up. Low down it stops
      // at the ground: a report below the terrain under the aircraft (an
      // altitude off by the pressure, a field higher than the report's) is
      // not followed into it.
      double t = (second.altitude - a.altitude) / ticks;
      if (a.aboveGround <= LOW_LEVEL_FT) t = std::max(t, -std::max(a.aboveGround - a.staticCgHeight, 0.0) / ticks);
      a.verticalStep = std::min(t, a.maxClimbStep);
    }
  } else if (first.airborne) {
    // The touchdown leg.
    if (context.parkAirportKnown && context.qnhHpa <= STANDARD_QNH_HPA) {
      a.verticalStep = (context.parkAirportElevationFt - a.altitude) / ticks;
    } else {
      lf_setDescent(a, context.qnhHpa > STANDARD_QNH_HPA ? descentRate(a, context.qnhHpa) : DEFAULT_DESCENT_FPM);
    }
    gf_gear(a, true);
  } else if (second.airborne) {
    climbStepToNext(context, a);
  } else {
    groundReportsInAir(context, a);
  }
}

// The two flags work as a latch: lights are queued when the first position crosses 10000 ft, not
// at each segment. Below that height the configuration is still gone through on every call.
void lf_lightsAndConfiguration(const AirborneContext& context, LiveAircraft& a) {
  if (a.positions[0].altitude >= HIGH_LIGHTS_FT) {
    if (a.highLightsSet) return;
    a.highLightsSet = true;
    a.lowLightsSet = false;
    gf_queueLights(a.objectId, {.nav = 1, .beacon = 1, .landing = 0, .taxi = 0, .strobes = 0, .logo = 0, .cabin = 1});
    gf_throttleOrRotor(a, 3);
    gf_gear(a, false);
    gf_setFlaps(a, 0);
    return;
  }
  if (!a.lowLightsSet) {
    a.lowLightsSet = true;
    a.highLightsSet = false;
    gf_queueAllLights(a, 1);
  }
  const double approachHeight = lf_bigClass(a.sizeClass) ? APPROACH_HEIGHT_BIG_FT : APPROACH_HEIGHT_SMALL_FT;
  if (a.aboveGround <= approachHeight) {
    approachConfig(context, a);
  } else {
    climbConfig(a);
  }
}

}  // namespace

AirborneContext gf_airborneContext(TrafficState& traffic) {
  AirborneContext context{traffic};
  context.qnhHpa = qnh.load();
  const Airport& airport = gf_parkAirport().currentParkAirport;
  context.parkAirportKnown = !airport.code.empty();
  context.parkAirportPosition = airport.position();
  context.parkAirportElevationFt = airport.alt;
  return context;
}

void flyingStep(const AirborneContext& context, LiveAircraft& a) {
  if (a.positions.size() < 2) return;
  if (a.phase != FlightPhase::take_off && a.phase != FlightPhase::flying) gf_setPhase(a, FlightPhase::flying);
  const PositionReport& second = a.positions[1];
  a.speed = second.trueAirspeed;
  a.verticalSpeed = second.verticalSpeed;
  const int32_t ticks = gf_ticksToSecond(a, context.tick());
  if (a.flareStage <= 0) {
    lf_verticalStep(context, a, ticks);
    if (a.phase != FlightPhase::take_off) {
      const double limit = lf_rates(a).pitchRateLimitDegPerTick * DEG_TO_RAD;
      a.pitchRate = std::clamp((lf_targetPitch(a.positions[1].verticalSpeed) - a.pitch) / ticks, -limit, limit);
    }
  }
  // A skip to an airborne position may have changed the second.
  const PositionReport& next = a.positions[1];
  const int32_t turnTicks = gf_ticksToSecond(a, context.tick());
  const double attitudeHeight = a.landing ? ATTITUDE_HEIGHT_LANDING_FT : ATTITUDE_HEIGHT_FT;
  double change = 0;
  if (next.adsbAttitude && next.bankValid && next.headingValid && a.aboveGround < attitudeHeight) {
    // The reported heading itself, on a straight way to the second.
    change = gf_normalisedPi(next.heading - a.heading);
    a.airPath = AirPath{};
    a.headingRate = change / turnTicks;
  } else {
    // The aircraft curves from its heading into the heading it is to have at
    // the second, its nose along the way it moves.
    change = gf_planAirPath(a, turnTicks);
  }
  if (next.bankValid) {
    a.bankRate = (next.bank - a.bank) / turnTicks;
  } else {
    steerBank(a, change, turnTicks);
  }
  lf_lightsAndConfiguration(context, a);
}

// With a mean of -700 ft/min and a QNH of 1023 hPa the correction is 9.75 * 6 = 58.5, giving
// -758.5; a mean of -300 at 1013 gives -298.5 and is cut to -601. Above 100 ft the queue must hold
// at least one position.
double descentRate(const LiveAircraft& a, int32_t qnhHpa) {
  if (a.aboveGround <= FINAL_HEIGHT_FT) return FINAL_DESCENT_FPM;
  const double mean = a.positions.size() >= 2 ? (a.positions[1].verticalSpeed + a.positions[0].verticalSpeed) / 2
                                              : a.positions.front().verticalSpeed;
  const double c = mean - (qnhHpa - STANDARD_QNH_EXACT_HPA) * DESCENT_PER_HPA_FPM;
  return std::min(c, DEFAULT_DESCENT_FPM);
}

void climbStepToNext(const AirborneContext& context, LiveAircraft& a) {
  const double target = a.positions[1].altitude;
  a.verticalStep =
      a.altitude < target ? std::min((target - a.altitude) / gf_ticksToSecond(a, context.tick()), a.maxClimbStep) : 0.0;
}

// The first two reports are on the ground although the simulator has the aircraft in the air.
// Unless it is landing, vertical speeds that add up to more than 100 ft/min over the queue mean a
// climb; otherwise it descends.
void groundReportsInAir(const AirborneContext& context, LiveAircraft& a) {
  double verticalSum = 0;
  for (const PositionReport& p : a.positions) verticalSum += p.verticalSpeed;
  if (!a.landing && verticalSum > LEVEL_VS_SUM_FPM) {
    bool skipped = false;
    // The last position is not tried, so a skip leaves at least one position beyond the new second
    // for headingChangeAhead. Six queued positions allow numbers 3 to 5.
    const std::size_t upTo = std::min(a.positions.size() - 1, SKIP_UP_TO);
    for (std::size_t n = SKIP_FROM; n <= upTo && !skipped; ++n) skipped = skipToAirborne(context, a, n);
    if (!skipped) {
      const double climb = std::max(a.positions[1].verticalSpeed, CLIMB_AWAY_VS_FPM);
      lf_setDescent(a, climb);
    }
  } else {
    lf_setDescent(a, descentRate(a, context.qnhHpa));
  }
  gf_gear(a, true);
}

bool skipToAirborne(const AirborneContext& context, LiveAircraft& a, std::size_t n) {
  // The check for N below 2 also keeps the unsigned N - 2 from wrapping. With N = 5, positions 2
  // to 4 go and the fifth becomes the second.
  if (n < 2 || a.positions.size() < n || !a.positions[n - 1].airborne) return false;
  // Drop the positions between the first and position N.
  for (std::size_t dropped = 0; dropped < n - 2 && a.positions.size() > 2; ++dropped)
    a.positions.erase(a.positions.begin() + 1);
  setNextDue(a, context.tick(), gf_airSegmentTicks(a, segmentSpeed(a)));
  climbStepToNext(context, a);
  return true;
}

void steerBank(LiveAircraft& a, double headingChangeRad, int32_t ticks) {
  const auto& rates = lf_rates(a);
  const double maxBank = rates.maxBankDeg * DEG_TO_RAD;
  const double limit = rates.bankRateLimitDegPerTick * DEG_TO_RAD;
  // The bank wanted equals the turn ahead with its sign reversed, up to the class maximum: with a
  // maximum of 25 degrees a turn of +40 asks for -25 and one of +10 for -10.
  const double target = -std::clamp(headingChangeRad, -maxBank, maxBank);
  a.bankRate = std::clamp((target - a.bank) / std::max(ticks, 1), -limit, limit);
}

double headingChangeAhead(const LiveAircraft& a) {
  if (a.positions.size() < 2) return 0;
  if (a.positions.size() == 2) {
    // Nothing queued beyond the second: the aircraft flies straight to it,
    // so it heads the way it goes.
    const LatLon here = gf_currentPosition(a);
    const LatLon to = gf_positionOf(a.positions[1]);
    if (std::abs(to.lat - here.lat) <= SAME_PLACE_DEG && std::abs(to.lon - here.lon) <= SAME_PLACE_DEG) return 0;
    return gf_normalisedPi(gf_bearing(here, to) - a.heading);
  }
  // A position at the second's place (a repeated report: a hovering
  // helicopter, a feed that sends a position again) has no bearing from it;
  // the way on is toward the first position that moves away.
  const PositionReport& second = a.positions[1];
  const auto ahead = std::find_if(a.positions.begin() + 2, a.positions.end(),
                                  [&second](const PositionReport& p) { return !gf_samePlace(p, second); });
  if (ahead == a.positions.end()) return 0;
  return gf_normalisedPi(gf_bearing(gf_positionOf(second), gf_positionOf(*ahead)) - a.heading);
}

namespace {

// The heading wanted at the second: its reported track, else the way on.
double lf_wantedHeading(const LiveAircraft& a) {
  const PositionReport& second = a.positions[1];
  return second.track != 0 ? second.track * DEG_TO_RAD : a.heading + headingChangeAhead(a);
}

}  // namespace

double gf_arrivalHeading(const LiveAircraft& a) {
  const double chord = gf_bearing(gf_currentPosition(a), gf_positionOf(a.positions[1]));
  const double limit = ARRIVAL_OFF_CHORD_DEG * DEG_TO_RAD;
  return gf_normalised2Pi(chord + std::clamp(gf_normalisedPi(lf_wantedHeading(a) - chord), -limit, limit));
}

double gf_planAirPath(LiveAircraft& a, int32_t ticks) {
  a.airPath = AirPath{};
  const LatLon here = gf_currentPosition(a);
  const CurveOffset end = gf_curveOffset(here, gf_positionOf(a.positions[1]));
  const double lengthM = std::hypot(end.northM, end.eastM);
  const bool behind = std::abs(gf_normalisedPi(std::atan2(end.eastM, end.northM) - a.heading)) >
                      SECOND_BEHIND_DEG * DEG_TO_RAD;
  if (!(lengthM >= MIN_AIR_PATH_M) || behind) {
    // Straight there, the heading turning to the one wanted at the second
    // over the segment: an aircraft that has overtaken its next position
    // (a departure ahead of a late report) does not turn round to fly back
    // to it.
    const double change = gf_normalisedPi(lf_wantedHeading(a) - a.heading);
    a.headingRate = change / std::max(ticks, 1);
    return change;
  }
  const double arrivalHeadingRad = gf_arrivalHeading(a);
  a.headingRate = 0;
  // Control arms of a third of the chord: along a straight segment the path
  // is the chord, flown at an even speed.
  const double armM = lengthM / 3;
  AirPath& path = a.airPath;
  // At a pole a degree of longitude has no length; the longitude stays.
  const double scale = std::cos(gf_wrapped(here.lat, 360.0) * DEG_TO_RAD);
  path.lonDegPerEast_M = std::abs(scale) > 1e-12 ? 1 / (CURVE_METERS_PER_DEG * scale) : 0.0;
  path.leaveNorth_M = armM * std::cos(a.heading);
  path.leaveEast_M = armM * std::sin(a.heading);
  path.arriveNorth_M = end.northM - armM * std::cos(arrivalHeadingRad);
  path.arriveEast_M = end.eastM - armM * std::sin(arrivalHeadingRad);
  path.endNorth_M = end.northM;
  path.endEast_M = end.eastM;
  path.param = 0;
  path.step = 1.0 / std::max(ticks, 1);
  return gf_normalisedPi(arrivalHeadingRad - a.heading);
}

namespace {

// The path's point at PARAM, metres north and east of its start; past the
// end, on along the tangent there.
CurveOffset lf_pathPoint(const AirPath& p, double param) {
  if (param > 1) {
    return {p.endNorth_M + 3 * (param - 1) * (p.endNorth_M - p.arriveNorth_M),
            p.endEast_M + 3 * (param - 1) * (p.endEast_M - p.arriveEast_M)};
  }
  const double v = 1 - param;
  const double leave = 3 * v * v * param;
  const double arrive = 3 * v * param * param;
  const double end = param * param * param;
  return {leave * p.leaveNorth_M + arrive * p.arriveNorth_M + end * p.endNorth_M,
          leave * p.leaveEast_M + arrive * p.arriveEast_M + end * p.endEast_M};
}

// The path's direction at PARAM (not normalised).
CurveOffset lf_pathTangent(const AirPath& p, double param) {
  const double u = std::min(param, 1.0);
  const double v = 1 - u;
  const double leave = 3 * v * v;
  const double turn = 6 * v * u;
  const double arrive = 3 * u * u;
  return {leave * p.leaveNorth_M + turn * (p.arriveNorth_M - p.leaveNorth_M) +
              arrive * (p.endNorth_M - p.arriveNorth_M),
          leave * p.leaveEast_M + turn * (p.arriveEast_M - p.leaveEast_M) + arrive * (p.endEast_M - p.arriveEast_M)};
}

}  // namespace

void gf_airPathStep(LiveAircraft& a) {
  AirPath& path = a.airPath;
  path.param += path.step;
  const CurveOffset to = lf_pathPoint(path, path.param);
  // The way moved is added to where the aircraft is, so that whatever else
  // moved it keeps its say; the steps add up to the end point.
  a.latitude += (to.northM - path.atNorth_M) / CURVE_METERS_PER_DEG;
  a.longitude += (to.eastM - path.atEast_M) * path.lonDegPerEast_M;
  path.atNorth_M = to.northM;
  path.atEast_M = to.eastM;
  const CurveOffset tangent = lf_pathTangent(path, path.param);
  if (tangent.northM * tangent.northM + tangent.eastM * tangent.eastM > 1e-18) {
    const double target = std::atan2(tangent.eastM, tangent.northM);
    const double limit = AIR_PATH_TURN_LIMIT_DEG * DEG_TO_RAD;
    const double turn = gf_normalisedPi(target - a.heading);
    if (std::abs(turn) <= limit) {
      a.heading = target < 0 ? target + FULL_TURN_RAD : target;
    } else {
      a.heading = gf_normalised2Pi(a.heading + (turn > 0 ? limit : -limit));
    }
  }
}

// Used above the approach height. Unless the aircraft climbs faster than 100 ft/min, flaps move
// one stage per call: below 2000 ft from 0 to 1 and on the next call to 2, between 2000 and 2400
// ft just from 0 to 1.
void climbConfig(LiveAircraft& a) {
  gf_shrinkMargins(a);
  gf_queueCabinLight(a.objectId, 1);
  a.takeOffMode = false;
  a.landing = false;
  const double v = a.positions[0].verticalSpeed;
  if (v <= DESCENDING_FPM && a.throttleLevel == 3) gf_throttleOrRotor(a, 2);
  else if (v > CLIMBING_FPM && a.throttleLevel == 4) gf_throttleOrRotor(a, 3);
  if (a.aboveGround >= CLEAN_HEIGHT_FT) {
    gf_gear(a, false);
    gf_setFlaps(a, 0);
  } else if (v <= LEVEL_VS_FPM) {
    if (a.aboveGround >= FLAPS_HEIGHT_FT) {
      if (a.flapsLevel == 0) gf_setFlaps(a, 1);
    } else if (a.flapsLevel == 0) {
      gf_setFlaps(a, 1);
    } else if (a.flapsLevel == 1) {
      gf_setFlaps(a, 2);
    }
  }
}

void approachConfig(const AirborneContext& context, LiveAircraft& a) {
  gf_queueCabinLight(a.objectId, 0);
  const bool near = context.parkAirportKnown &&
                    gf_distanceNm(gf_currentPosition(a), context.parkAirportPosition) <= APPROACH_NEAR_NM;
  const double v = a.positions[0].verticalSpeed;
  if (v <= DESCENDING_FPM) {
    // The landing flag guards this block, so its events and the twinCheckQueue entry are made once
    // until landing is cleared again.
    if (near && !a.landing) {
      gf_throttleOrRotor(a, 1);
      gf_setFlaps(a, 3);
      gf_gear(a, true);
      context.traffic.twinCheckQueue.push_back(a.hexid);
      a.landing = true;
      a.climbConfigured = false;
      gf_clearStandOf(a);
      gf_widenMargins(a);
      a.rotationCountdown = 1;
    }
  } else if ((v > GO_AROUND_FPM || (a.landing && !near)) && !a.climbConfigured) {
    gf_shrinkMargins(a);
    a.throttleIndex(4);
    gf_gear(a, false);
    gf_setFlaps(a, 0);
    a.climbConfigured = true;
    a.landing = false;
    // Lets flyingStep set climb and pitch again, which it skips while flareStage is above 0.
    a.flareStage = 0;
  }
}

}  // namespace qhv
