// The program's static parking on its own park-airport stands and traffic
// state: a calculation at the traffic time, the tick's allocation into the
// static creation queue, the count for the window and the run reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "aircraft/traffic_state.h"
#include "parking/park_airport_service.h"
#include "parking/static_parking_program.h"
#include "static_parking_fixture.h"

namespace qhv::test {
namespace {

class StaticParkingProgramTest : public StaticParkingTest {
 protected:
  void SetUp() override {
    StaticParkingTest::SetUp();
    parking_percentage.value = 100;
    MAX_PARK_SEL.value = 500;
    gf_parkAirport().parkStands.clear();
    // In use on every half-hour of the week, whatever the clock says.
    std::vector<StandOption> uses;
    for (int32_t day = 1; day <= 7; ++day) {
      StandOption use = makeUse("PH-BXA", day, "", day);
      use.slots.set();
      use.callsign = "KLM1";
      uses.push_back(std::move(use));
    }
    gf_parkAirport().parkStands.emplace_back("P1", std::move(uses), 33.94, -118.40, 0.0, 20.0, false, false, false);
    gf_parkAirport().parkStands.back().number = 1;
    gf_resetParkingForRun();
  }
};

TEST_F(StaticParkingProgramTest, TheCalculationFillsTheQueueOfTheProgramsTraffic) {
  calcStaticParking();
  ASSERT_TRUE(gf_hasParkCandidates());
  allocateStatic();
  EXPECT_FALSE(gf_hasParkCandidates());
  TrafficState& traffic = gf_trafficState();
  ASSERT_EQ(traffic.staticAircraft.size(), 1u);
  ASSERT_EQ(traffic.staticCreationQueue.size(), 1u);
  EXPECT_EQ(traffic.staticCreationQueue.front().callsign, "KLM1*");
  EXPECT_EQ(traffic.staticCreationQueue.front().liveryTitle, "KLM B738");

  traffic.staticAircraft[0].simState = SimState::active;
  EXPECT_EQ(countStaticParked(true), 1);
  gf_resetParkingForRun();
  EXPECT_EQ(gf_staticParking().maxParkLimit, 0);
}

}  // namespace
}  // namespace qhv::test
