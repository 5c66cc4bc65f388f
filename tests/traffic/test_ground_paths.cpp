// Ground paths: the curve, split and midpoint decisions by turn angle, the
// turn-rate timing of a leg, the pushback and pull-out geometry, and the
// drive onto a stand; legs without length or speed hold instead of
// dividing by zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "feed/traffic_queue.h"
#include "motion_fixture.h"
#include "traffic/bezier_curve.h"
#include "traffic/ground_paths.h"
#include "traffic/live_update.h"
#include "traffic/position_filters.h"

namespace qhv {
namespace {

using test::bearingDeg;
using test::distanceM;
using test::motionAircraft;
using test::offsetPoint;
using test::report;

class GroundPaths : public test::MotionTest {
 protected:
  void SetUp() override {
    test::MotionTest::SetUp();
    traffic.tickCount = 10000;
  }
  void TearDown() override {
    gf_parkAirport().parkStands.clear();
    test::MotionTest::TearDown();
  }
  // A taxiing aircraft at the origin heading north with a leg of FIRST_M
  // north, then a turn of TURN_DEG over SECOND_M.
  LiveAircraft taxiing(double firstM, double turnDeg, double secondM, double speedKt = 15, int32_t legTicks = 400) {
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.onGround = true;
    a.phase = FlightPhase::taxi;
    const int32_t t = traffic.tickCount.load();
    a.positions.push_back(report(offsetPoint(0, 0), speedKt, t));
    a.positions.push_back(report(offsetPoint(firstM, 0), speedKt, t + legTicks));
    const double r = turnDeg * DEG_TO_RAD;
    a.positions.push_back(
        report(offsetPoint(firstM + secondM * std::cos(r), secondM * std::sin(r)), speedKt, t + 2 * legTicks));
    a.targetHeading = 0;
    return a;
  }
};

TEST_F(GroundPaths, CurveOrNotByTurnAngle) {
  struct Case {
    const char* name;
    double firstM, turnDeg, secondM, speedKt;
    int32_t legTicks;
    bool curve;
    std::size_t positionsAfter;  // a midpoint adds one, a curve drops its control point
  };
  const Case cases[] = {
      {"2 degrees stays straight", 200, 2, 200, 15, 400, false, 3},
      {"30 degrees becomes a curve", 200, 30, 200, 15, 400, true, 2},
      {"160 degrees still curves", 200, 160, 200, 15, 400, true, 2},
      {"170 degrees is not curved", 200, 170, 200, 15, 400, false, 3},
      {"a sharp turn after a slow leg of 60 m and 10 s gets a midpoint", 60, 60, 100, 15, 1000, false, 4},
      {"a sharp turn after a fast leg curves", 60, 60, 100, 50, 1000, true, 2},
      {"a sharp turn after a short slow leg curves", 40, 60, 100, 15, 1000, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = taxiing(c.firstM, c.turnDeg, c.secondM, c.speedKt, c.legTicks);
    nextPosGround(traffic, a);
    EXPECT_EQ(a.curve.exists(), c.curve);
    EXPECT_EQ(a.positions.size(), c.positionsAfter);
    if (c.curve) {
      EXPECT_NEAR(a.curveTurn, c.turnDeg, 0.1);
      EXPECT_FALSE(a.turnInPlace);
      // The curve runs from where the aircraft is to the third position.
      const auto end = gf_evaluateCurve(a.curve, 1.0);
      ASSERT_TRUE(end);
      EXPECT_NEAR(end->latitude, a.positions[1].latitude, 1e-9);
    }
  }
}

TEST_F(GroundPaths, SplitWhereTheSpeedChanges) {
  struct Case {
    double firstKt, secondKt, legM;
    bool split;
  };
  const Case cases[] = {
      {10, 20, 150, true},  // more than 5 kt over at least 100 m
      {10, 15, 150, false}, // 5 kt is not more than 5
      {10, 20, 90, false},  // too short
      {0, 0, 150, false},   // neither moves
  };
  for (const auto& c : cases) {
    LiveAircraft a = taxiing(c.legM, 2, 100);
    a.positions[0].groundSpeed = c.firstKt;
    a.positions[1].groundSpeed = c.secondKt;
    a.positions.pop_back();
    splitOnSpeedChange(a);
    ASSERT_EQ(a.positions.size(), c.split ? 3u : 2u) << c.firstKt << " " << c.secondKt << " " << c.legM;
    if (c.split) {
      const PositionReport& mid = a.positions[1];
      EXPECT_DOUBLE_EQ(mid.groundSpeed, (c.firstKt + c.secondKt) / 2);
      EXPECT_NEAR(distanceM(gf_positionOf(a.positions[0]), gf_positionOf(mid)), c.legM / 2, 0.01);
      EXPECT_EQ(mid.dueTick, (a.positions[0].dueTick + a.positions[2].dueTick) / 2);
      EXPECT_FALSE(mid.stationary);
    }
  }
}

TEST_F(GroundPaths, TurnRateTimingOfALeg) {
  // A Large aircraft (base rate 0.07 deg/tick) on a leg of 0.05 nm at 10 kt
  // takes 1800 ticks, on one of 0.005 nm 180; against them the turn's
  // round(h / rate / 100) ticks scale the rate.
  struct Case {
    const char* name;
    double legNm;
    bool turnInPlace;
    double turnDeg;
    double rateFactor;  // of the base rate
    int32_t margin;     // both margins afterwards
  };
  const Case cases[] = {
      {"straight", 0.05, false, 0, 1.0, 1000},
      {"gentle curve slows the turn", 0.05, false, 30, 0.42184444444444447, 1000},
      {"gentle curve on a short leg", 0.005, false, 30, 1.3666666666666667, 1000},
      {"sharp turn in place, capped at twice", 0.05, true, 60, 2.0, 1000},
      {"from 90 degrees the window widens", 0.05, true, 120, 1.8329938900203666, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.onGround = true;
    a.phase = FlightPhase::taxi;
    const int32_t t = traffic.tickCount.load();
    a.positions.push_back(report(offsetPoint(0, 0), 10, t));
    const int32_t legTicks = std::max(25, static_cast<int32_t>(std::lround(c.legNm * 360000 / 10)));
    a.positions.push_back(report(offsetPoint(c.legNm * 1852, 0), 10, t + legTicks));
    a.turnInPlace = c.turnInPlace;
    a.turnInPlaceAngle = c.turnInPlace ? c.turnDeg : 0;
    if (!c.turnInPlace && c.turnDeg > 0) {
      a.curve = gf_makeCurve(offsetPoint(0, 0), offsetPoint(50, 0), gf_positionOf(a.positions[1]));
      a.curveTurn = c.turnDeg;
    }
    groundTiming(traffic, a);
    EXPECT_NEAR(a.turnRate / a.baseTurnRate, c.rateFactor, 1e-9);
    EXPECT_EQ(a.earlyMargin, c.margin);
    EXPECT_EQ(a.lateMargin, c.margin);
    EXPECT_EQ(a.positions[1].dueTick, t + legTicks);
  }
}

TEST_F(GroundPaths, LegsWithoutLengthOrSpeedHold) {
  // Two positions on the same spot, neither moving: the leg takes the
  // shortest segment and the turn rate stays a number.
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  const int32_t t = traffic.tickCount.load();
  a.positions.push_back(report(offsetPoint(0, 0), 0, t));
  a.positions.push_back(report(offsetPoint(0, 0), 0, t));
  a.curve = gf_makeCurve(offsetPoint(0, 0), offsetPoint(0, 0), offsetPoint(0, 0));
  a.curveTurn = 90;
  groundTiming(traffic, a);
  EXPECT_TRUE(std::isfinite(a.turnRate));
  EXPECT_EQ(a.positions[1].dueTick, t + 25);
  // A pull-out without a stand speed: the planned point is due at once.
  LiveAircraft b = motionAircraft(SizeClass::Large);
  b.standSpeed = 0;
  b.standLatitude = test::ORIGIN_LAT;
  b.standLongitude = test::ORIGIN_LON;
  b.positions.push_back(report(offsetPoint(0, 0), 0, t));
  pullOut(traffic, b);
  ASSERT_EQ(b.positions.size(), 2u);
  EXPECT_EQ(b.positions[1].dueTick, t);
}

TEST_F(GroundPaths, PushbackGeometry) {
  // A Heavy with half span 0.017 nm on a stand of radius 0.02 nm heading
  // east backs 92.6 m west and ends 31.5 m to the side, the right one
  // planned, the left one kept for the other side.
  gf_parkAirport().parkStands.emplace_back("G1", std::vector<StandOption>{}, test::ORIGIN_LAT, test::ORIGIN_LON, M_PI / 2, 0.02 * 1852,
                          false, false, false);
  gf_parkAirport().parkStands.back().number = 1;
  LiveAircraft a = motionAircraft(SizeClass::Heavy, 0.017);
  a.onGround = true;
  a.phase = FlightPhase::parked;
  a.heading = M_PI / 2;
  a.standNumber = 1;
  a.standLatitude = test::ORIGIN_LAT;
  a.standLongitude = test::ORIGIN_LON;
  a.standHeading = M_PI / 2;
  const int32_t t = traffic.tickCount.load();
  a.positions.push_back(report(offsetPoint(0, 0), 0, t));
  pushBack(traffic, a);
  ASSERT_EQ(a.positions.size(), 4u);  // first, midpoint, back point, side point
  EXPECT_EQ(a.phase, FlightPhase::pushing_back);
  EXPECT_EQ(a.pushbackSteps, 2);
  const LatLon here = offsetPoint(0, 0);
  const LatLon back = gf_positionOf(a.positions[2]);
  const LatLon right = gf_positionOf(a.positions[3]);
  const LatLon left = gf_positionOf(a.alternatePushPoint);
  EXPECT_NEAR(distanceM(here, back), 92.6, 0.05);
  EXPECT_LT(test::angleOffDeg(bearingDeg(here, back), 270), 0.01);
  EXPECT_NEAR(distanceM(back, right), 31.48, 0.05);
  EXPECT_LT(test::angleOffDeg(bearingDeg(back, right), 180), 0.01);  // the aircraft faces east: its right is south
  EXPECT_NEAR(distanceM(back, left), 31.48, 0.05);
  EXPECT_LT(test::angleOffDeg(bearingDeg(back, left), 0), 0.01);
  EXPECT_NEAR(distanceM(here, gf_positionOf(a.positions[1])), 46.3, 0.05);
  // The back point is due at the stand speed of 3 kt; the side points half
  // way plus their own leg from the midpoint.
  EXPECT_EQ(a.positions[2].dueTick, t + static_cast<int32_t>(std::lround(0.05 / 3 * 360000)));
  EXPECT_EQ(a.positions[3].dueTick, a.alternatePushPoint.dueTick);
}

TEST_F(GroundPaths, PushbackCurveAndEnd) {
  // A Large aircraft whose turn rate is its base rate swings along a 90
  // degree curve whose parameter advances by 1/737 per tick; the side of
  // the reports picks the end point.
  for (bool otherSide : {false, true}) {
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.phase = FlightPhase::pushing_back;
    a.pushbackSteps = 2;
    a.pushSideKnown = true;
    a.useAlternatePushPoint = otherSide;
    a.positions.push_back(report(offsetPoint(-20, 0), 4, 0));
    a.positions.push_back(report(offsetPoint(-40, 0), 4, 100));
    a.positions.push_back(report(offsetPoint(-40, -15), 4, 200));
    a.alternatePushPoint = report(offsetPoint(-40, 15), 4, 200);
    pushbackCountdown(a);
    ASSERT_TRUE(a.curve.exists());
    EXPECT_DOUBLE_EQ(a.curveStep, 1.0 / 737);
    EXPECT_DOUBLE_EQ(a.curveTurn, 90);
    ASSERT_EQ(a.positions.size(), 2u);
    EXPECT_NEAR(a.positions[1].longitude, offsetPoint(-40, otherSide ? 15 : -15).lon, 1e-12);
    pushbackCountdown(a);
    EXPECT_EQ(a.phase, FlightPhase::pushed_back);
    EXPECT_EQ(a.pushbackSteps, 1);
    EXPECT_DOUBLE_EQ(a.lastPushDistance, 900);
  }
  // Without a known side the aircraft backs straight.
  LiveAircraft straight = motionAircraft(SizeClass::Large);
  straight.phase = FlightPhase::pushing_back;
  straight.pushbackSteps = 2;
  straight.positions.push_back(report(offsetPoint(-20, 0), 4, 0));
  straight.positions.push_back(report(offsetPoint(-40, 0), 4, 100));
  straight.positions.push_back(report(offsetPoint(-40, -15), 4, 200));
  pushbackCountdown(straight);
  EXPECT_FALSE(straight.curve.exists());
  EXPECT_EQ(straight.positions.size(), 2u);
}

TEST_F(GroundPaths, PullOutTwiceTheHalfSpanAhead) {
  LiveAircraft a = motionAircraft(SizeClass::Large, 0.01);
  a.onGround = true;
  a.phase = FlightPhase::parked;
  a.standLatitude = test::ORIGIN_LAT;
  a.standLongitude = test::ORIGIN_LON;
  a.standHeading = 0;
  const int32_t t = traffic.tickCount.load();
  a.positions.push_back(report(offsetPoint(0, 0), 0, t));
  a.positions.push_back(report(offsetPoint(0, 0), 0, t + 500));
  pullOut(traffic, a);
  ASSERT_EQ(a.positions.size(), 2u);
  EXPECT_NEAR(distanceM(offsetPoint(0, 0), gf_positionOf(a.positions[1])), 37.04, 0.01);
  EXPECT_LT(test::angleOffDeg(bearingDeg(offsetPoint(0, 0), gf_positionOf(a.positions[1])), 0), 0.01);
  EXPECT_EQ(a.positions[1].dueTick, t + static_cast<int32_t>(std::lround(0.02 / 4 * 360000)));
  EXPECT_EQ(a.phase, FlightPhase::taxi);
  EXPECT_EQ(a.flapsLevel, 1);
}

TEST_F(GroundPaths, DriveToAStand) {
  // From 1 m away at 4 kt the drive still takes 100 ticks, and the stop
  // point is due 50 ticks after the stand point. (From 10 m it takes the
  // 486 ticks that 10 m at 4 kt need.)
  Stand stand("A1", {}, test::ORIGIN_LAT, test::ORIGIN_LON, M_PI, 20, false, false, false);
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.altitude = 120;
  a.positions.push_back(report(offsetPoint(1, 0), 4, 5000));
  drive2Stand(a, stand);
  ASSERT_EQ(a.positions.size(), 3u);
  EXPECT_EQ(a.positions[1].dueTick, 5100);
  EXPECT_EQ(a.positions[2].dueTick, 5150);
  EXPECT_TRUE(a.positions[2].stationary);
  EXPECT_FALSE(a.positions[1].stationary);
  EXPECT_DOUBLE_EQ(a.positions[2].groundSpeed, 0);
  EXPECT_DOUBLE_EQ(a.positions[1].altitude, 120);
  EXPECT_NEAR(a.positions[1].track, 180, 1e-9);
  EXPECT_DOUBLE_EQ(a.targetHeading, M_PI);
  // From farther it takes the distance at the stand speed.
  for (double metres : {10.0, 200.0}) {
    LiveAircraft far = motionAircraft(SizeClass::Large);
    far.positions.push_back(report(offsetPoint(metres, 0), 4, 5000));
    drive2Stand(far, stand);
    EXPECT_EQ(far.positions[1].dueTick, 5000 + static_cast<int32_t>(std::lround(metres / 1852 * 360000 / 4)));
  }
}

// A ground report as RealTraffic sent it: when it came, where, its track
// and ground speed.
struct GroundLine {
  double timestamp, latitude, longitude, trackDeg, speedKt;
};

// What became of a taxiing aircraft driven along LINES: each line reaches
// the stream when it came after the first one and is due the feed's delay
// later, as in the program.
struct GroundRun {
  std::vector<double> movingErrorsM;  // at the due tick of each report that moved on
  double fastestKt = 0;               // the fastest tick of the motion
  bool removed = false;
};

GroundRun lf_taxiAlong(TrafficState& traffic, const std::vector<GroundLine>& lines) {
  constexpr int32_t START_TICK = 100000;
  traffic.tickCount = START_TICK;
  LiveAircraft a = motionAircraft(SizeClass::Large, 0.009);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  a.latitude = lines[0].latitude;
  a.longitude = lines[0].longitude;
  a.heading = lines[0].trackDeg * DEG_TO_RAD;
  a.targetHeading = a.heading;
  const auto arrival = [&](const GroundLine& l) {
    return START_TICK + static_cast<int32_t>(std::lround((l.timestamp - lines[0].timestamp) * 100));
  };
  const auto position = [&](const GroundLine& l) {
    PositionReport p = report({l.latitude, l.longitude}, l.speedKt, arrival(l) + REPORT_DELAY_TICKS);
    p.track = l.trackDeg;
    return p;
  };
  a.positions.push_back(position(lines[0]));
  GroundRun run;
  std::size_t next = 1;
  std::size_t due = 1;
  const auto moved = [&](std::size_t i) {
    return lines[i].speedKt > 0 &&
           (lines[i].latitude != lines[i - 1].latitude || lines[i].longitude != lines[i - 1].longitude);
  };
  const int32_t endTick = arrival(lines.back()) + REPORT_DELAY_TICKS;
  while (traffic.tickCount.load() <= endTick) {
    while (next < lines.size() && traffic.tickCount.load() >= arrival(lines[next]))
      decodeExisting(traffic, a, position(lines[next++]));
    while (due < lines.size() && traffic.tickCount.load() >= arrival(lines[due]) + REPORT_DELAY_TICKS) {
      if (moved(due)) run.movingErrorsM.push_back(distanceM({a.latitude, a.longitude}, {lines[due].latitude, lines[due].longitude}));
      ++due;
    }
    if (a.simState != SimState::active) {
      run.removed = true;
      break;
    }
    const LatLon before{a.latitude, a.longitude};
    updateLiveAc(traffic, a);
    run.fastestKt = std::max(run.fastestKt, distanceM(before, {a.latitude, a.longitude}) * 100 * 3600 / 1852);
    traffic.tickCount += 1;
  }
  return run;
}

double lf_median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Taxiing aircraft as RealTraffic reported them: WJA1789 at Las Vegas every
// 10 s, JAL061 at Los Angeles 3 to 21 s apart. Their reported speeds run up
// to twice as fast as their positions move on (31 kt where they move
// 16 kt). Each leg toward a report lasts until the report is due, so the
// aircraft is at its reports when they are due rather than up to 10 s ahead
// of them (timed by the speeds alone it reached every report early and
// waited there), and it never moves faster than twice its fastest reported
// speed.
TEST_F(GroundPaths, ATaxiingAircraftIsAtItsReportsWhenTheyAreDue) {
  struct Case {
    const char* what;
    std::vector<GroundLine> lines;
    double fastestReportedKt;
  };
  const Case cases[] = {
      {"WJA1789 at Las Vegas",
       {
           {1551820151.68, 36.0847, -115.1373, 267, 0},  {1551820160.65, 36.0847, -115.1370, 89, 17},
           {1551820170.41, 36.0847, -115.1364, 90, 24},  {1551820180.16, 36.0847, -115.1363, 90, 26},
           {1551820189.93, 36.0847, -115.1353, 90, 31},  {1551820199.68, 36.0846, -115.1347, 104, 31},
           {1551820209.44, 36.0841, -115.1339, 137, 32}, {1551820219.73, 36.0837, -115.1334, 135, 32},
           {1551820228.50, 36.0830, -115.1329, 177, 33}, {1551820238.27, 36.0826, -115.1329, 180, 15},
           {1551820248.88, 36.0817, -115.1329, 180, 15}, {1551820257.64, 36.0811, -115.1329, 180, 15},
           {1551820267.40, 36.0804, -115.1329, 180, 33}, {1551820277.17, 36.0801, -115.1329, 180, 29},
           {1551820286.94, 36.0796, -115.1329, 180, 28}, {1551820296.70, 36.0791, -115.1329, 180, 26},
           {1551820306.48, 36.0785, -115.1329, 168, 27}, {1551820316.26, 36.0783, -115.1322, 90, 32},
           {1551820326.04, 36.0783, -115.1317, 90, 34},  {1551820335.80, 36.0783, -115.1307, 90, 15},
           {1551820345.59, 36.0783, -115.1299, 90, 33},  {1551820355.37, 36.0783, -115.1290, 90, 27},
           {1551820365.16, 36.0783, -115.1286, 90, 17},  {1551820374.90, 36.0783, -115.1283, 90, 12},
           {1551820384.67, 36.0783, -115.1281, 90, 11},  {1551820394.43, 36.0783, -115.1280, 90, 13},
           {1551820404.19, 36.0783, -115.1275, 90, 18},  {1551820413.94, 36.0783, -115.1271, 90, 21},
           {1551820423.73, 36.0783, -115.1267, 90, 19},  {1551820433.52, 36.0783, -115.1264, 90, 2},
       },
       34},
      {"JAL061 at Los Angeles",
       {
           {1592423628, 33.9396, -118.4118, 159, 0},  {1592423641, 33.9394, -118.4117, 171, 12},
           {1592423653, 33.9392, -118.4117, 171, 12}, {1592423665, 33.9390, -118.4117, 171, 11},
           {1592423668, 33.9390, -118.4117, 174, 12}, {1592423686, 33.9387, -118.4116, 171, 12},
           {1592423695, 33.9385, -118.4116, 171, 13}, {1592423716, 33.9380, -118.4115, 171, 18},
           {1592423737, 33.9377, -118.4108, 98, 19},  {1592423748, 33.9377, -118.4103, 84, 21},
           {1592423763, 33.9378, -118.4095, 84, 24},
       },
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GroundRun run = lf_taxiAlong(traffic, c.lines);
    ASSERT_FALSE(run.removed);
    ASSERT_FALSE(run.movingErrorsM.empty());
    EXPECT_LT(lf_median(run.movingErrorsM), 10.0);
    EXPECT_LT(run.fastestKt, 2 * c.fastestReportedKt);
  }
}

}  // namespace
}  // namespace qhv
