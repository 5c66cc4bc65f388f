// The static parking calculation and allocation with RANDOM off and a clock
// of the test's own: the wanted count, the candidates and log lines of a
// full calculation on a small airport, the week and soft passes, the
// allocation with its callsign forms, conflicts and creation requests, and
// the parked hours on the week circle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "static_parking_fixture.h"

namespace qhv::test {
namespace {

// Runs the static parking calculation and the allocation that follows it on stands built by each
// test. The calculation collects candidates from the stands' options in passes, first real uses of
// the day, then week or soft ones if these are enabled and more are wanted. The allocation uses up
// a candidate and, if the stand is free, adds a static aircraft and a matching creation request.
// Several tests push candidates by hand to exercise the allocation alone. Stands, traffic,
// settings and queue live in the fixture, so what one step leaves behind affects the next.
struct WantedCase {
  std::size_t stands;
  int32_t percentage;
  int32_t custom;
  int32_t maxParkSel;
  int32_t wanted;
};

TEST_F(StaticParkingTest, WantedCount) {
  // Three stands or fewer give 1 whatever the percentage, even at 0 stands. Above that the share
  // is rounded: 10 at 55 % is 5.5 and gives 6, 4 at 30 % is 1.2 and gives 1. A custom percentage
  // of -1 means that the general one applies, while 0 is a real choice. The maximum is applied
  // last, so 300 at 30 % is 90 but 75 under a maximum of 75, and a maximum of 0 beats the minimum
  // of 1.
  const WantedCase cases[] = {
      {0, 30, -1, 500, 1}, {1, 30, -1, 500, 1}, {3, 30, -1, 500, 1}, {4, 30, -1, 500, 1},  {10, 55, -1, 500, 6},
      {10, 55, -1, 5, 5},  {3, 50, 0, 500, 1},  {10, 50, 0, 500, 0}, {10, 50, -1, 0, 0},   {3, 50, -1, 0, 0},
      {300, 30, -1, 500, 90}, {300, 30, -1, 75, 75},
  };
  for (const WantedCase& c : cases) {
    settings.parkingPercentage = c.percentage;
    settings.customParkingPercentage = c.custom;
    settings.maxParkSel = c.maxParkSel;
    EXPECT_EQ(parking.wantedParkCount(c.stands, settings), c.wanted)
        << c.stands << " stands at " << c.percentage << " % (custom " << c.custom << ", max " << c.maxParkSel << ")";
    EXPECT_EQ(parking.maxParkLimit, c.wanted);
  }
}

// Ten stands at Tuesday 10:00, half of them wanted.
class FixtureAirportTest : public StaticParkingTest {
 protected:
  // Each use lists registration, callsign, coupled callsign, weekday, slots and, where given,
  // whether it is real. Apart from A1, A2, A4 and A8, each stand has one reason to be passed over
  // by the real pass.
  void SetUp() override {
    StaticParkingTest::SetUp();
    addStand("A1", {{"PH-AAA", "KLM1", "KLM2", 2, "20"}});                 // leaves after this half-hour
    addStand("A2", {{"PH-BBB", "KLM3", "KLM4", 2, "18,19,20,21"}});        // stays
    Stand& a3 = addStand("A3", {{"PH-CCC", "KLM5", "", 2, "19"}});         // blocked by A4
    Stand& a4 = addStand("A4", {{"PH-DDD", "", "", 2, "20"}});
    // Both stands have a use at this time, and as neighbours only one of them can be filled.
    makeAdjacent(stands[a3.number - 1], stands[a4.number - 1]);
    addStand("A5", {{"PH-FFF", "KLM9", "", 2, "20"}});                     // KLM9 flies
    addStand("A6", {{"PH-GGG", "KLM6", "", 2, "20", false}});              // soft
    addStand("A7", {{"PH-HHH", "KLM7", "", 1, "20"}});                     // Monday
    addStand("A8", {{"PH-EEE", "KLM8", "", 2, "17"}});                     // 1.5 hours ago
    addStand("A9", {{"PH-AAA", "KLM1", "", 2, "20"}});                     // the aircraft of A1 again
    addStand("A10", {{"PH-III", "KLM10", "", 2, "20"}});                   // the user's stand
  }
  // Passes the time, the callsigns that are flying and the user's stands. "KLM9_" has to match the
  // option's "KLM9", so the trailing "_" must not count.
  void calcNow() { calc(TUESDAY_10_00_S, {"KLM9_"}, {"A10", ""}); }
};

TEST_F(FixtureAirportTest, TodaysRealUsesOnly) {
  // Candidates read as stand@offset, the offset being the half-hours searched back: A8 was last
  // used at slot 17, and 20 - 17 = 3.
  calcNow();
  // Best fit last: it is created first.
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"A8@3", "A1@0", "A2@0", "A4@0"}));
  // Ten stands at 50 % ask for 5 and only 4 were found, so the search ran through all 48
  // half-hours, the 24.0 hours in the log line below.
  EXPECT_EQ(parking.realFitIndex, 48);  // the real pass did not reach the wanted 5
  EXPECT_TRUE(stands[2].blocked);
  EXPECT_TRUE(stands[9].reserved);
  EXPECT_TRUE(stands[4].options[0].inUse);  // its aircraft is in the feed
  EXPECT_TRUE(stands[8].options[0].inUse);  // PH-AAA is a candidate already
  EXPECT_EQ(stands[4].options[0].number, 1) << "an option in use keeps its number";
  EXPECT_TRUE(logHas("Tue Dec 15 10:00:00 2026 (utc) It is day 2 (Tue), 10.0 hours"));
  EXPECT_TRUE(logHas("4 real positions found, Max fit=21.0 hours, day 2, hh:20 or 10.0 hrs, fit: 24.0 hour"));
  EXPECT_TRUE(logHas("4 positions (40% vs wanted 50%, with Max fit=21.0 hours)"));

  // Gives an empty candidate for a stand that has none, so the callsign checks below fail instead
  // of reading something invalid.
  const auto byStand = [&](const char* name) {
    for (const ParkCandidate& c : parking.parkCandidates)
      if (gf_findStand(stands, c.standNumber)->name == name) return c;
    return ParkCandidate{};
  };
  // A1's use ends with the present slot 20 and it has a coupled callsign to leave under, so it
  // does not stay. A2's use runs on to slot 21.
  EXPECT_FALSE(byStand("A1").stays);
  EXPECT_TRUE(byStand("A2").stays);
  EXPECT_TRUE(byStand("A4").stays);  // no coupled callsign
  EXPECT_EQ(byStand("A2").callsign, "KLM3");
  EXPECT_EQ(byStand("A2").coupledCallsign, "KLM4");
}

TEST_F(FixtureAirportTest, WeekAndSoftPassesFillUpToTheWantedCount) {
  settings.week = true;
  settings.parkSoft = true;
  calcNow();
  // Four real uses leave one place open. A7, whose use is at the same slot on Monday, takes it, so
  // the soft pass has nothing left to do.
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"A8@3", "A1@0", "A2@0", "A4@0", "A7@0"}));
  EXPECT_TRUE(parking.weekPassUsed);
  EXPECT_FALSE(parking.softPassUsed);  // the week pass reached the wanted count
  EXPECT_TRUE(logHas("1 week/real position found, Max fit=21.0 hours, day 2, hh:20 or 10.0 hrs, fit: 0.5 hour"));

  // The second calculation starts afresh: A7 is gone from the list, and the soft use on A6 fills
  // the fifth place.
  settings.week = false;
  calcNow();
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"A8@3", "A1@0", "A2@0", "A4@0", "A6@0"}));
  EXPECT_EQ(parking.softFitIndex, 0);
}

TEST_F(FixtureAirportTest, NoStaticParkingWithMaxParkZero) {
  settings.maxParkSel = 0;
  calcNow();
  EXPECT_TRUE(parking.parkCandidates.empty());
  EXPECT_TRUE(logHas("no parking positions found"));
}

TEST_F(StaticParkingTest, TheSearchReachesBackOverMidnightIntoSunday) {
  addStand("S1", {{"PH-SUN", "KLM1", "", 7, "45"}});
  std::vector<ParkCandidate> step;
  parking.fillCandidates(scene, settings, at(1, 2), 0, 0);  // builds the neighbour index
  // Four half-hours back from Monday slot 2 is Sunday slot 46, one after the use; the fifth step
  // reaches 45.
  parking.lf_searchStands(scene, settings, at(1, 2), true, true, 4, step);
  EXPECT_TRUE(step.empty());
  parking.lf_searchStands(scene, settings, at(1, 2), true, true, 5, step);
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(step[0].offset, 5);

  calc(MONDAY_01_00_S);
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"S1@5"}));
}

TEST_F(StaticParkingTest, AStaticNeighbourWhoseWingsWouldTouchRefusesTheOption) {
  Stand& a = addStand("N1", {{"PH-AAA", "KLM1", "", 2, "20"}});
  Stand& b = addStand("N2", {{"D-AIPA", "DLH1", "", 2, "20"}});
  // The two stands must be close as well as adjacent: the neighbour's half span of 32 m alone is
  // more than the 22 m between them.
  stands[1].latitude = stands[0].latitude + 0.0002;  // 22 m apart
  makeAdjacent(stands[0], stands[1]);
  (void)a;
  (void)b;
  StaticAircraft neighbour;
  neighbour.type = "B744";  // 32 m half span
  neighbour.standNumber = 1;
  neighbour.standLatitude = stands[0].latitude;
  neighbour.standLongitude = stands[0].longitude;
  neighbour.simState = SimState::active;
  statics.push_back(neighbour);
  // Keeps N1 from becoming a candidate itself, so an empty result means that N2 was refused.
  stands[0].chosen = true;  // held by the static aircraft in this test
  std::vector<ParkCandidate> step;
  parking.fillCandidates(scene, settings, at(2, 20), 0, 0);
  parking.lf_searchStands(scene, settings, at(2, 20), true, true, 0, step);
  EXPECT_TRUE(step.empty());
}

// An aircraft that stays is shown under the callsign it came with; one that leaves takes the
// coupled callsign, if there is one.
struct CallsignCase {
  const char* callsign;
  const char* coupled;
  bool stays;
  const char* expected;
};

TEST_F(StaticParkingTest, StaticCallsignsEndInAStar) {
  Stand& stand = addStand("C1", {});
  const CallsignCase cases[] = {
      {"", "", true, "KLM1*"},              // airline and static id
      {"KLM1234_", "", true, "KLM1234*"},   // trailing "_" removed
      {"KLM1234", "KLM1235", false, "KLM1235*"},
      {"KLM1234", "KLM1235", true, "KLM1234*"},
      {"KLM1234", "", false, "KLM1234*"},  // no coupled callsign: the callsign
  };
  for (const CallsignCase& c : cases) {
    // Frees the stand from the previous case's aircraft. With the counter back at 0 the next id is
    // 1, which the first case expects in "KLM1*".
    statics.clear();
    parking.staticIdCounter = 0;
    // The fields are stand number, offset in half-hours, airline, type, callsign, coupled
    // callsign, registration and whether it stays.
    parking.parkCandidates.push_back({stand.number, 0, "KLM", "B738", c.callsign, c.coupled, "PH-BXA", c.stays});
    parking.allocateStatic(scene, settings, at(2, 20));
    ASSERT_EQ(statics.size(), 1u) << c.callsign;
    EXPECT_EQ(statics[0].callsign, c.expected);
    EXPECT_EQ(staticQueue.back().callsign, c.expected);
  }
}

TEST_F(StaticParkingTest, AllocationMakesTheCreationRequest) {
  Stand& stand = addStand("C1", {});
  stands[0].cargo = true;
  parking.staticIdCounter = 9999;
  parking.parkCandidates.push_back({stand.number, 5, "KLM", "B738", "KLM1", "KLM2", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(1, 2));
  ASSERT_EQ(statics.size(), 1u);
  const StaticAircraft& aircraft = statics[0];
  EXPECT_EQ(aircraft.hexid, 1u);  // 9999 is followed by 1: id 0 would never be recognised
  // The arrival is the present time less the candidate's offset: 5 half-hours before Monday slot 2
  // is Sunday slot 45.
  EXPECT_EQ(aircraft.arrival, at(7, 45));
  // The aircraft is listed as soon as its request is queued, so the stand counts as held before
  // the simulator has created it.
  EXPECT_EQ(aircraft.simState, SimState::adding2sim);
  EXPECT_EQ(aircraft.coupledCallsign1, "KLM1");
  EXPECT_EQ(aircraft.coupledCallsign2, "KLM2");
  EXPECT_TRUE(aircraft.cargoStand);
  ASSERT_EQ(staticQueue.size(), 1u);
  const CreationRequest& request = staticQueue.front();
  EXPECT_EQ(request.liveryTitle, "KLM B738");
  EXPECT_EQ(request.hexid, 1u);
  EXPECT_DOUBLE_EQ(request.position.latitude, stand.latitude);
  EXPECT_NEAR(request.position.heading, 57.29577951308232, 1e-9);
  EXPECT_EQ(request.position.onGround, 1u);
  EXPECT_EQ(request.position.altitude, 0.0);
}

// Ids wrap after 9999; one still held by a static aircraft (one parked for
// days, or being removed) is passed over.
TEST_F(StaticParkingTest, AStaticIdStillHeldIsNotGivenAgain) {
  addStand("C1", {});
  addStand("C9", {});
  for (const auto& [id, state] : {std::pair{1u, SimState::active}, std::pair{2u, SimState::removingfromsim}}) {
    StaticAircraft held;
    held.hexid = id;
    held.standNumber = 1;
    held.simState = state;
    statics.push_back(held);
  }
  parking.staticIdCounter = 9999;
  // Stand 2 is used because the held aircraft are both on stand 1; only the ids are in question
  // here.
  parking.parkCandidates.push_back({2, 0, "KLM", "B738", "KLM1", "", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(1, 2));
  ASSERT_EQ(statics.size(), 3u);
  // The counter goes from 9999 to 1, which is active, then to 2, which is still being removed, and
  // stops at 3.
  EXPECT_EQ(statics.back().hexid, 3u);
  EXPECT_EQ(staticQueue.back().hexid, 3u);
  EXPECT_EQ(parking.staticIdCounter, 3);
}

TEST_F(StaticParkingTest, AllocationGivesWayToAircraftOnOrNextToTheStand) {
  Stand& s1 = addStand("G1", {});
  Stand& s2 = addStand("G2", {});
  makeAdjacent(stands[0], stands[1]);
  (void)s1;
  (void)s2;
  LiveAircraft arriving;
  arriving.callsign = "DLH5";
  arriving.phase = FlightPhase::parking;
  arriving.standNumber = 2;
  live.push_back(arriving);
  // The candidate is for stand 1 while the live aircraft is heading for stand 2, so only the
  // adjacency can refuse it.
  parking.parkCandidates.push_back({1, 0, "KLM", "B738", "KLM1", "", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(2, 20));
  EXPECT_TRUE(statics.empty());
  EXPECT_TRUE(parking.parkCandidates.empty()) << "a candidate is used up whatever happens";
  EXPECT_TRUE(logHas("          G1      : no static parking for KLM1, live aircraft DLH5 is adjacent at G2, possibly colliding"));

  // With the live traffic gone, the static aircraft on the stand itself is the only obstacle left.
  live.clear();
  StaticAircraft other;
  other.callsign = "KLM7*";
  other.standNumber = 1;
  other.simState = SimState::active;
  statics.push_back(other);
  parking.parkCandidates.push_back({1, 0, "KLM", "B738", "KLM1", "", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(2, 20));
  EXPECT_EQ(statics.size(), 1u);
  // One whose removal is queued leaves the stand to the new one.
  statics[0].simState = SimState::removingfromsim;
  // Pushed again because the refused attempt above used up its candidate.
  parking.parkCandidates.push_back({1, 0, "KLM", "B738", "KLM1", "", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(2, 20));
  EXPECT_EQ(statics.size(), 2u);

  // No stand has number 7; the allocation logs this and carries on.
  parking.parkCandidates.push_back({7, 0, "KLM", "B738", "KLM1", "", "PH-BXA", true});
  parking.allocateStatic(scene, settings, at(2, 20));
  EXPECT_TRUE(logHas("==> stand with id sid==? not found"));
}

TEST_F(StaticParkingTest, AverageParkedHoursCountOnTheWeekCircle) {
  statics.push_back(activeStatic("S1*", 1, at(7, 45), 301));
  EXPECT_EQ(parking.countStaticParked(scene, true, at(1, 2)), 1);
  // From Sunday 45 to Monday 2 is 5 half-hours, so 2.5 hours; a plain subtraction within the week
  // would come out negative.
  EXPECT_DOUBLE_EQ(parking.staticAverageHours, 2.5);
  statics.push_back(activeStatic("S2*", 2, at(1, 0), 302));
  statics.push_back(activeStatic("S3*", 3, at(1, 0), 303));
  statics.back().simState = SimState::adding2sim;  // not counted
  EXPECT_EQ(parking.countStaticParked(scene, true, at(1, 2)), 2);
  // S2 has been parked for 2 half-hours, so the average is (2.5 + 1.0) / 2 = 1.75. Counting S3 as
  // well would give 1.5.
  EXPECT_DOUBLE_EQ(parking.staticAverageHours, 1.75);
}

}  // namespace
}  // namespace qhv::test
