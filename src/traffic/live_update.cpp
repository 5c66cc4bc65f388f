// Segment planning, holding, planned extensions and the per-tick movement of
// live aircraft.
#include "traffic/live_update.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/user_aircraft.h"
#include "foundation/parameter_catalogue.h"
#include "parking/static_parking_program.h"
#include "parking/soft_learning.h"
#include "parking/stand_arrival.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"
#include "traffic/sim_event_handling.h"
#include "traffic/airborne_step.h"
#include "traffic/ground_paths.h"
#include "traffic/motion_common.h"
#include "traffic/segment_timing.h"
#include "traffic/spawning.h"
#include "traffic/takeoff_landing.h"

namespace qhv {

namespace {

constexpr double TOUCHDOWN_LEG_DEFAULT_KT = 100.0;
constexpr double TURN_TOLERANCE_DEG = 0.5;
// When both coordinates lie this close to zero, the user's position counts as unknown, and
// lf_extensionCount then skips the range test.
constexpr double USER_UNKNOWN_DEG = 1e-4;
constexpr double RANGE_EDGE_NM = 0.5;
constexpr double NEAR_FIELD_FT = 1000.0;
constexpr double MIN_EXTENSION_KT = 1.0;
// Planned descent and climb of extensions, per second of the step.
constexpr double EXTENSION_DESCENT_FPM = -667.0;
constexpr double EXTENSION_DESCENT_FT_PER_S = 10.005;
constexpr double EXTENSION_CLIMB_FPM = 1500.0;
// 25 ft/s is 1500 ft/min, so one airborne extension of 8 s climbs 200 ft.
constexpr double EXTENSION_CLIMB_FT_PER_S = 25.0;

// Extension speeds on the ground: the first row whose limit the first
// position's ground speed reaches (rollout) or does not pass (take-off).
struct SpeedStep {
  double limitKt;
  double speedKt;
  double verticalSpeedFpm;
};
// Each planned position starts from the speed of the one before, so the rows chain: 120 kt gives
// 80, then 60, 30 and 20 kt, where it stays. The limit of 0 in the last row catches every slower
// roll.
constexpr SpeedStep ROLLOUT_SPEEDS[] = {{140, 100, 0}, {100, 80, 0}, {80, 60, 0}, {60, 30, 0}, {0, 20, 0}};
// From standstill the rows chain through 40, 80, 110, 150, 170 and 180 kt. The vertical speed
// turns positive only from the 150 kt row on.
constexpr SpeedStep TAKE_OFF_SPEEDS[] = {{30, 40, 0},     {60, 80, 0},      {100, 110, 0},
                                         {140, 150, 600}, {160, 170, 1200}, {1e9, 180, 2400}};

bool lf_groundPhase(FlightPhase p) {
  return p == FlightPhase::pushing_back || p == FlightPhase::pushed_back || p == FlightPhase::taxi;
}

std::string lf_failureText(std::string_view where, const std::exception& error, const LiveAircraft& a) {
  return fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", where, error.what(), a.logText(), a.positions.size(),
                     flightPhaseName(a.phase), simStateName(a.simState));
}

// Another taxiing aircraft on the ground too close for holding in place.
bool lf_blockedByTaxiing(const TrafficState& traffic, const LiveAircraft& a) {
  const LatLon here = gf_currentPosition(a);
  return std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&](const LiveAircraft& o) {
    // The half spans are in nautical miles like the distance: two aircraft of 0.01 nm half span
    // block each other within 0.024 nm.
    return &o != &a && o.simState == SimState::active && o.onGround && o.phase == FlightPhase::taxi &&
           o.objectId != a.objectId &&
           gf_distanceNm(here, gf_currentPosition(o)) <= TAXI_BLOCK_HALF_SPANS * (a.halfSpan + o.halfSpan);
  });
}

bool lf_classWanted(const LiveAircraft& a) {
  switch (a.sizeClass) {
    case SizeClass::Light: return LIGHT_AIRCRAFT.value;
    case SizeClass::HighPerf: return HIGH_PERF_AIRCRAFT.value;
    case SizeClass::Rotorcraft: return HELICOPTERS.value;
    default: return true;
  }
}

// How many planned positions a stream that runs dry gets; 0 for none.
int32_t lf_extensionCount(const LiveAircraft& a) {
  // A count of 0 makes taxiSpacing return false, and nextPosMain then removes the aircraft.
  // Switching a size class off therefore ends its aircraft when their reports stop, not at once.
  if (!lf_classWanted(a)) return 0;
  // A parked aircraft needs a single position, because extendStream makes that one due a week
  // later.
  if (a.onGround) return a.phase == FlightPhase::parked ? 1 : GROUND_EXTENSIONS;
  const UserAircraft user = gf_userAircraft().position();
  const bool userUnknown = std::abs(user.latitude) <= USER_UNKNOWN_DEG && std::abs(user.longitude) <= USER_UNKNOWN_DEG;
  const bool inRange = userUnknown || gf_distanceNm({user.latitude, user.longitude}, gf_currentPosition(a)) <=
                                          RANGE.value - RANGE_EDGE_NM;
  if (!inRange) return 0;
  if (AIRBORNE_ONLY.value) {
    const Airport& airport = gf_parkAirport().currentParkAirport;
    // Without a current park airport the height is measured from 0 ft instead of the field.
    const double fieldFt = airport.code.empty() ? 0.0 : airport.alt;
    if (std::abs(a.altitude - fieldFt) <= NEAR_FIELD_FT) return 0;
  }
  return AIR_EXTENSIONS;
}

const SpeedStep& lf_rolloutSpeed(double kt) {
  for (const SpeedStep& s : ROLLOUT_SPEEDS)
    if (kt >= s.limitKt) return s;
  return ROLLOUT_SPEEDS[std::size(ROLLOUT_SPEEDS) - 1];
}

const SpeedStep& lf_takeOffSpeed(double kt) {
  for (const SpeedStep& s : TAKE_OFF_SPEEDS)
    if (kt <= s.limitKt) return s;
  return TAKE_OFF_SPEEDS[std::size(TAKE_OFF_SPEEDS) - 1];
}

// A taxiing aircraft at take-off speed that the reports did not put in
// take-off mode yet.
bool lf_rollingForTakeOff(const LiveAircraft& a) {
  return a.phase == FlightPhase::taxi && a.onGround && !a.takeOffMode && !a.rollout && !a.positions.empty() &&
         a.positions.front().groundSpeed >= TAKE_OFF_START_KT;
}

// The end of the drive onto a stand: parked, short of it, or taken.
void lf_arriveAtStand(TrafficState& traffic, LiveAircraft& a) {
  // The arrival code gets its effects as callbacks. Those that need the traffic state hold it by
  // reference, so they must not outlive this call.
  ArrivalSteps steps;
  steps.removeAircraftFromSim = [&traffic](LiveAircraft& aircraft) {
    gf_logLiveRemoval(aircraft, "its stand is taken");
    removeAircraftFromSim(traffic, aircraft);
  };
  steps.shutDownParked = [](LiveAircraft& aircraft) { shutDownParked(aircraft); };
  steps.queueTwinCheck = [&traffic](uint32_t hexid) { traffic.twinCheckQueue.push_back(hexid); };
  steps.checkMaxPark = [] { checkMaxPark(false); };
  arriveAtStand(gf_parkAirport(), a, gf_run().weekNow.load(), steps);
}

void lf_queuePosition(LiveAircraft& a) { gf_simWorkQueues().backBuffer().push_back(a.positionUpdate()); }

// One step of an ease: VALUE moved by RATE, or TARGET once it is reached from
// whichever side the value came (a rate of 0 is there at once).
double lf_easedToward(double value, double rate, double target) {
  // With value 0.4, rate -0.5 and target 0 the step would pass the target, so exactly 0 comes
  // back. Callers rely on getting the target itself, not a value near it.
  const double next = value + rate;
  return (rate > 0 && next < target) || (rate < 0 && next > target) ? next : target;
}

// The attitude part of tickMove: climb-out, flare, easing onto the ground.
void lf_attitudeStep(TrafficState& traffic, LiveAircraft& a) {
  // During take-off climbOut alone sets the attitude; none of the steps below are applied.
  if (a.phase == FlightPhase::take_off) {
    climbOut(a);
    return;
  }
  // The flare runs before the branches below, so whatever it changes in the aircraft already
  // counts in this tick.
  if (a.landing && !a.onGround && a.aboveGround <= FLARE_HEIGHT_FT) landingFlare(traffic, a);
  if (a.easingToGround) {
    // Pitch and bank each stop at their ground value; the ease is over once
    // both are there (the bank may take longer, it levels at its own rate).
    a.pitch = lf_easedToward(a.pitch, a.pitchRate, a.staticPitch);
    a.bank = lf_easedToward(a.bank, a.bankRate, 0.0);
    // Exact comparison works here because lf_easedToward returns the target value itself. Clearing
    // the flare stage as well lets the next ticks fall through to the fixed ground attitude.
    if (a.pitch == a.staticPitch && a.bank == 0) {
      a.pitchRate = 0;
      a.bankRate = 0;
      a.easingToGround = false;
      a.flareStage = 0;
    }
  } else if (a.flareStage > 0) {
    a.bank = std::clamp(a.bank + a.bankRate, -M_PI, M_PI);
    // The pitch can rise freely in the flare but is held at the flare pitch as its lower limit.
    a.pitch = std::max(a.pitch + a.pitchRate, FLARE_PITCH_DEG * DEG_TO_RAD);
    a.altitude += a.verticalStep;
  } else if (a.onGround) {
    a.pitch = a.staticPitch;
    a.bank = 0;
  } else {
    a.bank += a.bankRate;
    a.pitch += a.pitchRate;
    a.altitude += a.verticalStep;
  }
}

void lf_wrapPosition(LiveAircraft& a) {
  // Crossing a pole continues down the opposite meridian: latitude 90.5 at longitude 10 becomes
  // 89.5 at 190, which the wrap at the end turns into -170.
  if (a.latitude > 90) {
    a.latitude = 180 - a.latitude;
    a.longitude += 180;
  } else if (a.latitude < -90) {
    a.latitude = -180 - a.latitude;
    a.longitude += 180;
  }
  a.longitude = gf_wrapped(a.longitude, 360.0);
}

}  // namespace

// An active aircraft first starts a new segment if one is due, then moves one tick, then queues
// its position. A buffered one is handed to bufferStage. Exceptions end here, so one aircraft's
// failure does not stop the caller's loop over the others.
bool updateLiveAc(TrafficState& traffic, LiveAircraft& a) {
  try {
    if (a.simState == SimState::active && !a.positions.empty()) {
      if (traffic.tickCount.load() >= a.positions.front().dueTick) {
        nextPosMain(traffic, a);
        a.verticalSpeedFps = a.verticalSpeed / 60;
        a.trueAirspeed = !a.positions.empty() && a.positions.front().stationary ? 0.0 : a.speed;
      }
      // The state and the stream are tested again because nextPosMain may have removed the
      // aircraft or used up its positions.
      if (a.simState == SimState::active && !a.positions.empty()) {
        // A standing aircraft skips the movement, attitude included, but its position is still
        // queued every tick.
        if (!a.positions.front().stationary) tickMove(traffic, a);
        // Object 0 is the user's own aircraft, so a position queued under that id would address
        // the wrong one.
        if (a.objectId != 0) {
          lf_queuePosition(a);
        } else {
          gf_logWarning(fmt::format("{} objectid=0? hexid: {},cs:{}, reg:{}, aimo:{} sz:{}", "updateLiveAc", a.hexid,
                                    a.callsign, a.registration, a.airlineTypeText(), a.positions.size()));
          removeAircraftFromSim(traffic, a);
        }
      }
    } else if (a.simState == SimState::active) {
      gf_logWarning(fmt::format("{} stream empty ? {}, hexid:{}, objectid:{}, alt:{:.0f} ft, lalo:{}, TAS:{:.0f}",
                                "updateLiveAc", a.logText(), a.hexid, a.objectId, a.altitude,
                                fmt::format("{:.6f},{:.6f}", a.latitude, a.longitude), a.trueAirspeed));
      removeAircraftFromSim(traffic, a);
    } else if (a.simState == SimState::buffer) {
      bufferStage(traffic, a);
    }
  } catch (const std::exception& error) {
    gf_logWarning(lf_failureText("updateLiveAc", error, a));
    return a.erase;
  }
  return a.erase || a.withdrawn;
}

// Tops the stream up to two positions, the start and end of a segment, and has nextPosStep plan
// it. Dropping a position can leave fewer than two again, hence the outer loop. When taxiSpacing
// offers nothing more, the aircraft is removed.
void nextPosMain(TrafficState& traffic, LiveAircraft& a) {
  try {
    for (;;) {
      while (a.positions.size() < 2) {
        // An extension needs a position to extend from.
        if (!a.positions.empty() && taxiSpacing(traffic, a)) continue;
        if (a.phase != FlightPhase::parked) learnSoftOption(a, a.phase != FlightPhase::flying);
        gf_logLiveRemoval(a, fmt::format("its stream ran dry ({})", flightPhaseName(a.phase)));
        removeAircraftFromSim(traffic, a);
        return;
      }
      // A standing second position is accepted on the ground and for a Rotorcraft, which may
      // hover.
      if (a.onGround || !a.positions[1].stationary || a.sizeClass == SizeClass::Rotorcraft) {
        nextPosStep(traffic, a);
        return;
      }
      // An airborne aircraft never stands still.
      a.positions.erase(a.positions.begin() + 1);
    }
  } catch (const std::exception& error) {
    gf_logWarning(lf_failureText("nextPosMain", error, a));
    throw;
  }
}

// The field extensionsLeft drives this: 0 means no extension has begun, above 1 counts down, 1
// means the last one is used up, and negative refuses more. GROUND_EXTENSIONS of 10 thus gives ten
// positions 3 s apart, and the next call returns false.
bool taxiSpacing(TrafficState& traffic, LiveAircraft& a) {
  const int32_t tick = traffic.tickCount.load();
  if (a.phase == FlightPhase::parking) {
    // The arrival runs before the count below, which depends on the phase it leaves behind.
    lf_arriveAtStand(traffic, a);
  } else if (lf_rollingForTakeOff(a)) {
    // Its reports stopped on the take-off roll (the first airborne report
    // comes later than the buffer): it goes on rolling on planned positions
    // rather than standing on the runway, and the next report is the climb.
    beforeTakeOff(traffic, a);
  } else if (a.phase == FlightPhase::pushed_back ||
             (a.phase == FlightPhase::taxi && !a.takeOffMode && !a.rollout)) {
    // Returning false here makes nextPosMain remove the aircraft, so two taxiing aircraft do not
    // stand inside each other.
    if (lf_blockedByTaxiing(traffic, a)) {
      a.holding = false;
      a.holdStart = 0;
      return false;
    }
    if (a.holding) {
      // The division drops the fraction: with a limit of 5 the hold ends at 36000 ticks, after six
      // full minutes.
      if (AIRBORNE_ONLY.value || (tick - a.holdStart) / TICKS_PER_MINUTE > MAX_HOLDING_MINUTES.value) return false;
    } else {
      a.holdStart = tick;
    }
    if (a.positions.empty()) return false;
    a.holding = true;
    PositionReport hold = a.positions.front();
    hold.dueTick = hold.dueTick + HOLD_STEP_TICKS;
    hold.groundSpeed = 0;
    hold.stationary = true;
    a.positions.push_back(hold);
    // This marks the standing position as planned, so gf_extending holds and the next accepted
    // report ends the wait at once.
    a.extensionsLeft = 1;
    return true;
  }
  const int32_t n = a.extensionsLeft;
  if (n < 0) return false;
  if (n == 1) {
    a.extensionsLeft = -1;
    return false;
  }
  if (n > 1) {
    extendStream(a, n - 1);
    return true;
  }
  const int32_t count = lf_extensionCount(a);
  if (count == 0) return false;
  extendStream(a, count);
  return true;
}

// Appends one position, extrapolated from the first along the current heading; N is the number
// left including this one.
void extendStream(LiveAircraft& a, int32_t n) {
  if (a.positions.empty()) return;
  a.extensionsLeft = n;
  const PositionReport& first = a.positions.front();
  PositionReport c = first;
  const int32_t stepS = a.onGround ? GROUND_EXTENSION_S : AIR_EXTENSION_S;
  double h = 0;
  if (!first.stationary && a.phase != FlightPhase::parked) {
    if (!a.onGround) {
      // In a landing N counts down from 8, so the first five positions lose 10 % each and the last
      // three keep the speed: 140 kt falls to about 83. Other flight loses 5 % each time.
      const double factor = !a.landing ? 0.95 : (n < 4 ? 1.0 : 0.9);
      // The minimum keeps the speed above zero; otherwise the branch below would make an airborne
      // position a standing one.
      h = std::max(first.groundSpeed * factor, MIN_EXTENSION_KT);
    } else if (a.rollout) {
      h = lf_rolloutSpeed(first.groundSpeed).speedKt;
      c.verticalSpeed = 0;
    } else if (a.takeOffMode) {
      const SpeedStep& s = lf_takeOffSpeed(first.groundSpeed);
      h = s.speedKt;
      c.verticalSpeed = s.verticalSpeedFpm;
    }
  }
  c.groundSpeed = h;
  if (h > 0) {
    // At 100 kt a ground extension of 3 s covers 0.083 nm.
    const double distanceFt = h * stepS / 3600.0 * FEET_PER_NM;
    const LatLon to = gf_destinationPoint(gf_positionOf(first), a.heading, distanceFt);
    c.latitude = to.lat;
    c.longitude = to.lon;
    c.stationary = gf_samePlace(c, first);
    if (a.landing && a.flareStage == 0) {
      c.verticalSpeed = EXTENSION_DESCENT_FPM;
      c.altitude -= EXTENSION_DESCENT_FT_PER_S * stepS;
    } else if (a.phase == FlightPhase::take_off) {
      c.verticalSpeed = EXTENSION_CLIMB_FPM;
      c.altitude += EXTENSION_CLIMB_FT_PER_S * stepS;
    }
    // The test must come before the clamp. A descent from 60 ft over 8 s gives about -20 ft, so
    // the position becomes a ground one at 0 ft, and nextPosAir treats the way to it as the
    // touchdown leg.
    c.airborne = c.altitude > 0;
    if (c.altitude < 0) c.altitude = 0;
  } else {
    c.stationary = true;
  }
  if (a.phase == FlightPhase::parked) {
    // A week on, or the tick count's last tick when a week does not fit in
    // it any more (after some 241 days of running).
    c.dueTick = first.dueTick + std::min(PARKED_EXTENSION_TICKS, std::numeric_limits<int32_t>::max() - first.dueTick);
    a.reportedAtStand = false;
    if (Stand* stand = gf_parkAirport().standByNumber(a.standNumber)) stand->occupied = false;
  } else {
    c.dueTick = first.dueTick + TICKS_PER_SECOND * stepS;
  }
  a.positions.push_back(c);
}

// Plans the way to the second position and then drops the first. The target thereby becomes the
// front, and its due tick is when updateLiveAc asks for the next segment.
void nextPosStep(TrafficState& traffic, LiveAircraft& a) {
  const int32_t tick = traffic.tickCount.load();
  // Every segment plans its own curve, if any.
  a.curve = GroundCurve{};
  a.curveParam = 0;
  a.airPath = AirPath{};
  PositionReport& second = a.positions[1];
  // Two equal places have no bearing between them, so the second is marked standing before the
  // target heading is computed.
  if (!second.stationary && gf_samePlace(second, a.positions[0])) second.stationary = true;
  if (!second.stationary) a.targetHeading = gf_bearing(gf_positionOf(a.positions[0]), gf_positionOf(second));
  if (a.onGround) {
    nextPosGround(traffic, a);
  } else {
    nextPosAir(traffic, a);
  }
  // The planning calls above may take positions out, so the size is checked again before the
  // second one is read.
  if (a.positions.size() < 2) {
    if (!a.positions.empty()) a.positions.pop_front();
    return;
  }
  const PositionReport& next = a.positions[1];
  if (next.stationary) {
    a.latStep = 0;
    a.lonStep = 0;
    if (!a.rollout && !a.takeOffMode) gf_shrinkMargins(a);
  } else {
    // At least 25 ticks come back, so the divisions are safe from zero even when the due tick has
    // passed.
    const int32_t ticks = gf_ticksToSecond(a, tick);
    // The step starts from where the aircraft is, not from the reported position, so any offset is
    // closed by the end of the segment: 0.008 degrees in 800 ticks is 0.00001 per tick.
    a.latStep = (next.latitude - a.latitude) / ticks;
    // Wrapping takes the short way over the date line: 179.9 to -179.9 is 0.2 degrees, not -359.8.
    a.lonStep = gf_wrapped(next.longitude - a.longitude, 360.0) / ticks;
    if (a.onGround) {
      groundStep(traffic, a);
    } else {
      flyingStep(gf_airborneContext(traffic), a);
    }
  }
  a.positions.pop_front();
}

void nextPosAir(TrafficState& traffic, LiveAircraft& a) {
  const PositionReport& first = a.positions[0];
  const PositionReport& second = a.positions[1];
  if (second.stationary) {
    if (a.sizeClass == SizeClass::Rotorcraft) groundTiming(traffic, a);
    return;
  }
  const bool touchdownLeg = a.landing && !second.airborne;
  // The touchdown leg is timed with the speed reported at its start instead of segmentSpeed; the
  // default steps in when that speed is zero, which would give a leg no duration.
  const double speed = touchdownLeg ? (first.groundSpeed > 0 ? first.groundSpeed : TOUCHDOWN_LEG_DEFAULT_KT)
                                    : segmentSpeed(a);
  setNextDue(a, traffic.tickCount.load(), gf_airSegmentTicks(a, speed));
}

// An air path comes first, then a ground curve, and only without either do the straight per-tick
// steps apply.
void tickMove(TrafficState& traffic, LiveAircraft& a) {
  if (a.airPath.exists()) {
    gf_airPathStep(a);
  } else if (!a.curve.exists()) {
    const bool turnsToTarget =
        (lf_groundPhase(a.phase) && a.turnInPlace) || a.phase == FlightPhase::parking;
    if (turnsToTarget) {
      // Within half a degree the heading is left alone.
      if (std::abs(gf_normalisedPi(a.targetHeading - a.heading)) > TURN_TOLERANCE_DEG * DEG_TO_RAD)
        a.heading = gf_turnToward(a.heading, a.targetHeading, a.turnRate);
    } else if (!lf_groundPhase(a.phase)) {
      a.heading = gf_normalised2Pi(a.heading + a.headingRate);
    }
    // A pushed-back aircraft may still turn in place but does not travel.
    if (a.phase != FlightPhase::pushed_back) {
      a.latitude += a.latStep;
      a.longitude += a.lonStep;
    }
  } else {
    gf_curveStep(a);
  }
  lf_attitudeStep(traffic, a);
  // Wrapping comes last, so the position queued after this call is within range whichever way it
  // was moved.
  lf_wrapPosition(a);
}

}  // namespace qhv
