// The limits and the adjustments of the static parking: the max-park limit
// after a live aircraft parks, and the parking adjustments 20 minutes after
// a full calculation: a static aircraft whose flight is in the feed, one
// whose flight departs, the wanted count, and two aircraft whose wings would
// touch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "static_parking_fixture.h"

namespace qhv::test {
namespace {

TEST_F(StaticParkingTest, MaxParkRemovesTheLongestParkedLiveAndTheEarliestStatic) {
  for (int i = 0; i < 13; ++i) addStand(fmt::format("M{}", i + 1), {});
  parking.maxParkLimit = 10;
  for (int i = 0; i < 11; ++i) live.push_back(parkedLive(fmt::format("LIV{}", i), i + 1, 10 + i, 200 + i));
  // Sunday 22:30 is earlier than Monday 00:30, though its position in the week is later.
  statics.push_back(activeStatic("S1*", 12, at(1, 1), 301));
  statics.push_back(activeStatic("S2*", 13, at(7, 45), 302));
  statics.push_back(activeStatic("S3*", 11, at(1, 0), 303));
  parking.checkMaxPark(scene, settings, false, at(1, 2));
  EXPECT_EQ(live[10].simState, SimState::removingfromsim);  // parked 20 minutes, the longest
  EXPECT_EQ(statics[1].simState, SimState::removingfromsim);
  EXPECT_EQ(removals, (std::deque<int32_t>{210, 302}));
  EXPECT_TRUE(logHas("M11     : LIV10 live max park exceeded, removed"));
  EXPECT_TRUE(logHas("M13     : S2* static max park exceeded, removed"));

  removals.clear();
  live[10].simState = SimState::active;
  statics[1].simState = SimState::active;
  settings.initialLoadOnly = true;
  parking.checkMaxPark(scene, settings, false, at(1, 2));
  EXPECT_EQ(removals, (std::deque<int32_t>{302})) << "with INITIAL_LOAD_ONLY only static aircraft go";

  removals.clear();
  parking.maxParkLimit = 0;  // MAX_PARK_SEL 0: no limit
  parking.checkMaxPark(scene, settings, true, at(1, 2));
  EXPECT_TRUE(removals.empty());
}

// The adjustments, 20 minutes after a full calculation.
class AdjustmentTest : public StaticParkingTest {};

TEST_F(AdjustmentTest, AStaticWhoseFlightIsInTheFeedMakesWay) {
  addStand("B1", {{"PH-BXA", "KLM1", "KLM2", 2, "18,19,20,21"}, {"PH-BXB", "KLM3", "", 2, "20,21"}});
  settings.parkingPercentage = 100;
  calc(TUESDAY_10_00_S);
  createAll(at(2, 20));
  ASSERT_EQ(statics.size(), 1u);
  EXPECT_EQ(statics[0].callsign, "KLM1*");

  // Half an hour later KLM2, the departure, is on the air.
  parking.adjustParking(scene, settings, TUESDAY_10_00_S + HALF_HOUR_S, {"KLM2"}, {});
  EXPECT_EQ(statics[0].simState, SimState::removingfromsim);
  // KLM1's use is passed over at 10:30; KLM3's is found half an hour back.
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"B1@1"}));
  EXPECT_EQ(parking.parkCandidates[0].callsign, "KLM3");
  EXPECT_TRUE(logHas("Parking adjustments: 1 to be removed, 1 to be added"));
  statics[0].simState = SimState::removingfromsim;
  parking.allocateStatic(scene, settings, at(2, 21));
  EXPECT_EQ(statics.back().callsign, "KLM3*");
}

TEST_F(AdjustmentTest, ADepartingStaticIsMadeAnewUnderItsDepartureCallsign) {
  addStand("B1", {{"PH-BXA", "KLM1234", "KLM1235", 2, "18,19,20,21"}});
  settings.parkingPercentage = 100;
  calc(TUESDAY_10_00_S);
  createAll(at(2, 20));
  ASSERT_EQ(statics[0].callsign, "KLM1234*");  // it stays through slot 21

  // Half an hour later its use ends with this half-hour.
  parking.adjustParking(scene, settings, TUESDAY_10_00_S + HALF_HOUR_S, {}, {});
  EXPECT_EQ(statics[0].simState, SimState::removingfromsim);
  ASSERT_EQ(parking.parkCandidates.size(), 1u);
  EXPECT_FALSE(parking.parkCandidates[0].stays);
  EXPECT_TRUE(logHas("Parking adjustments: 1 to be removed, 1 to be added"));
  parking.allocateStatic(scene, settings, at(2, 21));
  ASSERT_EQ(statics.size(), 2u);
  EXPECT_EQ(statics[1].callsign, "KLM1235*");
  EXPECT_EQ(statics[1].arrival, statics[0].arrival) << "the same aircraft: it keeps its arrival";
}

TEST_F(AdjustmentTest, WhatExceedsTheWantedCountGoesKeptStaticsFromTheEnd) {
  for (int i = 0; i < 10; ++i) addStand(fmt::format("T{}", i + 1), {});
  settings.parkingPercentage = 50;  // wanted 5
  live.push_back(parkedLive("LIV1", 1, 5, 201));
  live.push_back(parkedLive("LIV2", 2, 6, 202));
  for (int i = 0; i < 4; ++i) {
    // Each static aircraft's own use holds at this half-hour.
    stands[static_cast<std::size_t>(3 + i)].options.push_back(makeUse(fmt::format("PH-S{}", i), 2, "18,19,20", 1));
    StaticAircraft aircraft = activeStatic(fmt::format("KLM{}*", i), 4 + i, at(2, 18 + (i % 2)), 301 + i);
    aircraft.registration = fmt::format("PH-S{}", i);
    aircraft.airline = "KLM";
    aircraft.type = "B738";
    statics.push_back(aircraft);
  }
  parking.adjustParking(scene, settings, TUESDAY_10_00_S, {}, {});
  // Kept by arrival, earliest first; the last of them (a slot-19 arrival) goes.
  EXPECT_EQ(removals, (std::deque<int32_t>{304}));
  EXPECT_EQ(parking.keptStatics.size(), 3u);
  EXPECT_EQ(live[0].simState, SimState::active);
  EXPECT_TRUE(logHas("Parking adjustments: 1 to be removed, 0 to be added"));
}

TEST_F(AdjustmentTest, OfAStaticAndACandidateWhoseWingsWouldTouchTheLaterArrivalStays) {
  Stand& a = addStand("W1", {{"PH-OLD", "KLM1", "", 2, "14,15,16,17,18,19,20"}});
  Stand& b = addStand("W2", {{"D-AIPA", "DLH1", "", 2, "19,20"}});
  (void)a;
  (void)b;
  stands[1].latitude = stands[0].latitude + 0.0002;  // 22 m: a B738 and an A320 touch
  makeAdjacent(stands[0], stands[1]);
  settings.parkingPercentage = 100;
  StaticAircraft old = activeStatic("KLM1*", 1, at(2, 14), 301);
  old.registration = "PH-OLD";
  old.airline = "KLM";
  old.type = "B738";
  old.coupledCallsign1 = "KLM1";
  statics.push_back(old);
  // The static aircraft arrived at 07:00, the candidate now: the candidate takes over.
  parking.adjustParking(scene, settings, TUESDAY_10_00_S, {}, {});
  EXPECT_EQ(statics[0].simState, SimState::removingfromsim);
  EXPECT_EQ(candidateStands(), (std::vector<std::string>{"W2@0"}));

  // One that arrived after the candidate's time keeps its stand.
  statics[0].simState = SimState::active;
  statics[0].arrival = at(2, 20);
  parking.adjustParking(scene, settings, TUESDAY_10_00_S + 60, {}, {});
  EXPECT_EQ(statics[0].simState, SimState::active);
  EXPECT_TRUE(parking.parkCandidates.empty());
}

}  // namespace
}  // namespace qhv::test
