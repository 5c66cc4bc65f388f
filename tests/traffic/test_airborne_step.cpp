// The airborne step: the descent rate with the QNH, the vertical step of
// level and touchdown legs, pitch and bank limits, and the configuration by
// height band (lights, gear, flaps, throttle, landing mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion_fixture.h"
#include "traffic/airborne_step.h"
#include "traffic/live_update.h"

namespace qhv {
namespace {

using test::motionAircraft;
using test::offsetPoint;
using test::report;

class AirborneStep : public test::MotionTest {
 protected:
  // An aircraft in the air at ALTITUDE_FT, ABOVE_GROUND_FT, with two airborne
  // positions 600 ticks apart.
  LiveAircraft flying(SizeClass sizeClass, double altitudeFt, double aboveGroundFt, double vsFirst = 0,
                      double vsSecond = 0) {
    LiveAircraft a = motionAircraft(sizeClass);
    a.altitude = altitudeFt;
    a.aboveGround = aboveGroundFt;
    a.onGround = false;
    a.phase = FlightPhase::flying;
    a.positions.push_back(report(offsetPoint(0, 0), 200, 0, altitudeFt, vsFirst));
    a.positions.push_back(report(offsetPoint(3000, 0), 200, 600, altitudeFt, vsSecond));
    return a;
  }
  AirborneContext context(int32_t qnhHpa = 1013) {
    AirborneContext c{traffic};
    c.qnhHpa = qnhHpa;
    return c;
  }
  std::vector<ClientEvent> eventsOf(SimClientEvent id) {
    std::vector<ClientEvent> found;
    for (const auto& e : clientEvents())
      if (e.eventId == id) found.push_back(e);
    return found;
  }
};

TEST_F(AirborneStep, DescentRateWithTheQnh) {
  struct Case {
    double vsFirst, vsSecond;
    int32_t qnh;
    double aboveGroundFt;
    double expected;
  };
  // QNH 1013 hPa makes (1013 - 1013.25) x 6 = -1.5 ft/min of correction.
  const Case cases[] = {
      {-700, -700, 1023, 500, -758.5},  // higher pressure: steeper
      {-700, -700, 1003, 500, -638.5},  // lower pressure: shallower
      {-400, -400, 1013, 500, -601},    // never shallower than -601
      {-1000, -600, 1013, 500, -798.5}, // the mean of the two reports
      {-700, -700, 1023, 100, -600},    // at 100 ft and below: -600
      {-700, -700, 1023, 80, -600},
  };
  for (const auto& c : cases) {
    LiveAircraft a = flying(SizeClass::Large, 2000, c.aboveGroundFt, c.vsFirst, c.vsSecond);
    EXPECT_DOUBLE_EQ(descentRate(a, c.qnh), c.expected) << c.vsFirst << " " << c.qnh << " " << c.aboveGroundFt;
  }
  // With the exact standard pressure of 1013.25 the correction vanishes;
  // the QNH arrives in whole hPa, so the test takes the mean alone.
  LiveAircraft a = flying(SizeClass::Large, 2000, 500, -400, -400);
  EXPECT_DOUBLE_EQ(descentRate(a, 1013), -601);
}

TEST_F(AirborneStep, VerticalStepOfTheLegs) {
  // Outside landing mode the step is the altitude difference over the
  // ticks, at most the class's climb step (0.6 ft per tick for a Large).
  // Low down an arrival that is not landing here follows its reported
  // descent too, only never into the ground under it.
  struct Case {
    const char* what;
    double altitudeFt, aboveGroundFt, reportFt;
    double step;
  };
  const Case low[] = {
      {"level at 800 ft above ground", 900, 800, 900, 0},
      {"descending through 800 ft above ground", 900, 800, 600, -0.5},
      {"descending through 300 ft above ground", 1400, 300, 1250, -0.25},
      {"climbing away", 900, 800, 1500, 0.6},
      {"a report below the ground: down to it only", 900, 300, 300, -(300.0 - 8) / 600},
      {"already on the ground's height", 900, 8, 850, 0},
  };
  for (const Case& c : low) {
    SCOPED_TRACE(c.what);
    LiveAircraft a = flying(SizeClass::Large, c.altitudeFt, c.aboveGroundFt);
    a.staticCgHeight = 8;
    a.positions[1].altitude = c.reportFt;
    flyingStep(context(), a);
    EXPECT_NEAR(a.verticalStep, c.step, 1e-12);
  }

  LiveAircraft high = flying(SizeClass::Large, 5000, 4900);
  high.positions[1].altitude = 5600;  // 600 ft in 600 ticks: 1 ft/tick, limited to 0.6
  flyingStep(context(), high);
  EXPECT_DOUBLE_EQ(high.verticalStep, 0.6);

  LiveAircraft descending = flying(SizeClass::Large, 5000, 4900);
  descending.positions[1].altitude = 3800;  // descents are not limited
  flyingStep(context(), descending);
  EXPECT_DOUBLE_EQ(descending.verticalStep, -2.0);

  // Landing at a level report low down: the descent rate replaces the
  // report's vertical speed.
  LiveAircraft landing = flying(SizeClass::Large, 600, 500, -50, -40);
  landing.landing = true;
  flyingStep(context(1023), landing);
  EXPECT_DOUBLE_EQ(landing.verticalSpeed, -601);
  EXPECT_DOUBLE_EQ(landing.verticalStep, -601.0 / 6000);
}

TEST_F(AirborneStep, TouchdownLegDescendsToTheParkAirportOrAtTheDescentRate) {
  auto touchdownLeg = [this](int32_t qnh, bool parkAirport) {
    LiveAircraft a = flying(SizeClass::Large, 300, 200, -700, -700);
    a.positions[1].airborne = false;
    a.positions[1].altitude = 0;
    AirborneContext c = context(qnh);
    c.parkAirportKnown = parkAirport;
    c.parkAirportElevationFt = 120;
    flyingStep(c, a);
    return a;
  };
  // Standard pressure or lower with a park airport: straight to its elevation.
  EXPECT_DOUBLE_EQ(touchdownLeg(1013, true).verticalStep, (120.0 - 300) / 600);
  // Higher pressure: the descent rate; without a park airport at low
  // pressure: -601 ft/min.
  EXPECT_DOUBLE_EQ(touchdownLeg(1023, true).verticalStep, -758.5 / 6000);
  EXPECT_DOUBLE_EQ(touchdownLeg(1003, false).verticalStep, -601.0 / 6000);
  EXPECT_EQ(eventsOf(SimClientEvent::GEAR_SET).size(), 3u);
}

TEST_F(AirborneStep, PitchAndBankFollowAtTheClassLimits) {
  // A heading change of 0.5 rad for a Heavy: target bank -20 degrees (its
  // maximum), reached at 0.015 degrees per tick at most.
  LiveAircraft heavy = motionAircraft(SizeClass::Heavy);
  steerBank(heavy, 0.5, 25);
  EXPECT_NEAR(heavy.bankRate, -0.015 * DEG_TO_RAD, 1e-15);
  steerBank(heavy, 0.5, 1000000);
  EXPECT_NEAR(heavy.bankRate, -20 * DEG_TO_RAD / 1000000, 1e-15);
  steerBank(heavy, -0.1, 100);  // small changes bank by the change itself, the other way
  EXPECT_NEAR(heavy.bankRate, std::min(0.1 / 100, 0.015 * DEG_TO_RAD), 1e-15);

  // Pitch: -(3 + 2.2 v / 600) degrees, v limited to 2400 climbing and halved
  // down to -3000 descending; the rate at most the class's limit.
  struct Case {
    double vs;
    double targetDeg;
  };
  for (const Case c : {Case{0, -3}, Case{1200, -7.4}, Case{6000, -11.8}, Case{-1200, -0.8}, Case{-6000, 2.5}}) {
    LiveAircraft a = flying(SizeClass::Large, 20000, 19000, c.vs, c.vs);
    a.pitch = c.targetDeg * DEG_TO_RAD + 1e-9;  // nearly there: the rate is not limited
    a.positions[1].dueTick = 100;
    flyingStep(context(), a);
    EXPECT_NEAR(a.pitch + a.pitchRate * 100, c.targetDeg * DEG_TO_RAD, 1e-9) << c.vs;
    LiveAircraft far = flying(SizeClass::Large, 20000, 19000, c.vs, c.vs);
    far.pitch = c.targetDeg * DEG_TO_RAD + 0.5;
    flyingStep(context(), far);
    EXPECT_NEAR(far.pitchRate, -0.0075 * DEG_TO_RAD, 1e-15) << c.vs;
  }
}

// The turn planned for a segment is toward where the aircraft goes after the
// second position. A repeated report there (a hovering helicopter, a feed that
// sends the same position again) gives no direction: the turn is toward the
// first position that moves away from the second, or none when nothing does,
// never toward north, the bearing of a leg of no length. With nothing queued
// after the second the aircraft flies straight to it and turns to head there.
TEST_F(AirborneStep, TurnAheadLooksPastRepeatedPositions) {
  struct Case {
    const char* name;
    std::vector<LatLon> after;  // the positions queued after the second
    double turnDeg;             // from a heading of 170 degrees
  };
  const LatLon second = offsetPoint(3000, 0);
  const LatLon east = offsetPoint(3000, 2000);
  const LatLon south = offsetPoint(1000, 0);
  const Case cases[] = {
      {"the third moves on", {east}, 90 - 170},
      {"the third repeats the second", {second, east}, 90 - 170},
      {"two repeats, then south", {second, second, south}, 180 - 170},
      {"only repeats ahead", {second, second}, 0},
      {"no third: toward the second", {}, 0 - 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = flying(SizeClass::Rotorcraft, 3000, 800);
    a.heading = 170 * DEG_TO_RAD;
    int32_t due = 600;
    for (const LatLon& p : c.after) a.positions.push_back(report(p, 60, due += 1000, 3000));
    EXPECT_NEAR(headingChangeAhead(a) * RAD_TO_DEG, c.turnDeg, 0.05);
    // The bank follows that turn, into it (a left turn banks positive): it
    // stays level when nothing lies ahead.
    flyingStep(context(), a);
    EXPECT_EQ(a.bankRate == 0, c.turnDeg == 0);
    EXPECT_LE(a.bankRate * c.turnDeg, 0);
  }
}

TEST_F(AirborneStep, ConfigurationByHeightBand) {
  struct Case {
    const char* name;
    SizeClass sizeClass;
    double altitudeFt, aboveGroundFt;
    bool highLights, lowLights;
    int32_t cabin;  // the cabin light queued alone: 1 climb, 0 approach, -1 none
  };
  const Case cases[] = {
      {"Large above 10000 ft", SizeClass::Large, 12000, 11900, true, false, -1},
      {"Large below 10000 ft", SizeClass::Large, 9000, 8900, false, true, 1},
      {"Large at 2000 ft above ground", SizeClass::Large, 2100, 2000, false, true, 0},
      {"Light at 2000 ft above ground", SizeClass::Light, 2100, 2000, false, true, 1},
      {"Light at 600 ft above ground", SizeClass::Light, 700, 600, false, true, 0},
      {"Heavy at 2050 ft above ground", SizeClass::Heavy, 2150, 2050, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearClientEvents();
    LiveAircraft a = flying(c.sizeClass, c.altitudeFt, c.aboveGroundFt);
    flyingStep(context(), a);
    flyingStep(context(), a);  // the light sets go once
    EXPECT_EQ(a.highLightsSet, c.highLights);
    EXPECT_EQ(a.lowLightsSet, c.lowLights);
    const auto landingLights = eventsOf(SimClientEvent::LANDING_LIGHTS_SET);
    ASSERT_EQ(landingLights.size(), 1u);
    EXPECT_EQ(landingLights[0].data, c.highLights ? 0 : 1);
    const auto cabin = eventsOf(SimClientEvent::CABIN_LIGHTS_SET);
    if (c.cabin < 0) {
      ASSERT_EQ(cabin.size(), 1u);  // only the one of the high set
      EXPECT_EQ(cabin[0].data, 1);
      EXPECT_EQ(eventsOf(SimClientEvent::GEAR_SET).size(), 1u);
      EXPECT_EQ(a.throttleLevel, 3);
    } else {
      ASSERT_EQ(cabin.size(), 3u);  // the full set, then the band's own twice
      EXPECT_EQ(cabin[1].data, c.cabin);
      EXPECT_EQ(cabin[2].data, c.cabin);
    }
  }
}

TEST_F(AirborneStep, ApproachNearTheParkAirportEntersLandingMode) {
  struct Case {
    double distanceNm;
    bool landing;
  };
  for (const Case c : {Case{8, true}, Case{12, false}}) {
    clearClientEvents();
    LiveAircraft a = flying(SizeClass::Large, 1600, 1500, -800, -800);
    a.standNumber = 4;
    AirborneContext near = context();
    near.parkAirportKnown = true;
    near.parkAirportPosition = {a.latitude + c.distanceNm / 60, a.longitude};
    flyingStep(near, a);
    EXPECT_EQ(a.landing, c.landing) << c.distanceNm;
    EXPECT_EQ(a.flapsLevel, c.landing ? 3 : 0);
    EXPECT_EQ(eventsOf(SimClientEvent::GEAR_SET).size(), c.landing ? 1u : 0u);
    EXPECT_EQ(a.standNumber, c.landing ? 0 : 4);
    EXPECT_EQ(a.earlyMargin, c.landing ? 3000 : 1000);
  }
  // A go-around: climbing faster than 600 ft/min cleans up once, full
  // throttle.
  LiveAircraft a = flying(SizeClass::Large, 1600, 1500, 1200, 1200);
  a.landing = true;
  a.flareStage = 0;
  flyingStep(context(), a);
  flyingStep(context(), a);
  EXPECT_FALSE(a.landing);
  EXPECT_TRUE(a.climbConfigured);
  EXPECT_EQ(a.throttleLevel, 4);
  EXPECT_EQ(eventsOf(SimClientEvent::THROTTLE_SET).size(), 1u);
}

TEST_F(AirborneStep, ClimbConfigurationByHeightAndVerticalSpeed) {
  struct Case {
    double aboveGroundFt, vs;
    int32_t flapsBefore, flapsAfter;
    int32_t throttleBefore, throttleAfter;
  };
  const Case cases[] = {
      {2500, 1000, 1, 0, 4, 3},    // high enough: clean; climbing: throttle back from full
      {2200, 50, 0, 1, 3, 3},      // level from 2000 ft: flaps 1 from 0
      {2200, 50, 1, 1, 3, 3},      // ... and nothing more
      {1500, 50, 1, 2, 3, 3},      // lower: one more step
      {1500, -300, 2, 2, 3, 2},    // descending: throttle back, flaps stay
      {1500, 500, 0, 0, 3, 3},     // climbing low: flaps stay
  };
  for (const auto& c : cases) {
    LiveAircraft a = flying(SizeClass::Large, c.aboveGroundFt + 100, c.aboveGroundFt, c.vs, c.vs);
    a.flapsLevel = c.flapsBefore;
    a.throttleLevel = c.throttleBefore;
    climbConfig(a);
    EXPECT_EQ(a.flapsLevel, c.flapsAfter) << c.aboveGroundFt << " " << c.vs;
    EXPECT_EQ(a.throttleLevel, c.throttleAfter) << c.aboveGroundFt << " " << c.vs;
  }
}

TEST_F(AirborneStep, GroundReportsInTheAirClimbAwayOrSkipAhead) {
  // The simulator has the aircraft in the air, the reports say ground; the
  // climbing stream skips to its first airborne position.
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.altitude = 200;
  a.aboveGround = 100;
  for (int i = 0; i < 3; ++i) a.positions.push_back(report(offsetPoint(100.0 * i, 0), 150, 100 * i, 0, 500));
  a.positions.push_back(report(offsetPoint(300, 0), 160, 300, 300, 1500));
  a.positions.push_back(report(offsetPoint(400, 0), 170, 400, 400, 1500));
  groundReportsInAir(context(), a);
  ASSERT_EQ(a.positions.size(), 3u);  // the two ground positions after the first are gone
  EXPECT_TRUE(a.positions[1].airborne);
  EXPECT_GT(a.verticalStep, 0);
  // Without an airborne position ahead it climbs at 601 ft/min at least.
  LiveAircraft b = motionAircraft(SizeClass::Large);
  for (int i = 0; i < 3; ++i) b.positions.push_back(report(offsetPoint(100.0 * i, 0), 150, 100 * i, 0, 100));
  groundReportsInAir(context(), b);
  EXPECT_DOUBLE_EQ(b.verticalSpeed, 601);
  // Landing: the descent rate.
  LiveAircraft c = motionAircraft(SizeClass::Large);
  c.landing = true;
  c.aboveGround = 50;
  for (int i = 0; i < 3; ++i) c.positions.push_back(report(offsetPoint(100.0 * i, 0), 150, 100 * i, 0, 0));
  groundReportsInAir(context(), c);
  EXPECT_DOUBLE_EQ(c.verticalSpeed, -600);
}

// The heading an aircraft arrives with at the second position, for a second
// 3000 m north of it: the reported track there, else the way on past the
// second, and never more than 60 degrees off north, where a track or a way
// on further round would make the path loop.
TEST_F(AirborneStep, ArrivalHeadingIsTheReportedTrackOrTheWayOnNearTheSegment) {
  struct Case {
    const char* name;
    double trackDeg;              // 0: unknown
    std::vector<LatLon> after;    // the positions queued after the second
    double arrivalDeg;
  };
  const Case cases[] = {
      {"the reported track", 20, {}, 20},
      {"a track left of north", 340, {offsetPoint(3000, 2000)}, 340},
      {"a track too far round", 100, {}, 60},
      {"no track: the way on", 0, {offsetPoint(6000, 1732)}, 30},
      {"no track, the way on too far round", 0, {offsetPoint(3000, -2000)}, 300},
      {"no track, nothing ahead: straight there", 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = flying(SizeClass::Large, 5000, 4000);
    a.heading = 10 * DEG_TO_RAD;
    a.positions[1].track = c.trackDeg;
    int32_t due = 600;
    for (const LatLon& p : c.after) a.positions.push_back(report(p, 200, due += 600, 5000));
    EXPECT_NEAR(test::angleOffDeg(gf_arrivalHeading(a) * RAD_TO_DEG, c.arrivalDeg), 0, 0.05);
  }
}

// Heading west, the aircraft curves to a second ahead of it. It flies
// straight to a second that lies behind it (a departure that rolled ahead of
// its late report), its heading turning only to the reported track, rather
// than turning round to fly back there, and straight to one a few metres on.
TEST_F(AirborneStep, APathOnlyToASecondAheadOfTheAircraft) {
  struct Case {
    const char* name;
    LatLon second;
    bool path;
  };
  const Case cases[] = {
      {"ahead and to the right", offsetPoint(1000, -3000), true},
      {"behind, 260 m east", offsetPoint(0, 260), false},
      {"to the left and a little behind: it turns there", offsetPoint(-1000, 300), true},
      {"behind and to the left", offsetPoint(-300, 1000), false},
      {"20 m on", offsetPoint(0, -20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = flying(SizeClass::Large, 2500, 300);
    a.heading = 270 * DEG_TO_RAD;
    a.positions[1].latitude = c.second.lat;
    a.positions[1].longitude = c.second.lon;
    a.positions[1].track = 270;
    flyingStep(context(), a);
    EXPECT_EQ(a.airPath.exists(), c.path);
    if (!c.path) {
      EXPECT_DOUBLE_EQ(a.headingRate, 0);
    }
  }
}

// A Cessna 172 turning in the pattern, as RealTraffic reported it: a report
// every 17-26 s, each due 30 s after it came, so that the stream mostly
// holds two positions, and the track turning through 55, 89, 102, 127, 161,
// 99 and 48 degrees. The aircraft curves from one leg into the next with its
// nose along the way it moves: a second apart, its heading is more than 30
// degrees off the direction of motion in under 2 % of the samples, the way
// it flies passes every report, and neither its heading nor its position
// jumps from one tick to the next.
TEST_F(AirborneStep, ATurningAircraftHeadsTheWayItMovesFromLegToLeg) {
  struct Line {
    double timestamp, latitude, longitude, altitudeFt, verticalSpeedFpm, track, speedKt;
  };
  const Line lines[] = {
      {1606596938, 41.8655, -83.4734, 2500, -64, 343, 103}, {1606596957, 41.8760, -83.4759, 2400, -192, 2, 110},
      {1606596977, 41.8858, -83.4760, 2400, -192, 358, 107}, {1606596994, 41.8941, -83.4764, 2400, -256, 357, 108},
      {1606597020, 41.9063, -83.4698, 2400, -128, 55, 115}, {1606597037, 41.9086, -83.4586, 2400, 0, 89, 110},
      {1606597057, 41.9074, -83.4458, 2300, -384, 102, 104}, {1606597074, 41.9034, -83.4367, 2200, -704, 127, 102},
      {1606597093, 41.8965, -83.4295, 2000, -256, 161, 89},  {1606597117, 41.8899, -83.4216, 1800, -704, 99, 99},
      {1606597134, 41.8929, -83.4111, 1600, -448, 48, 106},
  };
  constexpr int32_t DUE_AFTER_TICKS = 3000;
  constexpr int32_t START_TICK = 100000;
  const auto receivedAt = [&](const Line& l) {
    return START_TICK + static_cast<int32_t>(std::lround((l.timestamp - lines[0].timestamp) * 100));
  };
  const auto asReport = [&](const Line& l) {
    PositionReport p = report({l.latitude, l.longitude}, l.speedKt, receivedAt(l) + DUE_AFTER_TICKS, l.altitudeFt,
                              l.verticalSpeedFpm);
    p.track = l.track;
    return p;
  };
  traffic.tickCount = START_TICK + DUE_AFTER_TICKS;
  LiveAircraft a = motionAircraft(SizeClass::Light);
  a.phase = FlightPhase::flying;
  a.onGround = false;
  a.latitude = lines[0].latitude;
  a.longitude = lines[0].longitude;
  a.altitude = lines[0].altitudeFt;
  a.aboveGround = 1500;
  a.heading = lines[0].track * DEG_TO_RAD;
  std::size_t received = 0;
  // Every line received by now joins the stream.
  const auto receive = [&] {
    while (received < std::size(lines) && receivedAt(lines[received]) <= traffic.tickCount.load())
      a.positions.push_back(asReport(lines[received++]));
  };
  receive();
  std::vector<double> closestM(std::size(lines), 1e9);
  int samples = 0;
  int off = 0;
  double largestTurnDeg = 0;
  double largestStepM = 0;
  LatLon sampleAt{a.latitude, a.longitude};
  double sampleHeadingDeg = a.heading * RAD_TO_DEG;
  const int32_t endTick = asReport(lines[std::size(lines) - 1]).dueTick;
  while (traffic.tickCount.load() < endTick && a.simState == SimState::active) {
    receive();
    const LatLon before{a.latitude, a.longitude};
    const double headingBeforeDeg = a.heading * RAD_TO_DEG;
    updateLiveAc(traffic, a);
    traffic.tickCount += 1;
    const LatLon here{a.latitude, a.longitude};
    largestTurnDeg = std::max(largestTurnDeg, test::angleOffDeg(headingBeforeDeg, a.heading * RAD_TO_DEG));
    largestStepM = std::max(largestStepM, test::distanceM(before, here));
    for (std::size_t i = 0; i < std::size(lines); ++i)
      closestM[i] = std::min(closestM[i], test::distanceM(here, {lines[i].latitude, lines[i].longitude}));
    if ((traffic.tickCount.load() - START_TICK) % 100 != 0) continue;
    const double headingDeg = a.heading * RAD_TO_DEG;
    const double meanDeg = headingDeg + std::remainder(sampleHeadingDeg - headingDeg, 360.0) / 2;
    if (test::distanceM(sampleAt, here) > 50 * 1852.0 / 3600.0) {
      ++samples;
      off += test::angleOffDeg(test::bearingDeg(sampleAt, here), meanDeg) > 30;
    }
    sampleAt = here;
    sampleHeadingDeg = headingDeg;
  }
  ASSERT_EQ(a.simState, SimState::active);
  ASSERT_GT(samples, 150);
  EXPECT_LT(off * 50, samples) << off << " of " << samples << " samples more than 30 degrees off";
  for (std::size_t i = 1; i < std::size(lines); ++i) EXPECT_LT(closestM[i], 15) << "line " << i;
  EXPECT_LT(largestTurnDeg, AIR_PATH_TURN_LIMIT_DEG + 1e-6);
  EXPECT_LT(largestStepM, 1.0) << "about 0.6 m a tick at 115 kt";
}

}  // namespace
}  // namespace qhv
