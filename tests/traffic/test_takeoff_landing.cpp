// Take-off, landing and flare: the start of the take-off roll, the rotation
// and climb-out profile by tick, the flare stages against the static CG
// height, the ease onto the ground from either side, the rollout's end at the
// turn off the runway, and the events a rotorcraft never gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion_fixture.h"
#include "traffic/live_update.h"
#include "traffic/takeoff_landing.h"

namespace qhv {
namespace {

using test::motionAircraft;
using test::offsetPoint;
using test::report;

class TakeOffLanding : public test::MotionTest {};

TEST_F(TakeOffLanding, TakeOffStartsOnceEveryReportAheadIsAirborneAtRotationSpeed) {
  // A departing Large aircraft rolling at 50 kt whose following reports climb
  // at 200 ft/min or less does not rotate until every report after the
  // first is airborne and at 140 kt or more.
  struct Case {
    const char* name;
    double secondKt, thirdKt;
    bool secondAirborne, thirdAirborne;
    double climbFpm;
    bool rotates;
  };
  const Case cases[] = {
      {"still on the ground ahead", 140, 150, false, true, 200, false},
      {"airborne but too slow", 130, 150, true, true, 200, false},
      {"airborne at rotation speed", 140, 150, true, true, 200, true},
      {"climbing fast ahead, airborne", 120, 130, true, true, 1500, true},
      {"climbing fast ahead, not all airborne", 120, 130, false, true, 1500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.onGround = true;
    a.phase = FlightPhase::taxi;
    a.takeOffMode = true;
    a.positions.push_back(report(offsetPoint(0, 0), 50, 0));
    a.positions.push_back(report(offsetPoint(300, 0), c.secondKt, 500, c.secondAirborne ? 50 : 0, c.climbFpm));
    a.positions.push_back(report(offsetPoint(800, 0), c.thirdKt, 1000, c.thirdAirborne ? 150 : 0, c.climbFpm));
    groundStep(traffic, a);
    EXPECT_EQ(a.phase == FlightPhase::take_off, c.rotates);
    if (c.rotates) {
      EXPECT_EQ(a.rotationCountdown, a.rotationTicks);
      EXPECT_GT(a.verticalStep, 0);
    }
  }
  // Take-off roll throttle by the ground speeds of the first two reports.
  struct Roll {
    double firstKt, secondKt;
    int32_t level;
  };
  for (const Roll r : {Roll{10, 10, 0}, Roll{15, 10, 1}, Roll{10, 20, 1}, Roll{20, 10, 2}, Roll{10, 30, 4}}) {
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.onGround = true;
    a.phase = FlightPhase::taxi;
    a.takeOffMode = true;
    a.positions.push_back(report(offsetPoint(0, 0), r.firstKt, 0));
    a.positions.push_back(report(offsetPoint(100, 0), r.secondKt, 500));
    groundStep(traffic, a);
    EXPECT_EQ(a.throttleLevel, r.level) << r.firstKt << " " << r.secondKt;
  }
}

TEST_F(TakeOffLanding, RotationAndClimbOutProfileByTick) {
  // A Heavy rotates for 250 ticks from its ground pitch to its rotation
  // pitch, then lifts off; for the first 100 ticks it climbs at a tenth of
  // its vertical step, then a fifth, then half; at 300 ticks after lift-off
  // the gear goes up; it turns "flying" only once the climb pitch is
  // reached and it is 800 ft above ground.
  LiveAircraft a = motionAircraft(SizeClass::Heavy);
  a.onGround = true;
  a.takeOffMode = true;
  a.phase = FlightPhase::taxi;
  a.staticPitch = 0.5 * DEG_TO_RAD;
  a.pitch = a.staticPitch;
  a.verticalStep = 0.5;
  a.aboveGround = 0;
  a.positions.push_back(report(offsetPoint(0, 0), 150, 0));
  startTakeOff(traffic, a);
  ASSERT_EQ(a.phase, FlightPhase::take_off);
  struct Band {
    int fromTick, toTick;  // climbOut calls, 1-based, inclusive
    double climbPerTick;
  };
  const Band bands[] = {{1, 250, 0.0}, {251, 349, 0.05}, {350, 449, 0.1}, {450, 549, 0.25}, {550, 700, 0.5}};
  int tick = 0;
  for (const auto& band : bands) {
    for (; tick < band.toTick;) {
      ++tick;
      const double before = a.altitude;
      climbOut(a);
      ASSERT_NEAR(a.altitude - before, band.climbPerTick, 1e-12) << "tick " << tick;
      if (tick < 250) {
        ASSERT_FALSE(a.onGround);
      }
      if (tick == 249) {
        EXPECT_NEAR(a.pitch, a.staticPitch + 249.0 / 250 * (a.rotationPitch - a.staticPitch), 1e-12);
      }
      if (tick == 549 || tick == 550) {
        EXPECT_EQ(countOf(SimClientEvent::GEAR_SET, 0), tick == 550 ? 1u : 0u);
      }
    }
  }
  // Below 800 ft above ground the climb goes on after the climb pitch.
  EXPECT_NEAR(a.pitch, a.climbPitch, 1e-12);
  EXPECT_EQ(a.phase, FlightPhase::take_off);
  a.aboveGround = 799;
  climbOut(a);
  EXPECT_EQ(a.phase, FlightPhase::take_off);
  a.aboveGround = 800;
  climbOut(a);
  EXPECT_EQ(a.phase, FlightPhase::flying);
  EXPECT_EQ(a.throttleLevel, 3);
  EXPECT_EQ(a.rotationCountdown, 1);
}

TEST_F(TakeOffLanding, FlareStagesAgainstTheStaticCgHeight) {
  // A landing aircraft of static CG height 8 ft starts its flare at 38 ft
  // above the runway and reaches stage 4 at 11 ft above ground.
  struct Step {
    double aboveGroundFt;
    int32_t stage;
    double verticalStep;
    double verticalSpeed;
  };
  const Step steps[] = {
      {39, 0, 0, -700},    {38, 1, -0.1, -601},    {29, 1, -0.1, -601},    {28, 2, -0.075, -450},
      {19, 2, -0.075, -450}, {18, 3, -0.05, -300}, {12, 3, -0.05, -300}, {11, 4, -0.025, -150},
  };
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.landing = true;
  a.staticCgHeight = 8;
  a.throttleLevel = 1;
  a.positions.push_back(report(offsetPoint(0, 0), 140, 0, 100, -700));
  for (const auto& s : steps) {
    a.aboveGround = s.aboveGroundFt;
    a.altitude = s.aboveGroundFt;  // no park airport: the height is the height above ground
    landingFlare(traffic, a);
    EXPECT_EQ(a.flareStage, s.stage) << s.aboveGroundFt;
    EXPECT_DOUBLE_EQ(a.verticalStep, s.verticalStep) << s.aboveGroundFt;
    EXPECT_DOUBLE_EQ(a.positions.front().verticalSpeed, s.verticalSpeed) << s.aboveGroundFt;
  }
  EXPECT_EQ(a.throttleLevel, 0);  // idle from stage 3
  EXPECT_NEAR(a.pitchRate, (-4 * DEG_TO_RAD) / 400, 1e-15);
}

TEST_F(TakeOffLanding, FlareActiveIsRecomputedEveryTick) {
  // A go-around in the flare does not leave the flare rate of the nearby
  // request behind.
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.landing = true;
  a.flareStage = 2;
  EXPECT_TRUE(gf_isFlaring(a));
  a.flareStage = 0;  // approachConfig's go-around
  EXPECT_FALSE(gf_isFlaring(a));
  a.flareStage = 3;
  a.onGround = true;
  EXPECT_FALSE(gf_isFlaring(a));
  a.onGround = false;
  a.simState = SimState::removingfromsim;
  EXPECT_FALSE(gf_isFlaring(a));
}

// A ground segment that starts while the aircraft eases (a touchdown before
// the flare's first stage has no flare stage to keep the attitude) does not
// cut the ease short: the pitch never moves by more than its ease step.
TEST_F(TakeOffLanding, EaseOntoTheGroundEndsAtTheStaticPitchFromEitherSide) {
  struct Case {
    const char* name;
    double pitchDeg;
    int32_t flareStage;
  };
  for (const Case c : {Case{"nose up", -4, 4}, Case{"nose below the static pitch", 2, 4},
                       Case{"at the static pitch", 0.5, 4}, Case{"touchdown before the flare", -4, 0}}) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.phase = FlightPhase::taxi;
    a.landing = true;
    a.flareStage = c.flareStage;
    a.staticPitch = 0.5 * DEG_TO_RAD;
    a.pitch = c.pitchDeg * DEG_TO_RAD;
    a.bank = 2 * DEG_TO_RAD;
    a.positions.push_back(report(offsetPoint(0, 0), 120, 1000000));
    a.positions.push_back(report(offsetPoint(200, 0), 110, 1000300));
    a.onGround = true;
    easeToGround(traffic, a);
    EXPECT_TRUE(a.rollout);
    EXPECT_TRUE(a.landedHere);
    const double easeStep = std::abs(a.staticPitch - a.pitch) / a.groundEaseTicks;
    double largestStep = 0;
    int ticks = 0;
    while (a.easingToGround && ticks < 1000) {
      if (ticks == 100) groundStep(traffic, a);  // a segment starts
      const double before = a.pitch;
      tickMove(traffic, a);
      largestStep = std::max(largestStep, std::abs(a.pitch - before));
      ++ticks;
    }
    EXPECT_FALSE(a.easingToGround);
    EXPECT_LE(ticks, a.groundEaseTicks + 1);
    EXPECT_LE(largestStep, easeStep + 1e-12);
    EXPECT_DOUBLE_EQ(a.pitch, a.staticPitch);
    EXPECT_DOUBLE_EQ(a.bank, 0);
    EXPECT_EQ(a.flareStage, 0);
  }
}

// An aircraft that touches down in a steep bank (a helicopter turning onto its
// spot while its reports are below the ground, an aircraft banking in the
// flare) levels no faster than its class's bank rate per tick, however long
// that takes, through the ground segments that start meanwhile, and ends the
// ease level at its static pitch.
TEST_F(TakeOffLanding, TouchdownInASteepBankLevelsAtTheBankRateLimit) {
  struct Case {
    const char* name;
    SizeClass sizeClass;
    double bankDeg;
    bool landing;  // eased by easeToGround; otherwise a touchdown without landing
  };
  const Case cases[] = {
      {"helicopter flaring in a 69 degree bank", SizeClass::Rotorcraft, 69, true},
      {"helicopter touching down unplanned, banked the other way", SizeClass::Rotorcraft, -45, false},
      {"heavy at its largest bank", SizeClass::Heavy, 20, true},
      {"light aircraft", SizeClass::Light, 30, true},
      {"high performance, steep", SizeClass::HighPerf, -80, true},
      {"large aircraft, nearly level", SizeClass::Large, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = motionAircraft(c.sizeClass);
    a.phase = FlightPhase::taxi;
    a.landing = c.landing;
    a.flareStage = c.landing ? 4 : 0;
    a.staticPitch = 0.5 * DEG_TO_RAD;
    a.pitch = -4 * DEG_TO_RAD;
    a.bank = c.bankDeg * DEG_TO_RAD;
    a.positions.push_back(report(offsetPoint(0, 0), 40, 1000000));
    a.positions.push_back(report(offsetPoint(200, 0), 30, 1000300));
    a.onGround = true;
    if (c.landing) {
      easeToGround(traffic, a);
    } else {
      gf_easeAttitudeToGround(a);
    }
    const double limit = gf_sizeClassConstants(c.sizeClass).bankRateLimitDegPerTick * DEG_TO_RAD;
    const int32_t levelTicks = static_cast<int32_t>(std::ceil(std::abs(a.bank) / limit));
    double largestStep = 0;
    int32_t ticks = 0;
    while (a.easingToGround && ticks < 10000) {
      if (ticks % 300 == 150) groundStep(traffic, a);  // a segment starts
      const double before = a.bank;
      tickMove(traffic, a);
      largestStep = std::max(largestStep, std::abs(a.bank - before));
      ++ticks;
    }
    EXPECT_LE(largestStep, limit + 1e-12);
    EXPECT_FALSE(a.easingToGround);
    EXPECT_LE(ticks, std::max(a.groundEaseTicks, levelTicks) + 1);
    EXPECT_DOUBLE_EQ(a.bank, 0);
    EXPECT_DOUBLE_EQ(a.pitch, a.staticPitch);
    EXPECT_EQ(a.flareStage, 0);
  }
}

// A touch-and-go while the bank still levels: the take-off ends the ease, so
// that once the climb-out is over the flying aircraft keeps its climb pitch
// instead of being eased back onto its ground pitch in the air.
TEST_F(TakeOffLanding, ATakeOffEndsTheEaseOntoTheGround) {
  LiveAircraft a = motionAircraft(SizeClass::Rotorcraft);
  a.phase = FlightPhase::taxi;
  a.landing = true;
  a.staticPitch = 0.5 * DEG_TO_RAD;
  a.pitch = -4 * DEG_TO_RAD;
  a.bank = 40 * DEG_TO_RAD;
  a.positions.push_back(report(offsetPoint(0, 0), 60, 0));
  a.onGround = true;
  easeToGround(traffic, a);
  for (int i = 0; i < 150; ++i) tickMove(traffic, a);
  ASSERT_TRUE(a.easingToGround);  // the pitch is down, the bank not yet level
  a.verticalStep = 0.5;
  startTakeOff(traffic, a);
  a.aboveGround = 900;
  for (int i = 0; i < 1000 && a.phase == FlightPhase::take_off; ++i) tickMove(traffic, a);
  ASSERT_EQ(a.phase, FlightPhase::flying);
  const double climbPitch = a.pitch;
  for (int i = 0; i < 10; ++i) tickMove(traffic, a);
  EXPECT_FALSE(a.easingToGround);
  EXPECT_DOUBLE_EQ(a.pitch, climbPitch);
}

TEST_F(TakeOffLanding, RolloutEndsAtTheTurnOffTheRunway) {
  // After touchdown on 270 degrees the rollout ends at the first ground
  // segment that starts 15 degrees or more off that heading.
  struct Case {
    double headingDeg;
    bool ends;
  };
  for (const Case c : {Case{270, false}, Case{256, false}, Case{255, true}, Case{284, false}, Case{285, true}}) {
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.rollout = true;
    a.touchdownHeading = 270 * DEG_TO_RAD;
    a.heading = c.headingDeg * DEG_TO_RAD;
    a.positions.push_back(report(offsetPoint(0, 0), 120, 0));
    rolloutStep(a);
    EXPECT_EQ(!a.rollout, c.ends) << c.headingDeg;
  }
  // Slowing to 90 kt retracts the spoilers and sets flaps 1; the turn off
  // the runway sets flaps 0 and the taxi lights with the cabin on.
  clearClientEvents();
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.rollout = true;
  a.flapsLevel = 3;
  a.touchdownHeading = 270 * DEG_TO_RAD;
  a.heading = a.touchdownHeading;
  a.positions.push_back(report(offsetPoint(0, 0), 90, 0));
  rolloutStep(a);
  EXPECT_EQ(a.flapsLevel, 1);
  EXPECT_EQ(countOf(SimClientEvent::SPOILERS_SET, 0), 1u);
  a.heading = 250 * DEG_TO_RAD;
  rolloutStep(a);
  EXPECT_EQ(a.flapsLevel, 0);
  EXPECT_EQ(countOf(SimClientEvent::CABIN_LIGHTS_SET, 1), 1u);
  EXPECT_EQ(countOf(SimClientEvent::LANDING_LIGHTS_SET, 0), 1u);
}

TEST_F(TakeOffLanding, RotorcraftGetsNoGearSpoilersOrFlaps) {
  LiveAircraft a = motionAircraft(SizeClass::Rotorcraft);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  a.positions.push_back(report(offsetPoint(0, 0), 60, 0));
  a.positions.push_back(report(offsetPoint(300, 0), 60, 500, 100, 1000));
  beforeTakeOff(traffic, a);
  startTakeOff(traffic, a);
  for (int i = 0; i < 700; ++i) climbOut(a);
  a.aboveGround = 100;
  a.landing = true;
  easeToGround(traffic, a);
  a.heading = 1.0;
  rolloutStep(a);
  EXPECT_EQ(countOf(SimClientEvent::GEAR_SET), 0u);
  EXPECT_EQ(countOf(SimClientEvent::SPOILERS_SET), 0u);
  EXPECT_EQ(countOf(SimClientEvent::FLAPS_SET), 0u);
  EXPECT_EQ(a.throttleLevel, 4);
}

}  // namespace
}  // namespace qhv
