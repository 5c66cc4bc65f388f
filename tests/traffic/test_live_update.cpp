// The live update's segment planning: how long a segment lasts by distance
// and speed within the timing window, what happens when a stream runs dry
// (holding, planned extensions in the air and at the stand, removal), the
// skipped standing position of an airborne stream, and the per-tick
// movement with its wrap at the poles and the date line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motion_fixture.h"
#include "foundation/parameter_catalogue.h"
#include "traffic/live_update.h"
#include "traffic/segment_timing.h"

namespace qhv {
namespace {

using test::motionAircraft;
using test::offsetPoint;
using test::report;

class LiveUpdate : public test::MotionTest {
 protected:
  void SetUp() override {
    test::MotionTest::SetUp();
    traffic.tickCount = 100000;
  }
  int32_t now() const { return traffic.tickCount.load(); }
  // Runs updateLiveAc for TICKS ticks, counting the tick.
  void run(LiveAircraft& a, int ticks) {
    for (int i = 0; i < ticks && a.simState == SimState::active; ++i) {
      updateLiveAc(traffic, a);
      traffic.tickCount += 1;
    }
  }
  LiveAircraft airborne(double legNm, double speedKt, int32_t dueIn) {
    LiveAircraft a = motionAircraft(SizeClass::Large);
    a.altitude = 5000;
    a.onGround = false;
    a.phase = FlightPhase::flying;
    a.positions.push_back(report(offsetPoint(0, 0), speedKt, now(), 5000));
    a.positions.push_back(report(offsetPoint(legNm * 1852, 0), speedKt, now() + dueIn, 5000));
    return a;
  }
};

TEST_F(LiveUpdate, SegmentLengthWithinTheTimingWindow) {
  struct Case {
    const char* name;
    double legNm, speedKt;
    int32_t reportedIn;
    bool extending;
    int32_t expectedIn;
  };
  const Case cases[] = {
      {"0.01 nm at 36 kt lasts 100 ticks", 0.01, 36, 100, false, 100},
      {"0.001 nm at 36 kt lasts 25 ticks, not 10", 0.001, 36, 25, false, 25},
      {"a 500-tick segment due in 2000 runs at a third of its speed, not to its due tick", 0.05, 36, 2000, false, 1500},
      {"a 2000-tick segment due in 100 runs at three times its speed, not to the window's end", 0.2, 36, 100, false, 666},
      {"planned positions are not held to the window", 0.2, 36, 100, true, 2000},
      {"a 1000-tick segment due in 1200 runs to its due tick", 0.1, 36, 1200, false, 1200},
      {"due in 1800 it runs to its due tick", 0.1, 36, 1800, false, 1800},
      {"due in 500 it runs to its due tick", 0.1, 36, 500, false, 500},
      {"due in 2500 it runs to its due tick", 0.1, 36, 2500, false, 2500},
      {"due in 3500 it runs at no less than a third of its speed", 0.1, 36, 3500, false, 3000},
      {"a 2000-tick segment 900 ticks overdue runs in 666, not 100", 0.2, 36, -900, false, 666},
      {"1 nm at 900 kt due at once flies at 2000 kt, no faster", 1.0, 900, 25, false, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a = airborne(c.legNm, c.speedKt, c.reportedIn);
    a.extensionsLeft = c.extending ? 3 : 0;
    nextPosAir(traffic, a);
    EXPECT_EQ(a.positions[1].dueTick - now(), c.expectedIn);
  }
  // On the ground, in the take-off's climb-out and on the approach a segment
  // is stretched or shortened toward its due tick by a quarter of its length
  // at most.
  const struct {
    int32_t reportedIn, expectedIn;
  } quarter[] = {{1800, 1250}, {500, 750}, {1200, 1200}};
  for (const char* where : {"on the ground", "taking off", "landing"}) {
    for (const auto& c : quarter) {
      SCOPED_TRACE(testing::Message() << where << ", due in " << c.reportedIn);
      LiveAircraft a = airborne(0.1, 36, c.reportedIn);
      a.onGround = where == std::string("on the ground");
      if (where == std::string("taking off")) a.phase = FlightPhase::take_off;
      a.landing = where == std::string("landing");
      setNextDue(a, now(), 1000);
      EXPECT_EQ(a.positions[1].dueTick - now(), c.expectedIn);
    }
  }
  // The touchdown leg runs at the first position's speed, 100 kt when it
  // has none; two standing reports take their distance over their interval.
  LiveAircraft touchdown = airborne(100.0 / 3600, 0, 100);
  touchdown.landing = true;
  touchdown.positions[1].airborne = false;
  touchdown.positions[1].altitude = 0;
  nextPosAir(traffic, touchdown);
  EXPECT_EQ(touchdown.positions[1].dueTick - now(), 100);
}

TEST_F(LiveUpdate, SegmentStepsReachTheSecondPositionOnTime) {
  LiveAircraft a = airborne(0.05, 36, 500);
  a.positions.push_back(report(offsetPoint(200, 0), 36, now() + 1000, 5000));
  const LatLon target = gf_positionOf(a.positions[1]);
  updateLiveAc(traffic, a);  // the first position is due: the segment starts
  ASSERT_EQ(a.positions.size(), 2u);
  const int32_t due = a.positions.front().dueTick;
  traffic.tickCount += 1;
  while (now() < due) {
    updateLiveAc(traffic, a);
    traffic.tickCount += 1;
  }
  EXPECT_NEAR(a.latitude, target.lat, 1e-9);
  EXPECT_NEAR(a.longitude, target.lon, 1e-9);
  // Every tick queued one position update for the object.
  EXPECT_EQ(gf_simWorkQueues().backBuffer().size(), 500u);
}

// An aircraft that became active 700 ticks after its first position was due
// flies reports 1000 ticks and 0.1 nm apart at 36 kt: it is back on its
// timetable at its next report, and no segment is flown at more than three
// times the reported speed.
TEST_F(LiveUpdate, AnAircraftBehindItsTimetableMakesItUpInAFewSegments) {
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.altitude = 5000;
  a.onGround = false;
  a.phase = FlightPhase::flying;
  const int32_t start = now() - 700;
  for (int i = 0; i < 6; ++i) a.positions.push_back(report(offsetPoint(i * 0.1 * 1852, 0), 36, start + i * 1000, 5000));
  std::vector<int32_t> lateBy;
  for (int i = 1; i < 5; ++i) {
    const int32_t reported = a.positions[1].dueTick;
    nextPosMain(traffic, a);
    const int32_t planned = a.positions.front().dueTick;
    EXPECT_GE(planned - now(), 333) << "segment " << i;
    lateBy.push_back(planned - reported);
    traffic.tickCount = planned;
  }
  EXPECT_EQ(lateBy, (std::vector<int32_t>{33, 0, 0, 0}));
}

TEST_F(LiveUpdate, ZeroLengthZeroSpeedSegmentsStayNumbers) {
  LiveAircraft a = airborne(0, 0, 0);
  a.positions[1].stationary = false;
  a.sizeClass = SizeClass::Rotorcraft;  // a rotorcraft keeps a standing second
  updateLiveAc(traffic, a);
  for (double v : {a.latitude, a.longitude, a.altitude, a.pitch, a.bank, a.heading, a.latStep, a.lonStep,
                   a.verticalStep, a.pitchRate, a.bankRate, a.headingRate})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_GE(a.positions.front().dueTick, now());
}

TEST_F(LiveUpdate, AirborneStreamSkipsAStandingPosition) {
  LiveAircraft a = airborne(0.05, 200, 100);
  a.positions[1] = a.positions[0];
  a.positions[1].dueTick = now() + 100;
  a.positions[1].stationary = true;
  a.positions.push_back(report(offsetPoint(300, 0), 200, now() + 400, 5000));
  nextPosMain(traffic, a);
  ASSERT_EQ(a.positions.size(), 1u);
  EXPECT_NEAR(a.positions.front().latitude, offsetPoint(300, 0).lat, 1e-12);
  EXPECT_GT(a.latStep, 0);
}

TEST_F(LiveUpdate, TaxiingAircraftHoldsUntilTheLimitThenGoes) {
  const int32_t savedMinutes = MAX_HOLDING_MINUTES.value;
  MAX_HOLDING_MINUTES.value = 1;
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  a.positions.push_back(report(offsetPoint(0, 0), 0, now()));
  a.positions.front().stationary = true;
  int holds = 0;
  int32_t lastDue = now();
  for (int i = 0; i < 20000 && a.simState == SimState::active; ++i) {
    updateLiveAc(traffic, a);
    if (!a.positions.empty() && a.positions.back().dueTick != lastDue) {
      EXPECT_EQ(a.positions.back().dueTick - lastDue, 300);
      EXPECT_TRUE(a.positions.back().stationary);
      lastDue = a.positions.back().dueTick;
      ++holds;
    }
    traffic.tickCount += 1;
  }
  MAX_HOLDING_MINUTES.value = savedMinutes;
  EXPECT_EQ(a.simState, SimState::removingfromsim);
  // More than one whole minute: holding starts at once and is refused once
  // two minutes have begun.
  EXPECT_EQ(holds, 40);
}

// A departure whose last report is its take-off roll at 48 kt and whose
// first airborne report comes later than the buffer: it does not stand on
// the runway (a standing hold would make the climb's 148 kt a speed jump)
// but rolls on in take-off mode on planned positions, faster each step.
TEST_F(LiveUpdate, ReportsThatStopOnTheTakeOffRollRollOnInTakeOffMode) {
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  a.heading = M_PI / 2;
  a.positions.push_back(report(offsetPoint(0, 0), 48, now()));
  nextPosMain(traffic, a);
  EXPECT_TRUE(a.takeOffMode);
  EXPECT_FALSE(a.holding);
  EXPECT_EQ(a.extensionsLeft, 10);
  ASSERT_FALSE(a.positions.empty());
  EXPECT_FALSE(a.positions.front().stationary);
  EXPECT_DOUBLE_EQ(a.positions.front().groundSpeed, 80);
  // A slow taxi still holds in place.
  LiveAircraft b = motionAircraft(SizeClass::Large);
  b.onGround = true;
  b.phase = FlightPhase::taxi;
  b.positions.push_back(report(offsetPoint(0, 0), 20, now()));
  nextPosMain(traffic, b);
  EXPECT_FALSE(b.takeOffMode);
  EXPECT_TRUE(b.holding);
}

TEST_F(LiveUpdate, AirborneOnlyEndsHoldingAfterItsFirstStep) {
  const bool saved = AIRBORNE_ONLY.value;
  AIRBORNE_ONLY.value = true;
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.onGround = true;
  a.phase = FlightPhase::taxi;
  a.positions.push_back(report(offsetPoint(0, 0), 0, now()));
  const int32_t start = now();
  run(a, 1000);
  AIRBORNE_ONLY.value = saved;
  EXPECT_EQ(a.simState, SimState::removingfromsim);
  EXPECT_EQ(now() - start, 301);
}

TEST_F(LiveUpdate, AirborneAircraftCoastsThroughEightPlannedPositions) {
  // Inside the range (the user position is not known yet) an airborne
  // aircraft whose reports stop coasts through 8 planned positions, 8 s
  // apart, each at 95 % of the previous speed, along its heading.
  LiveAircraft a = airborne(0.5, 200, 0);
  a.positions.pop_back();
  a.heading = M_PI / 2;
  std::vector<double> speeds;
  std::vector<int32_t> dues;
  int32_t lastDue = a.positions.front().dueTick;
  for (int i = 0; i < 8000 && a.simState == SimState::active; ++i) {
    updateLiveAc(traffic, a);
    if (!a.positions.empty() && a.positions.front().dueTick != lastDue) {
      speeds.push_back(a.positions.front().groundSpeed);
      dues.push_back(a.positions.front().dueTick - lastDue);
      lastDue = a.positions.front().dueTick;
    }
    traffic.tickCount += 1;
  }
  EXPECT_EQ(a.simState, SimState::removingfromsim);
  ASSERT_EQ(speeds.size(), 8u);
  // Each planned position lies 8 s ahead at its own speed; the segment to it
  // runs at the mean of the two speeds, 800 x 2 x 0.95 / 1.95 ticks.
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    EXPECT_NEAR(speeds[i], 200 * std::pow(0.95, i + 1), 1e-9);
    EXPECT_EQ(dues[i], 779);
  }
  EXPECT_GT(a.longitude, test::ORIGIN_LON);  // eastwards, its heading
}

TEST_F(LiveUpdate, ParkedAircraftKeepsItsPlaceForAWeekButFreesItsStand) {
  gf_parkAirport().parkStands.emplace_back("B7", std::vector<StandOption>{}, test::ORIGIN_LAT, test::ORIGIN_LON, 0.0, 20.0, false, false,
                          false);
  gf_parkAirport().parkStands.back().number = 1;
  gf_parkAirport().parkStands.back().occupied = true;
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.onGround = true;
  a.phase = FlightPhase::parked;
  a.standNumber = 1;
  a.reportedAtStand = true;
  a.positions.push_back(report(offsetPoint(0, 0), 0, now()));
  a.positions.front().stationary = true;
  updateLiveAc(traffic, a);
  ASSERT_EQ(a.positions.size(), 1u);
  EXPECT_EQ(a.positions.front().dueTick, now() + 60480000);
  EXPECT_EQ(a.simState, SimState::active);
  EXPECT_FALSE(a.reportedAtStand);
  EXPECT_FALSE(gf_parkAirport().parkStands.front().occupied);

  // After some 241 days of running a week of ticks no longer fits the tick
  // count: the planned position is due at its last tick instead.
  traffic.tickCount = std::numeric_limits<int32_t>::max() - 1000000;
  a.extensionsLeft = 0;
  a.positions.clear();
  a.positions.push_back(report(offsetPoint(0, 0), 0, now()));
  a.positions.front().stationary = true;
  updateLiveAc(traffic, a);
  ASSERT_EQ(a.positions.size(), 1u);
  EXPECT_EQ(a.positions.front().dueTick, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(a.simState, SimState::active);
  gf_parkAirport().parkStands.clear();
}

TEST_F(LiveUpdate, MovementWrapsAtThePoleAndTheDateLine) {
  LiveAircraft a = motionAircraft(SizeClass::Large);
  a.phase = FlightPhase::flying;
  a.latitude = 89.99995;
  a.longitude = 179.99995;
  a.latStep = 0.0001;
  a.lonStep = 0.0001;
  a.positions.push_back(report(offsetPoint(0, 0), 200, now() + 100, 5000));
  tickMove(traffic, a);
  EXPECT_NEAR(a.latitude, 89.99995, 1e-9);
  EXPECT_NEAR(a.longitude, 0.00005, 1e-9);  // turned over the pole, then wrapped
}

}  // namespace
}  // namespace qhv
