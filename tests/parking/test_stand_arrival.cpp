// The arrival of a live aircraft at its stand: a taken stand, stopping short
// of the stand point, parking, and which arrivals record a stand use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "aircraft/park_airport_state.h"
#include "parking/stand_arrival.h"
#include "parking/stand_choice.h"

namespace qhv::test {
namespace {

// The table gives distances in metres, while gf_destinationPoint is handed feet.
constexpr double FT_PER_M = 1.0 / 0.3048;
const LatLon standPoint{33.940410, -118.407300};

// What the arrival asked of the engine and the learning.
struct Calls {
  std::vector<std::string> steps;

  // The callbacks capture this, so the Calls object has to outlive the steps it hands out. They
  // are matched to the members of ArrivalSteps by position, and they write to one shared list, so
  // a test can check the order of the calls and not just that they happened.
  ArrivalSteps steps_() {
    return {[this](LiveAircraft&) { steps.push_back("remove"); },
            [this](LiveAircraft&) { steps.push_back("shutDown"); },
            [this](uint32_t) { steps.push_back("twinCheck"); },
            [this] { steps.push_back("maxPark"); }};
  }
};

// recorded comes last and defaults to false, so a row mentions it only when a learned use is
// expected.
struct ArrivalCase {
  const char* what;
  double distanceM;  // of the aircraft from the stand point
  bool standOccupied;
  bool aircraftCargo;
  bool standCargo;
  std::string airline;
  ArrivalOutcome outcome;
  std::vector<std::string> steps;
  bool recorded = false;  // a real use of the stand was learned
};

TEST(ArriveAtStandTest, TakenShortOrParkedAndWhatIsRecorded) {
  const std::vector<std::string> parked{"shutDown", "twinCheck", "maxPark"};
  // A stop at 3 m is short and one at 1.9 m parks, so the limit lies between the two. The taken
  // stand is tried at distance 0, where the distance cannot be what refuses the aircraft. The last
  // three rows park without recording a use: the cargo flags of aircraft and stand disagree, in
  // either direction, or the airline is empty.
  const std::vector<ArrivalCase> cases = {
      {"the stand is taken", 0, true, false, false, "AAL", ArrivalOutcome::standTaken, {"remove"}},
      {"stopped 3 m short", 3, false, false, false, "AAL", ArrivalOutcome::shortOfStand, {}},
      {"1.9 m from the stand point", 1.9, false, false, false, "AAL", ArrivalOutcome::parked, parked, true},
      {"a cargo aircraft on a passenger stand", 0, false, true, false, "GTI", ArrivalOutcome::parked, parked},
      {"a passenger aircraft on a cargo stand", 0, false, false, true, "AAL", ArrivalOutcome::parked, parked},
      {"no airline", 0, false, false, false, "", ArrivalOutcome::parked, parked},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ParkAirportState state;
    state.currentParkAirport.code = "KLAX";
    state.parkStands.emplace_back("S7", std::vector<StandOption>{}, standPoint.lat, standPoint.lon, 1.66, 18.0,
                                  c.standCargo, false, false);
    // This has to equal the aircraft's standNumber below, which ties the aircraft to this stand.
    state.parkStands[0].number = 1;
    state.parkStands[0].occupied = c.standOccupied;

    LiveAircraft a;
    a.callsign = "AAL1331";
    a.registration = "N988AL";
    a.hexid = 11389159;
    a.airline = c.airline;
    a.cargo = c.aircraftCargo;
    a.cargoStand = c.standCargo;
    a.standNumber = 1;
    a.standLatitude = standPoint.lat;
    a.standLongitude = standPoint.lon;
    const LatLon at = gf_destinationPoint(standPoint, 1.0, c.distanceM * FT_PER_M);
    a.latitude = at.lat;
    a.longitude = at.lon;
    a.phase = FlightPhase::parking;
    // The check of positions.front() after parking needs at least one entry.
    a.positions.emplace_back();
    // Starting above zero makes the reset to 0 on parking visible.
    a.driftCount = 4;

    Calls calls;
    const WeekTime now{3, 40};
    EXPECT_EQ(arriveAtStand(state, a, now, calls.steps_()), c.outcome);
    EXPECT_EQ(calls.steps, c.steps);
    const bool isParked = c.outcome == ArrivalOutcome::parked;
    // An aircraft that stops short goes back to taxi, while one refused by a taken stand keeps the
    // parking phase and is passed to the removal step.
    EXPECT_EQ(a.phase, isParked ? FlightPhase::parked : c.outcome == ArrivalOutcome::shortOfStand ? FlightPhase::taxi
                                                                                                : FlightPhase::parking);
    EXPECT_EQ(state.parkStands[0].occupied, isParked || c.standOccupied);
    if (isParked) {
      EXPECT_EQ(a.previousPhase, FlightPhase::parking);
      EXPECT_EQ(a.arrival, now);
      EXPECT_TRUE(a.positions.front().stationary);
      EXPECT_EQ(a.driftCount, 0);
    }
    // A real use of N988AL on Wednesday at slot 40, and the aircraft's recent slot.
    const auto& options = state.parkStands[0].options;
    // This assertion guards the reads of options[0] below. When it fails it leaves the whole test,
    // so later rows do not run.
    ASSERT_EQ(options.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(options[0].registration, "N988AL");
      EXPECT_EQ(options[0].weekday, 3);
      EXPECT_TRUE(options[0].slots.test(40));
      EXPECT_EQ(options[0].real, 1);
    }
    // Two changes can count here: a recorded use and a cleared cargo flag. The passenger aircraft
    // on the cargo stand gives 0 + 1 = 1, the row at 1.9 m gives 1 + 0 = 1.
    EXPECT_EQ(state.learnedUpdateCount, (c.recorded ? 1 : 0) + (c.standCargo && !c.aircraftCargo ? 1 : 0));
    EXPECT_EQ(state.recentSlot(11389159), c.recorded ? std::optional<int32_t>(40) : std::nullopt);
    EXPECT_EQ(state.parkStands[0].cargo, c.standCargo && c.aircraftCargo) << "a passenger aircraft clears it";
  }
}

TEST(ArriveAtStandTest, AUseTheBaseFileVetoesLeavesNoRecentSlotAndAMissingStepIsRefused) {
  ParkAirportState state;
  // The base file has this aircraft on the stand on Monday at slots 30..35 only.
  StandOption base;
  base.registration = "N988AL";
  base.weekday = 1;
  base.slots = gf_hours2bitset("30,31,32,33,34,35");
  base.number = 1;
  base.source = OPTION_SOURCE_BASE;
  state.parkStands.emplace_back("S7", std::vector<StandOption>{base}, standPoint.lat, standPoint.lon, 0, 18, false,
                                false, false);
  state.parkStands[0].number = 1;
  LiveAircraft a;
  a.airline = "AAL";
  a.registration = "N988AL";
  a.hexid = 7;
  a.standNumber = 1;
  a.latitude = a.standLatitude = standPoint.lat;
  a.longitude = a.standLongitude = standPoint.lon;
  Calls calls;
  // Slot 20 is on the base use's weekday but outside its slots 30 to 35. The aircraft still parks;
  // just the learning is held back, so the stand keeps its single use and the update count stays
  // 0.
  EXPECT_EQ(arriveAtStand(state, a, {1, 20}, calls.steps_()), ArrivalOutcome::parked);
  EXPECT_EQ(state.parkStands[0].options.size(), 1u);
  EXPECT_FALSE(state.recentSlot(7).has_value());
  EXPECT_EQ(state.learnedUpdateCount, 0);

  ArrivalSteps missing = calls.steps_();
  missing.checkMaxPark = nullptr;
  // The expected type is std::invalid_argument, so a null step has to be detected as such and
  // reported to the caller, not skipped.
  EXPECT_THROW(arriveAtStand(state, a, {1, 2}, missing), std::invalid_argument);
}

}  // namespace
}  // namespace qhv::test
