// The 10 ms deadline loop, the one-second work, the scheduler's effects and
// the automatic range, driven by a manual clock and fake services.
#include "shell_fixture.h"

#include "foundation/parameter_catalogue.h"
#include "shell/display_values.h"
#include "shell/run_loop.h"
#include "shell/run_state.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::ShellTest;

// The manual clock moves only when the loop sleeps or the test advances it, so the start times are
// exact. The loop ends when the step returns false, here after ten steps.
TEST(DeadlineLoop, StepsEveryTenMillisecondsAndCatchesUpAfterALateStep) {
  ManualStepClock clock;
  std::vector<StepClock::TimePoint> starts;
  int steps = 0;
  gf_runDeadlineLoop(
      clock,
      [&] {
        starts.push_back(clock.now());
        // The count goes up only in the return, so this is the fourth step, begun at 30 ms.
        // Advancing by 25 ms ends it at 55 ms, past the deadlines of 40 and 50 ms.
        if (steps == 3) clock.advance(25ms);  // one slow step
        return ++steps < 10;
      },
      [] { return false; });
  ASSERT_EQ(starts.size(), 10u);
  const auto t0 = starts[0];
  EXPECT_EQ(starts[1] - t0, 10ms);
  EXPECT_EQ(starts[3] - t0, 30ms);
  // The slow step ended at 55 ms: the next two run without sleeping, then the
  // schedule is back on its 10 ms grid.
  EXPECT_EQ(starts[4] - t0, 55ms);
  EXPECT_EQ(starts[5] - t0, 55ms);
  // Deadlines stay multiples of 10 ms from the start: the late steps used up 40 and 50, so the
  // next sleep ends at 60, not at 65.
  EXPECT_EQ(starts[6] - t0, 60ms);
  EXPECT_EQ(starts[9] - t0, 90ms);
}

TEST(DeadlineLoop, SimulatorSecondReAnchorsTheSchedule) {
  ManualStepClock clock;
  std::vector<StepClock::TimePoint> starts;
  int steps = 0;
  gf_runDeadlineLoop(
      clock,
      [&] {
        starts.push_back(clock.now());
        return ++steps < 5;
      },
      [&] {
        // After two steps the loop has slept until 20 ms. Returning true at 23 ms makes that
        // moment the new origin, so the next step starts at 33 ms instead of 30.
        if (steps == 2) {
          clock.advance(3ms);  // the second arrives 3 ms after the sleep
          return true;
        }
        return false;
      });
  const auto t0 = starts[0];
  EXPECT_EQ(starts[2] - t0, 23ms);
  EXPECT_EQ(starts[3] - t0, 33ms);
}

class CountingServices : public test::IdleEngine,
                         public test::IdleFeed,
                         public test::IdleParking,
                         public test::IdleSimLink {
 public:
  void tick() override { ++ticks; }
  void handleSimEvents() override { ++simEvents; }
  void updateReaderLamps() override { ++lampUpdates; }
  void removeStaticDuplicate() override { ++duplicateRuns; }
  // A call with show set would add 100, so an expected count of 3 also proves that each refresh
  // was asked for with show false.
  void updateStaticParking(bool show) override { parkingRefreshes += show ? 100 : 1; }
  void sendUserPosition() override { ++userPositions; }
  void setReferencePosition(double, double) override { ++referenceUpdates; }
  void setTrafficIntake(bool enabled) override { intake = enabled; }
  void clearPositionBuffers() override { ++buffersCleared; }
  void startCallsignCollection() override { ++collections; }
  void adjustParking() override { ++adjustments; }
  bool parkAirportSet() const override { return true; }
  bool parkAirportHasStands() const override { return true; }
  int ticks = 0, simEvents = 0, lampUpdates = 0, duplicateRuns = 0, parkingRefreshes = 0, userPositions = 0,
      referenceUpdates = 0, buffersCleared = 0, collections = 0, adjustments = 0;
  // Starts true, so a false seen later can only come from a call that switched the intake off.
  bool intake = true;
};

class RunLoopTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    auto& s = gf_services();
    s.engine = &fake;
    s.feed = &fake;
    s.parking = &fake;
    s.simLink = &fake;
    gf_run().simRunning = true;
  }
  // Runs steps until seconds simulator seconds have passed.
  void runSeconds(int seconds) {
    // Each step uses up the flag, so it is set again for every second. A failed ASSERT_TRUE leaves
    // only this helper, not the test that called it.
    for (int i = 0; i < seconds; ++i) {
      gf_run().secondTickFlag = true;
      ASSERT_TRUE(mainLoopStep());
    }
  }
  CountingServices fake;
};

TEST_F(RunLoopTest, StepTicksTheEngineAndSecondsRunTheScheduler) {
  runSeconds(61);
  EXPECT_EQ(fake.ticks, 61);
  EXPECT_EQ(gf_run().secondCounter, 61);
  EXPECT_EQ(fake.referenceUpdates, 4);    // 15, 30, 45, 60
  EXPECT_EQ(fake.parkingRefreshes, 3);    // 16, 32, 48
  EXPECT_EQ(fake.lampUpdates, 1);         // 59
  EXPECT_EQ(fake.duplicateRuns, 1);       // 61
  // In these 61 seconds the countdown is due once, at second 60.
  EXPECT_EQ(gf_run().parkingCountdown_MIN, 19);
  // A step without a new simulator second runs only the tick.
  ASSERT_TRUE(mainLoopStep());
  EXPECT_EQ(gf_run().secondCounter, 61);
}

TEST_F(RunLoopTest, CounterWrapsAfterADayAndStartsAgainAtOne) {
  // The first step reaches 86400, the last second of the day, and the second step gives 1 rather
  // than 86401.
  gf_run().secondCounter = 86399;
  runSeconds(2);
  EXPECT_EQ(gf_run().secondCounter, 1);
}

TEST_F(RunLoopTest, PausedFlightLogsOnceAndStillAnswersSimulatorEvents) {
  gf_run().simRunning = false;
  // While paused, events are handled in each step but the engine is not ticked. The buffers are
  // cleared once for the whole pause, not once per step.
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(mainLoopStep());
  EXPECT_EQ(fake.simEvents, 250);
  EXPECT_EQ(fake.ticks, 0);
  EXPECT_EQ(fake.userPositions, 2);  // every 100 steps
  EXPECT_EQ(fake.buffersCleared, 1);
  EXPECT_FALSE(fake.intake);
  gf_run().simRunning = true;
  runSeconds(1);
  EXPECT_TRUE(fake.intake);
  const std::string log = logText();
  // Equal first and last positions mean that the line is not repeated during the 250 steps.
  EXPECT_EQ(log.find("Flight not running"), log.rfind("Flight not running"));
  EXPECT_NE(log.find("Flight resumed"), std::string::npos);
}

TEST_F(RunLoopTest, ParkingUpdateRequestedCollectsThenAdjusts) {
  // Parking work waits for a multiple of 15. From second 11 the next one is 15, hence the 4
  // seconds in the status text; the adjustment follows one interval later, at 30.
  gf_run().secondCounter = 11;
  requestParkingUpdate();
  EXPECT_EQ(gf_statusSnapshot().statusText, "Quillhaven_P3D will update static parking in 4 seconds ...");
  EXPECT_TRUE(gf_run().parkingBusy);
  runSeconds(4);  // second 15: collection starts
  EXPECT_EQ(fake.collections, 1);
  EXPECT_TRUE(gf_run().parkingUpdateRunning);
  runSeconds(15);  // second 30: the adjustment
  EXPECT_EQ(fake.adjustments, 1);
  EXPECT_FALSE(gf_run().reqParkingUpdate);
  EXPECT_FALSE(gf_run().parkingUpdateRunning);
}

TEST_F(RunLoopTest, StopFlagEndsTheStep) {
  // A simulator second is pending as well, and the stop request still makes the step return false.
  gf_run().secondTickFlag = true;
  gf_stopRun(ExitReason::readerError, 15);
  EXPECT_FALSE(mainLoopStep());
}

TEST(AutoRange, ByGroundAltitudeAndParkAirportDistance) {
  struct Case {
    bool onGround;
    double altitude_FT;
    double distance_NM;
    int32_t range_NM;
  };
  AR_ABOVE_HEIGHT.value = 48000;
  AIRP_HEIGHT.value = 18000;
  // On the ground the range is 10. Above 48000 ft it is 100, above 18000 ft 40. Below that it
  // grows with the distance, from 10 at 7 NM over 14 at 10 NM to at most 40, even at 10000 NM.
  const Case cases[] = {
      {true, 0, 1, 10},          {false, 50000, 1, 100},    {false, 20000, 1, 40},  {false, 5000, 7, 10},
      {false, 5000, 7.4, 10},    {false, 5000, 10, 14},     {false, 5000, 19.4, 20}, {false, 5000, 36.9, 40},
      {false, 5000, 37, 40},     {false, 5000, 10000, 40},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gf_autoRangeFor(c.onGround, c.altitude_FT, c.distance_NM), c.range_NM)
        << c.onGround << " " << c.altitude_FT << " " << c.distance_NM;
}

}  // namespace
}  // namespace qhv
