// Soft learning at the park airport: an aircraft that leaves without having
// used a stand gets a guessed use at the stand that fits it, once within two
// half-hours, not when its real schedule covers the time, not far from the
// airport or without LEARN_SOFT, and a soft stay learned before goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "parking/soft_learning.h"
#include "parking_test_support.h"

namespace qhv::test {
namespace {

class SoftLearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loadParkingDbase();
    state.currentParkAirport.code = "KLAX";
    state.currentParkAirport.lat = 33.9425;
    state.currentParkAirport.lon = -118.408;
    state.learnSoftAllowed = true;
    for (int i = 0; i < 12; ++i) {
      state.parkStands.emplace_back("S" + std::to_string(i + 1), std::vector<StandOption>{}, 33.94 + i * 0.001,
                                    -118.40, 0.0, 20.0, false, false, false);
      state.parkStands.back().number = i + 1;
    }
    plane.airline = "DAL";
    plane.type = "B738";
    plane.callsign = "DAL12";
    plane.registration = "N1234";
    plane.hexid = 0xA00001;
    plane.sizeClass = SizeClass::Large;
    plane.halfSpan = 17.0 * NM_PER_M;
    plane.latitude = 33.95;
    plane.longitude = -118.40;
    plane.aboveGround = 0;
  }
  std::size_t softUses() const {
    std::size_t n = 0;
    for (const Stand& stand : state.parkStands)
      for (const StandOption& option : stand.options) n += option.real == 0 ? 1 : 0;
    return n;
  }

  ParkAirportState state;
  LiveAircraft plane;
};

TEST_F(SoftLearningTest, AnAircraftLeavingNearTheAirportLearnsOnceWithinTwoHalfHours) {
  learnSoftOption(state, plane, true, at(3, 20), true, false);
  ASSERT_EQ(softUses(), 1u);
  EXPECT_EQ(state.parkStands[0].options[0].registration, "N1234");  // a gate, the first of equal fits
  EXPECT_EQ(state.learnedUpdateCount, 1);

  LiveAircraft again = plane;
  again.hexid = 0xA00001;
  state.parkStands[0].lastUse.clear();  // no stay to continue
  learnSoftOption(state, again, true, at(3, 21), true, false);
  EXPECT_EQ(softUses(), 1u) << "the same aircraft one half-hour later";
  learnSoftOption(state, again, true, at(3, 23), true, false);
  ASSERT_EQ(softUses(), 1u);
  EXPECT_EQ(gf_bitset2hours(state.parkStands[0].options[0].slots), "20,23");
}

TEST_F(SoftLearningTest, NothingIsLearnedWhereTheRulesSayNo) {
  learnSoftOption(state, plane, true, at(3, 20), false, false);  // LEARN_SOFT off
  state.learnSoftAllowed = false;
  learnSoftOption(state, plane, true, at(3, 20), true, false);
  state.learnSoftAllowed = true;
  LiveAircraft far = plane;
  far.latitude = 34.10;  // about 9 nm away
  learnSoftOption(state, far, true, at(3, 20), true, false);
  LiveAircraft high = plane;
  high.aboveGround = 3000;
  learnSoftOption(state, high, false, at(3, 20), true, false);
  LiveAircraft parked = plane;
  parked.standNumber = 2;
  learnSoftOption(state, parked, true, at(3, 20), true, false);
  EXPECT_EQ(softUses(), 0u);

  // Its real schedule covers this time: nothing is guessed.
  StandOption real = makeUse("N1234", 3, "21", 1, OPTION_SOURCE_BASE, "DAL", "B738");
  state.parkStands[5].options.push_back(real);
  learnSoftOption(state, plane, true, at(3, 20), true, false);
  EXPECT_EQ(softUses(), 0u);
}

TEST_F(SoftLearningTest, AProvisionalSoftStayGoesOnWhenTheAircraftIsSeenAgain) {
  learnSoftOption(state, plane, false, at(3, 20), true, false);  // provisional: its reports stopped
  ASSERT_EQ(softUses(), 1u);
  learnSoftOption(state, plane, false, at(3, 22), true, false);
  ASSERT_EQ(softUses(), 1u);
  EXPECT_EQ(gf_bitset2hours(state.parkStands[0].options[0].slots), "20,21,22");
}

}  // namespace
}  // namespace qhv::test
