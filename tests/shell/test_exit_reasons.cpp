// Exit reasons: the first stopper's reason stands, and each reason's outcome.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/stop_flags.h"
#include "shell/exit_reasons.h"
#include "shell/status_line.h"

namespace qhv {
namespace {

// Checks how a run gets its exit reason: the first stopper fixes both the reason and the restart
// delay, and later ones change neither. A table case ties each reason to its name, outcome and
// number; the others call the stop functions, singly or from several threads at once, and read the
// result back. They share the process-wide flags and the status line, so a case that plays more
// than one round calls reset between rounds.
class ExitReasonTest : public ::testing::Test {
 protected:
  // Between the rounds of one case.
  static void reset() {
    stopRequested = false;
    closeRequested = false;
    exitReason = ExitReason::notYetSet;
    restartDelay = 0;
    gf_resetStatusLine();
  }
};

TEST_F(ExitReasonTest, NamesAndOutcomesOfEveryReason) {
  struct Row {
    ExitReason reason;
    const char* name;
    ExitOutcome outcome;
  };
  const Row rows[] = {
      {ExitReason::notYetSet, "NOT YET SET", ExitOutcome::none},
      {ExitReason::simWasClosed, "SIM WAS CLOSED", ExitOutcome::endProgram},
      {ExitReason::newFlight, "NEW FLIGHT", ExitOutcome::messageThenEnd},
      {ExitReason::newSettings, "NEW SETTINGS", ExitOutcome::restart},
      {ExitReason::userClosedSim, "USER CLOSED SIM", ExitOutcome::endProgram},
      {ExitReason::simConnectError, "SIMCONNECT ERROR", ExitOutcome::restartNoScans},
      {ExitReason::readerError, "READER ERROR", ExitOutcome::restartNoScans},
      {ExitReason::systemError, "SYSTEM ERROR", ExitOutcome::waitForUser},
      {ExitReason::newVersion, "NEW VERSION", ExitOutcome::endProgram},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(gf_exitReasonName(r.reason), r.name);
    EXPECT_EQ(gf_exitOutcome(r.reason), r.outcome) << r.name;
    // The row's index must equal the enum's number, so the table has to keep the order of the
    // values: newFlight is the third row and must be 2.
    EXPECT_EQ(static_cast<int>(r.reason), &r - rows);
  }
}

TEST_F(ExitReasonTest, FirstStopperWinsReasonAndDelay) {
  EXPECT_TRUE(gf_stopRun(ExitReason::simConnectError, simConnectErrorDelay_S));
  EXPECT_FALSE(gf_stopRun(ExitReason::readerError, readerErrorDelay_S));
  // A reader that fails after the stop still gets its error into the status text, although reason
  // and delay stay those of the first stopper.
  gf_readerStopped("Traffic Reader", "boom");
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
  EXPECT_EQ(restartDelay, simConnectErrorDelay_S);
  EXPECT_EQ(gf_statusSnapshot().statusText, "The Traffic Reader has stopped with error: boom");
}

TEST_F(ExitReasonTest, ConcurrentStoppersRecordExactlyOneReason) {
  for (int round = 0; round < 50; ++round) {
    reset();
    std::vector<std::thread> threads;
    std::atomic<int> winners{0};
    const ExitReason reasons[] = {ExitReason::simConnectError, ExitReason::readerError, ExitReason::newSettings,
                                  ExitReason::simWasClosed};
    for (auto reason : reasons)
      threads.emplace_back([&winners, reason] {
        // The delay is made from the reason's number, so a reason from one thread with the delay
        // of another would show. With readerError, number 6, only 60 is right; 50 would belong to
        // simConnectError.
        if (gf_stopRun(reason, static_cast<int32_t>(reason) * 10)) ++winners;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(restartDelay, static_cast<int32_t>(exitReason.load()) * 10);
  }
}

TEST_F(ExitReasonTest, CloseKeepsAnEarlierReasonAndSetsBothFlags) {
  gf_stopRun(ExitReason::simConnectError, 9);
  gf_requestClose();
  EXPECT_TRUE(closeRequested);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);

  reset();
  gf_requestClose();
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::userClosedSim);
}

TEST_F(ExitReasonTest, SimClosedOnlyWhenNotAlreadyStopping) {
  gf_simClosed();
  EXPECT_EQ(exitReason, ExitReason::simWasClosed);
  EXPECT_EQ(restartDelay, 0);
  reset();
  // Only the flag is set here, with no reason, which shows that the flag alone keeps gf_simClosed
  // from recording one.
  stopRequested = true;
  gf_simClosed();
  EXPECT_EQ(exitReason, ExitReason::notYetSet);
}

}  // namespace
}  // namespace qhv
