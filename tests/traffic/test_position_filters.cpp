// The stream filters: the stream's size limit, the holding limit, the
// standing copies, and the rules by flight phase: pushback side and
// departure from the pushback point, reports near a stand, reports behind a
// landing aircraft, real reports ending planned positions, the go-around and
// the take-off signs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "foundation/geometry.h"
#include "traffic/motion_common.h"
#include "traffic/position_filters.h"
#include "traffic/traffic_engine.h"
#include "engine_fixture.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"

namespace qhv {
namespace {

using test::EngineTest;

// Feeds hand-built position reports to the stream filters and checks what becomes of the
// aircraft's stream, phase, margins and stand. lf_at and lf_standing build reports at metre
// offsets from one origin, the fixture places an active aircraft there, and offer passes one
// report through decodeExisting; two tests call appendPosition and turnaroundTime directly.
// Results are read from the aircraft, from the engine's removal queue and from the list of stands.
// Where a test offers several reports their order matters, since each one acts on the stream the
// one before it left.
SizeClass lf_classOf(const std::string& type) {
  if (type == "B744") return SizeClass::Heavy;
  if (type == "EC35") return SizeClass::Rotorcraft;
  return SizeClass::Large;
}

constexpr uint32_t HEXID = 0x4CA123;
constexpr double ORIGIN_LAT = 50.0;
constexpr double ORIGIN_LON = 8.5;
// One minute of latitude taken as one nautical mile: 1852 * 60 = 111120 m per degree.
constexpr double M_PER_DEG_LAT = 1852.0 * 60.0;

// A position northM and eastM metres from the origin.
PositionReport lf_at(double northM, double eastM = 0, double groundSpeed = 10, bool airborne = false,
                     int32_t dueTick = 0) {
  PositionReport p;
  p.latitude = ORIGIN_LAT + northM / M_PER_DEG_LAT;
  // A degree of longitude shrinks with the cosine of the latitude: at 50 degrees it is about 71427
  // m, so without this factor eastM would come out too short and the bearings in the tests would
  // be wrong.
  p.longitude = ORIGIN_LON + eastM / (M_PER_DEG_LAT * std::cos(ORIGIN_LAT * DEG_TO_RAD));
  p.groundSpeed = groundSpeed;
  p.airborne = airborne;
  p.altitude = airborne ? 3000 : 0;
  p.dueTick = dueTick;
  return p;
}

// Lies at the origin. A test whose aircraft stopped elsewhere must overwrite the latitude
// afterwards, or the copy would count as a move back to the origin.
PositionReport lf_standing(int32_t dueTick) {
  PositionReport p = lf_at(0, 0, 0, false, dueTick);
  p.stationary = true;
  return p;
}

class PositionFilters : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Far enough from zero for due ticks such as 9000 to lie in the past. A front position stamped
    // anew by a filter then shows as 10001, which no report offered here carries.
    engine.tickCount = 10000;
    // Stands 1..8, all taken.
    for (int i = 1; i <= 8; ++i) {
      // Appended to whatever EngineTest::SetUp left in the list. The turnaround test reads
      // parkStands[7] as stand 8, so it needs number = index + 1, which holds only if the list was
      // empty.
      gf_parkAirport().parkStands.emplace_back(fmt::format("S{}", i), std::vector<StandOption>{}, ORIGIN_LAT, ORIGIN_LON, 0.0, 20.0,
                              false, false, false);
      gf_parkAirport().parkStands.back().number = i;
      gf_parkAirport().parkStands.back().occupied = true;
    }
  }
  // The two parameters live outside the fixture, so a value set by one test would otherwise reach
  // the next one run in the same process.
  void TearDown() override {
    STRAIGHT_PBS_ONLY.value = savedStraight;
    HOLDING_THRESHOLD_METERS.value = savedHolding;
    EngineTest::TearDown();
  }
  // An active aircraft at the origin, heading north, with first queued.
  LiveAircraft aircraft(FlightPhase phase, PositionReport first, std::string type = "A320") {
    AircraftIdentity identity;
    identity.airline = "DLH";
    // Copied, not moved: lf_classOf still reads type when the aircraft is built below.
    identity.type = type;
    identity.callsign = "DLH4AB";
    LiveAircraft a(AircraftData(std::move(identity), lf_classOf(type), 0.01), first, 0);
    a.hexid = HEXID;
    // The id that removed() shows once the aircraft is queued for removal.
    a.objectId = 21;
    a.simState = SimState::active;
    a.phase = phase;
    a.previousPhase = FlightPhase::taxi;
    // Follows the first position, so a test that starts with an airborne report but wants an
    // aircraft on the ground has to set onGround again.
    a.onGround = !first.airborne;
    a.latitude = ORIGIN_LAT;
    a.longitude = ORIGIN_LON;
    // In nautical miles, like the other distances kept in the aircraft. The pushback and drift
    // limits are multiples of it: half of it is 9.26 m, 2.75 times it 50.93 m.
    a.halfSpan = 0.01;  // 18.52 m
    return a;
  }
  // The stand shares the origin with the aircraft, so the metres given to lf_at are also the
  // distance from the stand. Its number, 7, is what freed() returns when the aircraft gives it up.
  LiveAircraft parkedAt(FlightPhase phase) {
    LiveAircraft a = aircraft(phase, lf_standing(9000));
    a.standLatitude = ORIGIN_LAT;
    a.standLongitude = ORIGIN_LON;
    a.standNumber = 7;
    return a;
  }
  // Takes the report by value: whatever the filters change in it is seen in the queue, not in the
  // caller's variable.
  void offer(LiveAircraft& a, PositionReport p) { decodeExisting(engine, a, p); }

  // The object ids queued for removal.
  std::vector<int32_t> removed() const { return {engine.removalQueue.begin(), engine.removalQueue.end()}; }
  // The stands no longer taken.
  std::vector<int32_t> freed() const {
    // Meaningful only because SetUp marks each stand as taken; a test with several cases has to
    // mark them again between cases.
    std::vector<int32_t> numbers;
    for (const auto& stand : gf_parkAirport().parkStands)
      if (!stand.occupied) numbers.push_back(stand.number);
    return numbers;
  }

  TrafficState engine;
  // Initialised when the fixture is constructed, before SetUp and the test body, so these hold the
  // values from before the test changed anything.
  bool savedStraight = STRAIGHT_PBS_ONLY.value;
  int32_t savedHolding = HOLDING_THRESHOLD_METERS.value;
};

TEST_F(PositionFilters, AStreamHoldsAtMost200PositionsAndAnotherRemovesTheAircraft) {
  LiveAircraft a = aircraft(FlightPhase::flying, lf_at(0, 0, 300, true, 1));
  // Pushed straight into the queue, past the filters. One position from the constructor and 198
  // from here make 199, one short of the limit.
  for (int i = 1; i < 199; ++i) a.positions.push_back(lf_at(i * 200.0, 0, 300, true, 1 + i));
  ASSERT_EQ(a.positions.size(), 199u);
  // The 200th position still fits. The next one is not queued, and the aircraft goes instead.
  offer(a, lf_at(199 * 200.0, 0, 300, true, 300));
  EXPECT_EQ(a.positions.size(), MAX_STREAM_POSITIONS);
  EXPECT_TRUE(removed().empty());
  offer(a, lf_at(200 * 200.0, 0, 300, true, 301));
  EXPECT_EQ(a.positions.size(), MAX_STREAM_POSITIONS);
  EXPECT_EQ(removed(), std::vector<int32_t>{21});
}

TEST_F(PositionFilters, AHoldingAircraftReportedBeyondTheThresholdIsRemoved) {
  // The two reports lie on either side of this limit, at 200 m and 260 m.
  HOLDING_THRESHOLD_METERS.value = 250;
  LiveAircraft a = aircraft(FlightPhase::taxi, lf_at(0, 0, 10));
  a.holding = true;
  a.holdStart = 9000;
  offer(a, lf_at(200, 0, 10, false, 100));
  EXPECT_TRUE(removed().empty());
  EXPECT_FALSE(a.holding) << "a report taken ends the holding";
  EXPECT_EQ(a.holdStart, 0);
  // Has to be set again, since the report just taken ended the holding.
  a.holding = true;
  // Only 60 m beyond the last queued position but 260 m from the aircraft, so the limit is not
  // measured from the end of the stream. The report that triggers the removal is not queued.
  offer(a, lf_at(260, 0, 10, false, 200));
  EXPECT_EQ(removed(), std::vector<int32_t>{21});
  EXPECT_FALSE(a.holding);
  EXPECT_EQ(a.positions.size(), 2u);
}

// Calls appendPosition directly because it answers in two ways: the return value says whether the
// report was queued, and the report itself is rewritten when it turns into a standing one.
TEST_F(PositionFilters, AppendPositionByCase) {
  struct Case {
    const char* what;
    double northM;
    double groundSpeed;
    bool airborne;
    double lastGroundSpeed;
    bool activeInTheAir;
    bool takeOffMode;
    const char* type;
    bool appended;
    // True where the report is near the last position but not on it, and is therefore pulled back
    // onto it. A report in exactly the same place is expected to be stationary too, without this
    // flag.
    bool becomesStandingCopy;
  };
  // The speeds come in pairs around a limit. When departing, a repeat of the same place is refused
  // once the last speed was 30 kt, and one 5 m away once it was 50 kt; at 29 and 49 kt both are
  // queued as standing. A far report with 0 kt is refused after 60 kt but taken after 40 kt.
  const std::vector<Case> cases{
      {"same place on the ground", 0, 3, false, 5, false, false, "A320", true, false},
      {"same place airborne", 0, 3, true, 5, false, false, "A320", false, false},
      {"same place while active in the air", 0, 3, false, 5, true, false, "A320", false, false},
      {"same place departing after 30 kt", 0, 10, false, 30, false, true, "A320", false, false},
      {"same place departing after 29 kt", 0, 10, false, 29, false, true, "A320", true, false},
      {"5 m away on the ground", 5, 3, false, 5, false, false, "A320", true, true},
      {"5 m away departing after 50 kt", 5, 10, false, 50, false, true, "A320", false, false},
      {"5 m away departing after 49 kt", 5, 10, false, 49, false, true, "A320", true, true},
      {"far, 0 kt airborne after 60 kt", 500, 0, true, 60, false, false, "A320", false, false},
      {"far, 0 kt airborne after 40 kt", 500, 0, true, 40, false, false, "A320", true, false},
      {"far, 0 kt departing after 60 kt", 500, 0, false, 60, false, true, "A320", false, false},
      {"far and moving", 500, 20, false, 20, false, false, "A320", true, false},
      {"rotorcraft hovering in the same place airborne", 0, 3, true, 5, true, false, "EC35", true, false},
      {"rotorcraft repeated in the same place at 138 kt", 0, 138, true, 138, false, false, "EC35", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PositionReport last = lf_at(0, 0, c.lastGroundSpeed, false, 4321);
    LiveAircraft a = aircraft(FlightPhase::birth, last, c.type);
    // Overrides the active state set by aircraft(): the cases not active in the air run as
    // buffered aircraft on the ground.
    a.simState = c.activeInTheAir ? SimState::active : SimState::buffer;
    a.onGround = !c.activeInTheAir;
    a.takeOffMode = c.takeOffMode;
    PositionReport p = lf_at(c.northM, 0, c.groundSpeed, c.airborne, 5000);
    EXPECT_EQ(appendPosition(a, p), c.appended);
    if (!c.appended) continue;
    EXPECT_EQ(p.stationary, c.northM == 0 || c.becomesStandingCopy);
    // The hovering rotorcraft is exempt from the zero speed. std::string is needed here, as
    // comparing two const char pointers would compare addresses, not text.
    if (p.stationary && c.type != std::string("EC35")) { EXPECT_EQ(p.groundSpeed, 0); }
    if (c.becomesStandingCopy) {
      EXPECT_EQ(p.latitude, last.latitude);
      // The copy takes the place and the due tick of the last position, so 5 m away after 49 kt
      // gives 4321 and not the 5000 of the report.
      EXPECT_EQ(p.dueTick, last.dueTick);
    }
  }
}

TEST_F(PositionFilters, AReportNextToAStandingAircraftBecomesAStandingCopy) {
  LiveAircraft a = aircraft(FlightPhase::taxi, lf_standing(9000));
  a.positions.push_back(lf_at(100, 0, 10, false, 9500));
  a.positions.push_back(lf_standing(9600));
  // Moves the standing position from the origin to the place 100 m north where the aircraft
  // stopped, exactly, so that it is a true copy of the position before it.
  a.positions.back().latitude = a.positions[1].latitude;
  offer(a, lf_at(105, 0, 8, false, 9700));
  ASSERT_EQ(a.positions.size(), 4u);
  const PositionReport& copy = a.positions.back();
  EXPECT_TRUE(copy.stationary);
  EXPECT_EQ(copy.groundSpeed, 0);
  EXPECT_EQ(copy.latitude, a.positions[1].latitude) << "the aircraft does not move";
  // One tick after the last queued position (9600 + 1), not the 9700 of the report, so the copy
  // still sorts behind the one it repeats.
  EXPECT_EQ(copy.dueTick, 9601);
}

TEST_F(PositionFilters, StandingCopiesShrinkWhileStandingAndGoWhenTheAircraftMovesOn) {
  LiveAircraft standing = aircraft(FlightPhase::taxi, lf_standing(9000));
  standing.positions.push_back(lf_standing(9300));
  standing.positions.push_back(lf_standing(9600));
  // Three standing positions and a fourth report in the same place leave two: the front, due at
  // the next tick, and the newest.
  offer(standing, lf_at(0, 0, 3, false, 9900));
  ASSERT_EQ(standing.positions.size(), 2u);
  EXPECT_EQ(standing.positions[0].dueTick, engine.tickCount + 1);
  EXPECT_EQ(standing.positions[1].dueTick, 9900);

  struct Case {
    const char* what;
    // When the aircraft reached the place where it stopped. The standing copies start at 8100, so
    // 8000 means it has only just stopped and 1000 that it has stood for over 7000 ticks.
    int32_t movingDue;
    double nextNorthM;
    // Five positions are queued and the report makes six. Four left means two entries were
    // dropped; six means nothing was, which takes both a long stand and a distant report.
    std::size_t left;
  };
  // Queued: a moving position, the one where it stopped, three standing
  // copies of it; the new report comes on top.
  const std::vector<Case> cases{{"soon after it stopped", 8000, 300, 4},
                                {"close to where it stopped", 1000, 20, 4},
                                {"long after and far away", 1000, 300, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LiveAircraft a = aircraft(FlightPhase::taxi, lf_at(-300, 0, 10, false, 500));
    a.positions.push_back(lf_at(0, 0, 10, false, c.movingDue));
    for (int32_t due : {8100, 8200, 8300}) {
      a.positions.push_back(lf_standing(due));
      a.positions.back().latitude = a.positions[1].latitude;
    }
    offer(a, lf_at(c.nextNorthM, 0, 10, false, 9000));
    EXPECT_EQ(a.positions.size(), c.left);
    EXPECT_FALSE(a.positions.back().stationary);
  }
}

TEST_F(PositionFilters, APushedBackAircraftDepartsWhenItMovesAwayFarEnough) {
  struct Case {
    // Distance from the stand, which is also where the aircraft is.
    double reportM;
    double lastPushM;
    bool departed;
  };
  // Half span 18.52 m: 2.75 half spans are 50.93 m, 6 are 111.12 m.
  const std::vector<Case> cases{{52, 40, true}, {52, 60, false}, {50, 0, false}, {112, 200, true}, {110, 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} m after {} m", c.reportM, c.lastPushM));
    LiveAircraft a = aircraft(FlightPhase::pushed_back, lf_standing(9000));
    // Metres to nautical miles, the unit of the field; the check further down converts back.
    a.lastPushDistance = c.lastPushM / 1852.0;
    a.standNumber = 4;
    a.standLatitude = ORIGIN_LAT;
    a.pushbackSteps = 3;
    a.pushSideKnown = true;
    a.extensionsLeft = 2;
    offer(a, lf_at(c.reportM, 0, 5, false, 9500));
    if (c.departed) {
      EXPECT_EQ(a.phase, FlightPhase::taxi);
      EXPECT_EQ(a.previousPhase, FlightPhase::pushed_back);
      // Departure wipes everything tied to the stand and the pushback, so that nothing of it can
      // steer the taxiing aircraft.
      EXPECT_EQ(a.standNumber, 0);
      EXPECT_EQ(a.standLatitude, 0);
      EXPECT_EQ(a.pushbackSteps, 0);
      EXPECT_FALSE(a.pushSideKnown);
      EXPECT_EQ(a.extensionsLeft, 0);
      // The front position is stamped for the next tick, so the leg to the new report starts now
      // and not at the 9000 at which the aircraft came to stand.
      EXPECT_EQ(a.positions.front().dueTick, engine.tickCount + 1);
      EXPECT_EQ(a.positions.size(), 2u);
      EXPECT_FALSE(a.holding);
    } else {
      EXPECT_EQ(a.phase, FlightPhase::pushed_back);
      EXPECT_TRUE(a.holding);
      EXPECT_EQ(a.holdStart, engine.tickCount);
      // Without a departure the report is not queued, but its distance is kept as the measure for
      // the next one. The aircraft holds from the current tick.
      EXPECT_NEAR(a.lastPushDistance * 1852.0, c.reportM, 0.01);
      EXPECT_EQ(a.positions.size(), 1u);
    }
  }
}

TEST_F(PositionFilters, TheSecondPushbackStepDecidesTheSideOfTheTail) {
  struct Case {
    const char* what;
    int32_t steps;
    bool straightOnly;
    bool headingValid;
    // Radians, while the track in the next field is in degrees. The track counts only when the
    // heading is not valid.
    double headingRad;
    double trackDeg;
    // Empty where the side must stay undecided; true stands for a turn to the right of the
    // aircraft's own heading.
    std::optional<bool> otherSide;
  };
  const std::vector<Case> cases{
      {"reported heading to the right", 2, false, true, 1.2, 0, true},
      {"reported heading to the left", 2, false, true, 0.8, 0, false},
      {"track to the right", 2, false, false, 0, 80, true},
      {"track to the left", 2, false, false, 0, 40, false},
      {"heading across north", 2, false, true, 6.2, 0, false},
      {"nothing reported", 2, false, false, 0, 0, std::nullopt},
      {"another step", 1, false, true, 1.2, 0, std::nullopt},
      {"straight pushbacks only", 2, true, true, 1.2, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    STRAIGHT_PBS_ONLY.value = c.straightOnly;
    LiveAircraft a = aircraft(FlightPhase::pushing_back, lf_standing(9000));
    // About 57.3 degrees, so a track of 80 lies to the right and one of 40 to the left. The
    // heading 6.2 is 5.2 rad more, which wraps to about -1.08 and is a turn to the left; comparing
    // the bare numbers would give the right.
    a.heading = 1.0;
    a.pushbackSteps = c.steps;
    PositionReport p = lf_at(-20, 0, 3, false, 9500);
    p.headingValid = c.headingValid;
    p.heading = c.headingRad;
    p.track = c.trackDeg;
    offer(a, p);
    EXPECT_EQ(a.positions.size(), 1u) << "a pushback takes no reports";
    EXPECT_EQ(a.pushSideKnown, c.otherSide.has_value());
    if (c.otherSide) { EXPECT_EQ(a.useAlternatePushPoint, *c.otherSide); }
  }
}

TEST_F(PositionFilters, ReportsNearTheStandByPhase) {
  struct Case {
    const char* what;
    FlightPhase phase;
    // Separates an aircraft that has just parked (it came from parking) from one parked for
    // longer.
    FlightPhase previous;
    double reportM;
    bool appended;
    FlightPhase phaseAfter;
    bool removed;
    bool leaving;
  };
  // A parked aircraft leaves at 100 m and is removed at 250 m, while one that has just parked is
  // given more room: it stays at 100 m and leaves at 180 m. One still parking goes back to taxi at
  // both distances and keeps its stand taken.
  const std::vector<Case> cases{
      {"parked, at its stand", FlightPhase::parked, FlightPhase::taxi, 10, false, FlightPhase::parked, false, false},
      {"parked, 100 m away", FlightPhase::parked, FlightPhase::taxi, 100, true, FlightPhase::parked, false, true},
      {"parked, 250 m away", FlightPhase::parked, FlightPhase::taxi, 250, false, FlightPhase::parked, true, false},
      {"just parked, 100 m away", FlightPhase::parked, FlightPhase::parking, 100, false, FlightPhase::parked, false,
       false},
      {"just parked, 180 m away", FlightPhase::parked, FlightPhase::parking, 180, true, FlightPhase::parked, false,
       true},
      {"parking, 100 m away", FlightPhase::parking, FlightPhase::taxi, 100, true, FlightPhase::taxi, false, false},
      {"parking, 300 m away", FlightPhase::parking, FlightPhase::taxi, 300, true, FlightPhase::taxi, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Queue and stands are shared by the cases; without this reset a removal or a freed stand from
    // one case would count in the next.
    engine.removalQueue.clear();
    for (auto& stand : gf_parkAirport().parkStands) stand.occupied = true;
    LiveAircraft a = parkedAt(c.phase);
    a.previousPhase = c.previous;
    offer(a, lf_at(c.reportM, 0, 5, false, 9500));
    // Set in each case, even for the report 300 m away.
    EXPECT_TRUE(a.reportedAtStand);
    EXPECT_EQ(a.positions.size(), c.appended ? 2u : 1u);
    EXPECT_EQ(a.phase, c.phaseAfter);
    EXPECT_EQ(removed().size(), c.removed ? 1u : 0u);
    EXPECT_EQ(a.leaveStand, c.leaving);
    // A removed aircraft frees its stand too.
    EXPECT_EQ(freed(), c.leaving || c.removed ? std::vector<int32_t>{7} : std::vector<int32_t>{});
    if (c.appended) { EXPECT_FALSE(a.positions.back().stationary); }
  }
}

TEST_F(PositionFilters, AParkedAircraftDriftingAwayFromItsStandLeavesIt) {
  LiveAircraft a = parkedAt(FlightPhase::parked);
  offer(a, lf_at(5, 0, 0, false, 9100));  // the first report at the stand
  // The first report fixes the distance that later ones are held against; it is 5 m and not zero,
  // since the real aircraft need not stand on the exact point.
  EXPECT_NEAR(a.firstStandDistance * 1852.0, 5, 0.01);
  offer(a, lf_at(7, 0, 0, false, 9200));  // less than 3 m farther: no drift
  EXPECT_EQ(a.driftCount, 0);
  // Only 2 m beyond the report before it, yet it counts: the 7 m report did not move the
  // reference, and from 5 m this is 4 m farther.
  offer(a, lf_at(9, 0, 1, false, 9300));
  offer(a, lf_at(12.5, 0, 1, false, 9400));
  EXPECT_EQ(a.driftCount, 2);
  EXPECT_FALSE(a.leaveStand);
  EXPECT_EQ(a.positions.size(), 1u);
  // Both conditions are met only now. At 12.5 m there were two drifts and 7.5 m from the first
  // distance; here there are three and 11 m, over the 9.26 m of half a half span.
  offer(a, lf_at(16, 0, 1, false, 9500));  // third drift, 11 m from the first: half a half span
  EXPECT_TRUE(a.leaveStand);
  EXPECT_EQ(a.positions.size(), 2u);
}

TEST_F(PositionFilters, LeavingTheStandRecordsItsUseAndTellsATowFromATurnaround) {
  gf_run().weekNow = WeekTime{3, 21};
  struct Case {
    const char* type;
    // How long the aircraft has stood, turned below into the due tick of its front position:
    // 360000 ticks give 40000 at tick 400000.
    int32_t parkedTicks;
    bool towed;
  };
  // A short stay is taken for a tow, a long one for a turnaround. For the Heavy 360000 ticks is
  // the last value that still counts as a tow; the A320 is already past its limit at 200000.
  const std::vector<Case> cases{{"B744", 360000, true}, {"B744", 360001, false}, {"A320", 100000, true},
                                {"A320", 200000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} after {} ticks", c.type, c.parkedTicks));
    // Raised from 10000 so that the start of the longest stay, 400000 - 360001 = 39999, stays
    // positive.
    engine.tickCount = 400000;
    LiveAircraft a = aircraft(FlightPhase::parked, lf_standing(400000 - c.parkedTicks), c.type);
    a.standNumber = 7;
    a.landedHere = true;
    a.extensionsLeft = 1;
    a.takeOffMode = false;
    turnaroundTime(engine, a);
    EXPECT_EQ(a.towed, c.towed);
    EXPECT_FALSE(a.landedHere);
    EXPECT_EQ(a.extensionsLeft, 0);
    EXPECT_EQ(a.positions.front().dueTick, 400001);
    EXPECT_EQ(a.earlyMargin, 3000);
    EXPECT_EQ(a.lateMargin, 3000);
  }

  LiveAircraft cargoOnPassengerStand = aircraft(FlightPhase::parked, lf_standing(0));
  cargoOnPassengerStand.cargo = true;
  // Not stand 7, which the cases above used, so an earlier call cannot be the reason why this one
  // is free.
  cargoOnPassengerStand.standNumber = 8;
  turnaroundTime(engine, cargoOnPassengerStand);
  EXPECT_FALSE(gf_parkAirport().parkStands[7].occupied) << "its stand is free";
}

TEST_F(PositionFilters, ALandingAircraftIgnoresReportsBehindIt) {
  LiveAircraft a = aircraft(FlightPhase::flying, lf_at(0, 0, 140, true, 9000));
  a.landing = true;
  a.heading = 0;
  // Straight behind an aircraft heading north, 180 degrees off: refused, and the stream keeps its
  // single position.
  offer(a, lf_at(-500, 0, 140, true, 9500));
  EXPECT_EQ(a.positions.size(), 1u);
  offer(a, lf_at(-300, 300, 140, true, 9500));
  EXPECT_EQ(a.positions.size(), 1u) << "135 degrees off the heading";
  offer(a, lf_at(500, 0, 140, true, 9500));
  ASSERT_EQ(a.positions.size(), 2u);
  // With two queued, a report behind the last one replaces it.
  offer(a, lf_at(300, 0, 150, true, 9600));
  ASSERT_EQ(a.positions.size(), 2u);
  EXPECT_NEAR(a.positions.back().latitude, lf_at(300).latitude, 1e-12);
  // The report said 150 kt; a landing aircraft is not to speed up along its stream, so it is held
  // to the 140 kt of the position before.
  EXPECT_EQ(a.positions.back().groundSpeed, 140) << "not faster than the position before it";
  EXPECT_EQ(a.positions.back().dueTick, 9600);
}

// A helicopter near Los Angeles, 275 ft above the field, descending at times,
// turns about over a few hundred metres; each report lies where the last
// leg's heading points away from. A helicopter may fly any way, so a report
// behind it is no stale one: it joins the stream while landing, where
// refused reports would leave it coasting down to the ground on planned
// positions, to be removed there while its reports went on in the air.
TEST_F(PositionFilters, ALandingHelicopterTakesReportsBehindIt) {
  const auto reported = [](double latitude, double longitude, double altitudeFt, double groundSpeedKt,
                           int32_t dueTick) {
    PositionReport p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.altitude = altitudeFt;
    p.airborne = true;
    p.groundSpeed = groundSpeedKt;
    p.dueTick = dueTick;
    return p;
  };
  struct Case {
    const char* what;
    std::string type;
    bool rollout;
    std::size_t queued;
  };
  const Case cases[] = {
      {"a helicopter landing", "EC35", false, 2},
      {"an aeroplane landing", "A320", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // AITFC,10612001,33.9699,-118.2877,400,384,1,109,54,N223LA,AS50,N223LA,,,1592423664
    LiveAircraft a = aircraft(FlightPhase::flying, reported(33.9699, -118.2877, 400, 54, 9000), c.type);
    a.latitude = 33.9699;
    a.longitude = -118.2877;
    // The next report lies about 144 m north and 147 m east, on a bearing of about 46 degrees,
    // which is where the 148 degrees off this heading come from.
    a.heading = 194 * DEG_TO_RAD;  // the bearing of the leg that brought it here
    a.landing = !c.rollout;
    a.rollout = c.rollout;
    a.onGround = c.rollout;
    if (c.rollout) a.phase = FlightPhase::taxi;
    // Planned positions are pending in both cases. The aeroplane still refuses the report behind
    // it, so while landing that rule goes before the one that lets a real report end the planning.
    a.extensionsLeft = 3;
    // AITFC,10612001,33.9712,-118.2861,400,-192,1,48,61,N223LA,AS50,N223LA,,,1592423671: 148 degrees off
    offer(a, reported(33.9712, -118.2861, 400, 61, 9700));
    EXPECT_EQ(a.positions.size(), c.queued);
    if (c.queued == 2) {
      EXPECT_EQ(a.extensionsLeft, 0) << "the report ends the planned descent";
    }
  }
}

TEST_F(PositionFilters, DuringTheRolloutAReportFarBehindMovesTheFirstPositionHere) {
  // The queued position is 50 m ahead of the aircraft and the report 250 m behind it. Left alone,
  // the aircraft would first roll on to 100 m and then turn back.
  LiveAircraft a = aircraft(FlightPhase::taxi, lf_at(100, 0, 60, false, 9000));
  a.rollout = true;
  a.heading = 0;
  a.latitude = lf_at(50).latitude;
  offer(a, lf_at(-200, 0, 30, false, 9500));
  ASSERT_EQ(a.positions.size(), 2u);
  // The front now lies where the aircraft is, so the leg runs straight from 50 m to the report at
  // -200 m.
  EXPECT_NEAR(a.positions.front().latitude, lf_at(50).latitude, 1e-12);
  EXPECT_EQ(a.positions.front().dueTick, engine.tickCount + 1);
}

// A Heavy rolls out at Los Angeles at 33 kt on its last report, then coasts
// on planned positions along the runway while its reports pause; the next
// one, 50 s later, has it turned round onto a taxiway behind. That report is
// no stale one: it ends the planning and the aircraft goes there from where
// it is, rather than coasting on to the end of its planned positions and
// being removed there while its reports go on.
TEST_F(PositionFilters, DuringTheRolloutARealReportBehindEndsThePlanning) {
  // AITFC,9015604,33.9349,-118.4069,0,0,1,261,33,EVA620,B77L,B-16785,TPE,LAX,1592423753
  const double headingRad = 261 * DEG_TO_RAD;
  // 300 m, converted to feet, along the runway heading. This puts the planned position about 150 m
  // ahead of the aircraft, while the report below lies some 360 m behind it.
  const LatLon planned = gf_destinationPoint({33.9349, -118.4069}, headingRad, 300 * FEET_PER_METER);
  PositionReport first;
  first.latitude = planned.lat;
  first.longitude = planned.lon;
  first.groundSpeed = 20;
  first.dueTick = 9000;
  LiveAircraft a = aircraft(FlightPhase::taxi, first, "B744");
  a.rollout = true;
  a.heading = headingRad;
  a.latitude = 33.9347;
  a.longitude = -118.4085;
  // Anything above zero marks the aircraft as running on planned positions, which is what sets
  // this test apart from the rollout test before it.
  a.extensionsLeft = 3;
  // AITFC,9015604,33.9339,-118.4047,0,0,1,84,16,EVA620,B77L,B-16785,TPE,LAX,1592423803
  PositionReport turned;
  turned.latitude = 33.9339;
  turned.longitude = -118.4047;
  turned.groundSpeed = 16;
  turned.dueTick = 9800;
  offer(a, turned);
  ASSERT_EQ(a.positions.size(), 2u) << "the report joins the stream";
  EXPECT_EQ(a.extensionsLeft, 0);
  EXPECT_NEAR(a.positions.front().latitude, 33.9347, 1e-12) << "from where the aircraft is";
  EXPECT_EQ(a.positions.front().dueTick, engine.tickCount + 1);
  EXPECT_NEAR(a.positions.back().latitude, 33.9339, 1e-12);
}

// Planned positions run along the heading the aircraft had; the real
// aircraft may have turned away, or slowed, so that its next report lies off
// to the side or behind them. Whatever the bearing, the report ends the
// planning and joins the stream (refused, it would leave the aircraft
// coasting the wrong way until it is removed).
TEST_F(PositionFilters, WhileCoastingARealReportEndsThePlanningWhereverItLies) {
  struct Case {
    const char* what;
    double northM, eastM;
  };
  const Case cases[] = {
      {"ahead", 1000, 100},
      {"120 degrees off the heading", -500, 866},
      {"behind", -1500, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In flight and not set to landing, so unlike the landing aeroplane above it takes a report
    // from behind.
    LiveAircraft a = aircraft(FlightPhase::flying, lf_at(0, 0, 300, true, 9000));
    a.heading = 0;
    a.extensionsLeft = 5;
    const PositionReport real = lf_at(c.northM, c.eastM, 300, true, 9800);
    offer(a, real);
    ASSERT_EQ(a.positions.size(), 2u);
    EXPECT_NEAR(a.positions.back().latitude, real.latitude, 1e-12);
    EXPECT_EQ(a.extensionsLeft, 0);
    // Stamped for the next tick, so the leg to the real report starts at once, whatever due tick
    // the last planned position had.
    EXPECT_EQ(a.positions.front().dueTick, engine.tickCount + 1);
    EXPECT_EQ(a.earlyMargin, 3000);
    EXPECT_EQ(a.lateMargin, 3000);
  }
}

TEST_F(PositionFilters, GoAroundAndTakeOffSignsOfAnAircraftOnTheGround) {
  LiveAircraft rollout = aircraft(FlightPhase::taxi, lf_at(0, 0, 120, true, 9000));
  // The airborne first position made aircraft() put it in the air; it has to be on the ground for
  // the lift-off to count as a go-around.
  rollout.onGround = true;
  rollout.rollout = true;
  rollout.throttleLevel = 0;
  rollout.flapsLevel = 3;
  rollout.heading = 0;
  offer(rollout, lf_at(800, 0, 130, true, 9500));
  EXPECT_TRUE(rollout.takeOffMode);
  EXPECT_EQ(rollout.phase, FlightPhase::taxi);
  EXPECT_EQ(rollout.throttleLevel, 3);
  EXPECT_EQ(rollout.flapsLevel, 1);
  EXPECT_EQ(rollout.lateMargin, 5000);
  EXPECT_EQ(rollout.earlyMargin, 3000);
  const auto events = clientEvents();
  // The events are compared by index, so their order is part of what is tested. Five of the ten
  // are checked one by one; the count covers the others.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0], (ClientEvent{21, SimClientEvent::THROTTLE_SET, 11468}));
  EXPECT_EQ(events[1], (ClientEvent{21, SimClientEvent::SPOILERS_SET, 16383}));
  EXPECT_EQ(events[2], (ClientEvent{21, SimClientEvent::FLAPS_SET, 3072}));
  EXPECT_EQ(events[3], (ClientEvent{21, SimClientEvent::NAV_LIGHTS_SET, 1}));
  EXPECT_EQ(events[9], (ClientEvent{21, SimClientEvent::CABIN_LIGHTS_SET, 0}));

  // During the rollout a landing slows through take-off speeds (an A320 at
  // Las Vegas: 120 kt, then 88 kt on the runway); there only the lift-off
  // shows a touch-and-go.
  struct Case {
    double lastKt, newKt;
    bool airborne;
    bool rollout;
    bool takeOff;
  };
  // Outside the rollout the speed before the report decides: 45 kt followed by 43 is a take-off,
  // 42 followed by 60 is not. An airborne report is a take-off at any of the speeds here, in the
  // rollout too.
  for (const auto& c : std::vector<Case>{{45, 43, false, false, true},
                                         {42, 60, false, false, false},
                                         {20, 20, true, false, true},
                                         {120, 88, false, true, false},
                                         {80, 90, true, true, true}}) {
    SCOPED_TRACE(fmt::format("{} kt then {} kt{}", c.lastKt, c.newKt, c.rollout ? " in the rollout" : ""));
    LiveAircraft taxi = aircraft(FlightPhase::taxi, lf_at(0, 0, c.lastKt, false, 9000));
    taxi.rollout = c.rollout;
    offer(taxi, lf_at(300, 0, c.newKt, c.airborne, 9500));
    EXPECT_EQ(taxi.takeOffMode, c.takeOff);
  }
}

TEST_F(PositionFilters, ABufferedAircraftAtBirthQueuesItsReportsInDueOrder) {
  LiveAircraft a = aircraft(FlightPhase::birth, lf_at(0, 0, 300, true, 5000));
  a.simState = SimState::buffer;
  // Due before the position already queued. It is not dropped but moved to one tick after it, 5000
  // + 1, which keeps the stream in order.
  offer(a, lf_at(500, 0, 300, true, 4000));
  ASSERT_EQ(a.positions.size(), 2u);
  EXPECT_EQ(a.positions.back().dueTick, 5001);
  // Same place as the last one. On the ground this could become a standing copy; in the air it is
  // refused, though its due tick is in order.
  offer(a, lf_at(500, 0, 300, true, 6000));
  EXPECT_EQ(a.positions.size(), 2u) << "an airborne aircraft does not stand";
}

}  // namespace
}  // namespace qhv
