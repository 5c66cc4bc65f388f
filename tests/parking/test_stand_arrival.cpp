// The arrival of a live aircraft at its stand: a taken stand, stopping short
// of the stand point, parking, and which arrivals record a stand use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "parking/park_airport_state.h"
#include "parking/stand_arrival.h"
#include "parking/stand_choice.h"

namespace qhv::test {
namespace {

constexpr double FT_PER_M = 1.0 / 0.3048;
const LatLon standPoint{33.940410, -118.407300};

// What the arrival asked of the engine and the learning.
struct Calls {
  std::vector<std::string> steps;
  int32_t recordedStand = 0;
  bool recordResult = true;

  ArrivalSteps steps_() {
    return {[this](LiveAircraft&) { steps.push_back("remove"); },
            [this](LiveAircraft&) { steps.push_back("shutDown"); },
            [this](uint32_t) { steps.push_back("twinCheck"); },
            [this](int32_t number, LiveAircraft&, WeekTime) {
              steps.push_back("record");
              recordedStand = number;
              return recordResult;
            },
            [this] { steps.push_back("maxPark"); }};
  }
};

struct ArrivalCase {
  const char* what;
  double distanceM;  // of the aircraft from the stand point
  bool standOccupied;
  bool aircraftCargo;
  bool standCargo;
  std::string airline;
  ArrivalOutcome outcome;
  std::vector<std::string> steps;
};

TEST(ArriveAtStandTest, TakenShortOrParkedAndWhatIsRecorded) {
  const std::vector<std::string> parkedAndRecorded{"shutDown", "twinCheck", "record", "maxPark"};
  const std::vector<std::string> parkedOnly{"shutDown", "twinCheck", "maxPark"};
  const std::vector<ArrivalCase> cases = {
      {"the stand is taken", 0, true, false, false, "AAL", ArrivalOutcome::standTaken, {"remove"}},
      {"stopped 3 m short", 3, false, false, false, "AAL", ArrivalOutcome::shortOfStand, {}},
      {"1.9 m from the stand point", 1.9, false, false, false, "AAL", ArrivalOutcome::parked, parkedAndRecorded},
      {"a cargo aircraft on a passenger stand", 0, false, true, false, "GTI", ArrivalOutcome::parked, parkedOnly},
      {"a passenger aircraft on a cargo stand", 0, false, false, true, "AAL", ArrivalOutcome::parked, parkedOnly},
      {"no airline", 0, false, false, false, "", ArrivalOutcome::parked, parkedOnly},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ParkAirportState state;
    state.currentParkAirport.code = "KLAX";
    state.parkStands.emplace_back("S7", std::vector<StandOption>{}, standPoint.lat, standPoint.lon, 1.66, 18.0,
                                  c.standCargo, false, false);
    state.parkStands[0].number = 1;
    state.parkStands[0].occupied = c.standOccupied;

    LiveAircraft a;
    a.callsign = "AAL1331";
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
    a.positions.emplace_back();
    a.driftCount = 4;

    Calls calls;
    const WeekTime now{3, 40};
    EXPECT_EQ(arriveAtStand(state, a, now, calls.steps_()), c.outcome);
    EXPECT_EQ(calls.steps, c.steps);
    const bool parked = c.outcome == ArrivalOutcome::parked;
    EXPECT_EQ(a.phase, parked ? FlightPhase::parked : c.outcome == ArrivalOutcome::shortOfStand ? FlightPhase::taxi
                                                                                                : FlightPhase::parking);
    EXPECT_EQ(state.parkStands[0].occupied, parked || c.standOccupied);
    if (parked) {
      EXPECT_EQ(a.previousPhase, FlightPhase::parking);
      EXPECT_EQ(a.arrival, now);
      EXPECT_TRUE(a.positions.front().stationary);
      EXPECT_EQ(a.driftCount, 0);
      EXPECT_EQ(calls.recordedStand, c.steps == parkedAndRecorded ? 1 : 0);
    }
    EXPECT_EQ(state.recentSlot(11389159), calls.recordedStand ? std::optional<int32_t>(40) : std::nullopt);
    EXPECT_EQ(state.parkStands[0].cargo, c.standCargo && c.aircraftCargo) << "a passenger aircraft clears it";
  }
}

TEST(ArriveAtStandTest, AnUnrecordedUseLeavesNoRecentSlotAndAMissingStepIsRefused) {
  ParkAirportState state;
  state.parkStands.emplace_back("S7", std::vector<StandOption>{}, standPoint.lat, standPoint.lon, 0, 18, false, false,
                                false);
  state.parkStands[0].number = 1;
  LiveAircraft a;
  a.airline = "AAL";
  a.hexid = 7;
  a.standNumber = 1;
  a.latitude = a.standLatitude = standPoint.lat;
  a.longitude = a.standLongitude = standPoint.lon;
  Calls calls;
  calls.recordResult = false;
  EXPECT_EQ(arriveAtStand(state, a, {1, 2}, calls.steps_()), ArrivalOutcome::parked);
  EXPECT_FALSE(state.recentSlot(7).has_value());

  ArrivalSteps missing = calls.steps_();
  missing.checkMaxPark = nullptr;
  EXPECT_THROW(arriveAtStand(state, a, {1, 2}, missing), std::invalid_argument);
}

}  // namespace
}  // namespace qhv::test
