// Take-off roll and rotation, climb-out, flare, touchdown and rollout.
#include "traffic/takeoff_landing.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "foundation/log.h"
#include "parking/soft_learning.h"
#include "traffic/motion_common.h"

namespace qhv {

namespace {

// Throttle levels of the take-off roll by the ground speeds of the first and
// the second position: the first row whose either speed is reached.
struct RollThrottle {
  double firstKt;
  double secondKt;
  // The throttle index, used as it stands, that the matching row sets.
  int32_t level;
};
// Fastest row first, because the first match wins. With 18 kt now and 26 kt at the second
// position, the first row fails (18 < 25, 26 < 30) and the second matches on 26 >= 25, so the
// level is 2. Below every row the throttle is idle.
constexpr RollThrottle ROLL_THROTTLE[] = {{25, 30, 4}, {20, 25, 2}, {15, 20, 1}};

constexpr int32_t GEAR_UP_AFTER_TICKS = 300;
// Floor of the countdown in a long climb. It must stay below -GEAR_UP_AFTER_TICKS, or the
// countdown would stick before the full climb branch is reached.
constexpr int32_t MIN_ROTATION_COUNTDOWN = -1000;
// Keeps the climb step positive when the second position is no higher than the aircraft.
constexpr double MIN_TAKE_OFF_CLIMB_FT = 0.1;

// The four flare stages: the height above the static CG at which each
// begins, its vertical step and the vertical speed shown.
struct FlareStage {
  double aboveCgFt;
  double verticalStepFt;
  double verticalSpeedFpm;
};
// Indexed by flareStage, the stage that begins next, so the heights must fall. Step and speed
// belong together: at 100 ticks a second, -0.075 ft per tick is -450 ft per minute.
constexpr FlareStage FLARE_STAGES[] = {{30, -0.1, -601}, {20, -0.075, -450}, {10, -0.05, -300}, {3, -0.025, -150}};

constexpr double ROLLOUT_SPOILERS_KT = 90.0;
constexpr double LEVERS_FULL_PCT = 100.0;

bool lf_rotorcraft(const LiveAircraft& a) { return a.sizeClass == SizeClass::Rotorcraft; }

void lf_rollThrottle(LiveAircraft& a) {
  if (lf_rotorcraft(a)) {
    a.throttleIndex(4);
    return;
  }
  const double f = a.positions[0].groundSpeed;
  const double g = a.positions[1].groundSpeed;
  for (const RollThrottle& row : ROLL_THROTTLE) {
    if (f >= row.firstKt || g >= row.secondKt) {
      a.throttleIndex(row.level);
      return;
    }
  }
  a.throttleIndex(0);
}

// Take-off start: the reports after the first show a climb that can begin.
void lf_takeOffStart(TrafficState& traffic, LiveAircraft& a, int32_t ticks) {
  // Needs at least two positions, which groundStep has checked.
  const auto after = a.positions.begin() + 1;
  const bool allAirborne = std::all_of(after, a.positions.end(), [](const PositionReport& p) { return p.airborne; });
  const auto level = std::find_if(after, a.positions.end(),
                                  [](const PositionReport& p) { return p.verticalSpeed <= TAKE_OFF_CLIMB_FPM; });
  // With a level or slow-climbing report among them, the reports must all be airborne and at
  // rotation speed. When every later report climbs faster than TAKE_OFF_CLIMB_FPM, the take-off
  // starts without the speed test.
  if (level != a.positions.end()) {
    if (!rotationSpeedReached(a) || !allAirborne) return;
    a.verticalStep = a.maxClimbStep;
  } else {
    // Spreads the height to the second position over the segment: 120 ft in 400 ticks gives 0.3 ft
    // per tick.
    a.verticalStep = allAirborne ? std::max(a.positions[1].altitude - a.altitude, MIN_TAKE_OFF_CLIMB_FT) / ticks
                                 : a.maxClimbStep;
  }
  startTakeOff(traffic, a);
}

void lf_groundLevers(const LiveAircraft& a, double spoilersPct, double throttlePct) {
  if (a.sizeClass != SizeClass::Light) gf_setLevers(a, spoilersPct, throttlePct);
}

}  // namespace

void groundStep(TrafficState& traffic, LiveAircraft& a) {
  // A segment runs from the first position to the second, and the code below reads both.
  if (a.positions.size() < 2) return;
  if (a.phase == FlightPhase::parked || a.phase == FlightPhase::flying) {
    gf_setPhase(a, FlightPhase::taxi);
  } else if (a.takeOffMode) {
    lf_rollThrottle(a);
  } else if (a.rollout) {
    rolloutStep(a);
  } else {
    gf_throttleOrRotor(a, 0);
  }
  // Tested again because rolloutStep may just have ended the rollout. The wide margins that
  // beforeTakeOff sets must survive the take-off roll.
  if (!a.rollout && !a.takeOffMode) gf_shrinkMargins(a);
  // A segment start never cuts the ease onto the ground short (a touchdown
  // before the flare's first stage has no flare stage to keep it).
  if (a.flareStage <= 0 && !a.easingToGround && a.phase != FlightPhase::take_off) {
    a.pitch = a.staticPitch;
    a.bank = 0;
    a.pitchRate = 0;
    a.bankRate = 0;
  }
  const int32_t ticks = gf_ticksToSecond(a, traffic.tickCount.load());
  // The curve's parameter runs from 0 to 1 over the segment: 250 ticks give steps of 0.004.
  if (a.curve.exists()) a.curveStep = 1.0 / ticks;
  // A pushback moves tail first, so 3 kt becomes -3 while the heading stays as it is.
  a.speed = a.phase == FlightPhase::pushing_back ? -a.positions[1].groundSpeed : a.positions[1].groundSpeed;
  if (a.takeOffMode && a.phase != FlightPhase::take_off && a.positions[0].groundSpeed >= TAKE_OFF_START_KT)
    lf_takeOffStart(traffic, a, ticks);
}

bool rotationSpeedReached(const LiveAircraft& a) {
  if (lf_rotorcraft(a)) return true;
  const double rotationKt = gf_sizeClassConstants(a.sizeClass).rotationSpeedKt;
  // Without positions the range starts at begin(), as stepping past it would be invalid. With none
  // or one, nothing is tested and the result is true.
  return std::all_of(a.positions.begin() + (a.positions.empty() ? 0 : 1), a.positions.end(),
                     [rotationKt](const PositionReport& p) { return p.groundSpeed >= rotationKt; });
}

void beforeTakeOff(TrafficState& /*traffic*/, LiveAircraft& a) {
  if (a.towed) gf_logWarning(fmt::format("towed aircraft takes-off? {}", a.logText()));
  a.takeOffMode = true;
  a.throttleIndex(0);
  gf_spoilers(a, 0);
  gf_setFlaps(a, 1);
  a.landing = false;
  a.landedHere = false;
  a.climbConfigured = false;
  gf_queueTakeOffLights(a);
  a.lateMargin = TAKE_OFF_LATE_MARGIN_TICKS_WIDE;
  a.earlyMargin = WIDE_EARLY_MARGIN_TICKS;
  if (!a.airline.empty()) learnSoftOption(a, true);
}

void startTakeOff(TrafficState& traffic, LiveAircraft& a) {
  // At least one tick, since the pitch rate divides by it.
  const int32_t d = std::max(a.rotationTicks, 1);
  a.rotationCountdown = d;
  a.bank = 0;
  a.bankRate = 0;
  a.pitchRate = (a.rotationPitch - a.pitch) / d;
  // A take-off (a touch-and-go) ends the ease onto the ground.
  a.easingToGround = false;
  // Runs before the touch-and-go block below, whose throttle and spoiler settings must replace the
  // ones made here.
  if (!a.takeOffMode) beforeTakeOff(traffic, a);
  gf_setPhase(a, FlightPhase::take_off);
  a.headingRate = 0;
  a.curve = GroundCurve{};
  if (a.rollout) {
    // A touch-and-go.
    a.rollout = false;
    a.landing = false;
    a.landedHere = false;
    a.throttleIndex(4);
    gf_spoilers(a, SPOILERS_UP_DATA);
    gf_setFlaps(a, 1);
  }
}

void climbOut(LiveAircraft& a) {
  const int32_t c = a.rotationCountdown;
  // The countdown passes zero and goes on as a negative count of ticks since lift-off. From 3 it
  // gives 2 and 1 (rotating), 0 (lift-off, no height gained yet), then -1 and on (climbing).
  const int32_t e = std::max(c - 1, MIN_ROTATION_COUNTDOWN);
  a.rotationCountdown = e;
  if (c != 1 && e >= 0) {
    // Rotating on the runway.
    a.onGround = false;
    // Nose up is negative, so a larger pitch has not reached the target yet, and max stops it
    // exactly there.
    if (a.pitch > a.rotationPitch) a.pitch = std::max(a.pitch + a.pitchRate, a.rotationPitch);
    return;
  }
  a.bank = std::clamp(a.bank + a.bankRate, -M_PI, M_PI);
  if (a.pitch > a.climbPitch) {
    // The slope comes from the two fixed pitches, not the current one, so it stays the same from
    // tick to tick.
    const double step = (a.climbPitch - a.rotationPitch) / std::max(a.climbPitchTicks, 1);
    a.pitch = std::max(a.pitch + step, a.climbPitch);
  }
  if (e == 0) return;
  // The climb builds up in steps. A verticalStep of 0.3 ft adds 0.03 ft per tick down to -99, 0.06
  // down to -199, 0.15 down to -299 and the full 0.3 from -300 on.
  if (e > -100) {
    a.altitude += a.verticalStep / 10;
  } else if (e > -200) {
    a.altitude += a.verticalStep / 5;
  } else if (e > -GEAR_UP_AFTER_TICKS) {
    a.altitude += a.verticalStep / 2;
  } else if (e == -GEAR_UP_AFTER_TICKS) {
    // The count falls by one per tick here, so equality holds for a single tick and the gear is
    // raised once.
    gf_gear(a, false);
    a.altitude += a.verticalStep;
  } else {
    a.altitude += a.verticalStep;
    // Both the climb pitch and the height must be reached before the phase becomes flying; until
    // then the climb goes on at the full step.
    if (a.pitch <= a.climbPitch) {
      a.pitchRate = 0;
      if (a.aboveGround >= CLIMB_OUT_DONE_FT) {
        gf_throttleOrRotor(a, 3);
        gf_setPhase(a, FlightPhase::flying);
        a.rotationCountdown = 1;
      }
    }
  }
}

void landingFlare(TrafficState& traffic, LiveAircraft& a) {
  // After the last stage flareStage equals the table's size, which ends the flare and keeps the
  // index in range.
  if (a.positions.empty() || a.flareStage < 0 || a.flareStage >= static_cast<int32_t>(std::size(FLARE_STAGES)))
    return;
  const FlareStage& stage = FLARE_STAGES[a.flareStage];
  double height = a.aboveGround;
  if (a.flareStage == 0) {
    const Airport& airport = gf_parkAirport().currentParkAirport;
    if (a.runwayElevationKnown) {
      height = a.altitude - a.runwayElevation;
    } else if (!airport.code.empty()) {
      // Stored on the aircraft, so later ticks of this stage use the same elevation even if the
      // park airport changes.
      a.runwayElevation = airport.alt;
      a.runwayElevationKnown = true;
      height = a.altitude - a.runwayElevation;
    }
    a.heightAboveRunway = height;
    // The lower height counts, so a dip in the terrain before the runway does not delay the first
    // stage.
    height = std::min(height, a.aboveGround);
  }
  // At most one stage begins per call. With a static CG height of 8 ft the stages start at 38, 28,
  // 18 and 11 ft.
  if (height > a.staticCgHeight + stage.aboveCgFt) return;
  if (a.flareStage == 0) {
    traffic.flareActive = true;
    a.pitchRate = (FLARE_PITCH_DEG * DEG_TO_RAD - a.pitch) / std::max(a.flareTicks, 1);
  } else {
    // Later stages measure from the ground below alone, and the next landing looks up its
    // elevation afresh.
    a.runwayElevationKnown = false;
  }
  if (a.flareStage == 2) a.throttleIndex(0);
  a.verticalStep = stage.verticalStepFt;
  a.positions.front().verticalSpeed = stage.verticalSpeedFpm;
  a.flareStage += 1;
}

void easeToGround(TrafficState& traffic, LiveAircraft& a) {
  a.easingToGround = true;
  a.rollout = true;
  traffic.flareActive = false;
  // The reference from which rolloutStep measures the turn off the runway.
  a.touchdownHeading = a.heading;
  a.landing = false;
  a.landedHere = true;
  gf_spoilers(a, SPOILERS_UP_DATA);
  lf_groundLevers(a, LEVERS_FULL_PCT, a.fsltl ? -LEVERS_FULL_PCT : LEVERS_FULL_PCT);
  gf_easeAttitudeToGround(a);
  traffic.twinCheckQueue.push_back(a.hexid);
}

// Sets only the rates; the attitude itself changes in the ticks that follow.
void gf_easeAttitudeToGround(LiveAircraft& a) {
  a.easingToGround = true;
  const int32_t ticks = std::max(a.groundEaseTicks, 1);
  a.pitchRate = (a.staticPitch - a.pitch) / ticks;
  // The bank levels over the same ticks, but never faster than the class's
  // bank rate: a steep bank at touchdown takes longer to level.
  const double limit = gf_sizeClassConstants(a.sizeClass).bankRateLimitDegPerTick * DEG_TO_RAD;
  // With a bank of 0.5 rad over 100 ticks the rate would be -0.005; under a limit of 0.002 it
  // becomes -0.002 and levelling takes 250 ticks.
  a.bankRate = std::clamp(-a.bank / ticks, -limit, limit);
}

void rolloutStep(LiveAircraft& a) {
  // Normalising handles north: from 358 to 14 degrees is a turn of 16, not 344.
  const double turnedDeg = std::abs(gf_normalisedPi(a.heading - a.touchdownHeading)) * RAD_TO_DEG;
  // The small tolerance lets a turn of exactly 15 degrees count despite rounding.
  if (turnedDeg >= TURNED_OFF_DEG - 1e-9) {
    gf_setFlaps(a, 0);
    a.rollout = false;
    a.touchdownHeading = 0;
    gf_throttleOrRotor(a, 0);
    gf_spoilers(a, 0);
    lf_groundLevers(a, 0, 0);
    gf_queueLights(a.objectId, {.nav = 1, .beacon = 1, .landing = 0, .taxi = 1, .strobes = 0, .logo = 1, .cabin = 1});
    return;
  }
  // Still on the runway but slowed down: the rollout goes on, so these settings are repeated on
  // later calls until the aircraft turns off.
  if (!a.positions.empty() && a.positions.front().groundSpeed <= ROLLOUT_SPOILERS_KT) {
    gf_spoilers(a, 0);
    lf_groundLevers(a, 0, 0);
    gf_setFlaps(a, 1);
  }
}

bool gf_isFlaring(const LiveAircraft& a) {
  return a.simState == SimState::active && a.flareStage > 0 && !a.onGround && !a.easingToGround;
}

}  // namespace qhv
