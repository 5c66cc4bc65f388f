// Shutdown and restart by exit reason: the restart countdown, the scan
// settings after an error, the wait after "SYSTEM ERROR", a close during the
// countdown, and an exception on the way down.
#include "shell_fixture.h"

#include "foundation/parameter_catalogue.h"

namespace qhv {
namespace {

using test::ShellTest;

// Keeps the order of the link's calls as plain words, so a test can compare a whole sequence and
// not just whether a call was made.
class RecordingSimLink : public test::IdleSimLink {
 public:
  void requestStop() override { calls.push_back("stop"); }
  void join() override { calls.push_back("join"); }
  void resetForRun() override { calls.push_back("reset"); }
  std::vector<std::string> calls;
};

// The exception leaves closeLink in the middle of the shutdown, and its text "socket gone" must
// come back in the status line.
class ThrowingFeed : public test::IdleFeed {
 public:
  void closeLink() override { throw std::runtime_error("socket gone"); }
};

class ClosingDownTest : public ShellTest {
 protected:
  // The base SetUp has to run first: it installs the idle services, and the recording link then
  // takes the place of the idle one. Both scan settings start as true, so that turning them off
  // can be seen.
  void SetUp() override {
    ShellTest::SetUp();
    gf_services().simLink = &simLink;
    SCAN_LIVERIES.value = true;
    SCAN_AIRPORTS.value = true;
  }
  // The services hold only this member's address. TearDown resets them before the fixture's
  // members are destroyed.
  RecordingSimLink simLink;
};

// Runs one whole shutdown per row. For readerError that means a startRun message, both scan
// settings off and 15 countdown lines; newFlight has a delay too, but ends the program and shows
// no countdown line.
TEST_F(ClosingDownTest, OutcomeOfEveryReason) {
  struct Row {
    ExitReason reason;
    int32_t delay;
    AppMessage posted;
    bool scansOff;
    // The number of "Restarting after" lines expected, which is one for each second of the delay;
    // 0 where the program ends.
    int countdownSeconds;
  };
  const Row rows[] = {
      {ExitReason::simWasClosed, 0, AppMessage::endProgram, false, 0},
      {ExitReason::newFlight, newFlightDelay_S, AppMessage::endProgram, false, 0},
      {ExitReason::newSettings, checkBoxDelay_S, AppMessage::startRun, false, 2},
      {ExitReason::userClosedSim, 0, AppMessage::endProgram, false, 0},
      {ExitReason::simConnectError, simConnectErrorDelay_S, AppMessage::startRun, true, 9},
      {ExitReason::readerError, readerErrorDelay_S, AppMessage::startRun, true, 15},
      {ExitReason::newVersion, 0, AppMessage::endProgram, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(gf_exitReasonName(row.reason)));
    // Set again for each row, because an error row leaves both off and the next row would start
    // from that.
    SCAN_LIVERIES.value = true;
    SCAN_AIRPORTS.value = true;
    posted.clear();
    shown.clear();
    // The reason and the delay reach lf_closingDown through the shared run state, as it takes no
    // arguments.
    gf_stopRun(row.reason, row.delay);
    lf_closingDown();
    // Compares the whole list, so a second message would fail as well as a wrong one.
    ASSERT_EQ(posted, std::vector<AppMessage>{row.posted});
    EXPECT_EQ(restarting.load(), row.posted == AppMessage::startRun);
    EXPECT_EQ(SCAN_LIVERIES.value.load(), !row.scansOff);
    EXPECT_EQ(SCAN_AIRPORTS.value.load(), !row.scansOff);
    int countdown = 0;
    for (const auto& s : shown)
      if (s.rfind("S:Restarting after ", 0) == 0) ++countdown;
    EXPECT_EQ(countdown, row.countdownSeconds);
    if (row.reason == ExitReason::newFlight) {
      EXPECT_EQ(shown.back(), "S:New flight detected, Quillhaven_P3D will close, please restart manually ...");
      // The scripted clock starts at zero and runs on from row to row, so this is the time slept
      // since the test began. The one row before this has a delay of 0.
      EXPECT_GE(clock.now().time_since_epoch(), std::chrono::seconds(10));
    }
    // A restart resets the run; an end leaves the reason for the exit line.
    if (row.posted == AppMessage::startRun) {
      EXPECT_FALSE(stopRequested);
      EXPECT_EQ(exitReason, ExitReason::notYetSet);
    } else {
      EXPECT_EQ(exitReason, row.reason);
    }
    // A row that ends the program keeps its exit reason, so the state is reset here before the
    // next row stops its own run.
    resetRunState();
  }
  const std::string log = logText();
  EXPECT_NE(log.find("Exiting: READER ERROR\n"), std::string::npos);
  EXPECT_NE(log.find("Restarting after 15 seconds\n\n\n\n\n\n"), std::string::npos);
  // The scan settings turned off by an error restart are stored.
  const std::string parameters = test::readFile(gf_parametersPath());
  EXPECT_NE(parameters.find(R"(name="SCAN_LIVERIES" value="false")"), std::string::npos);
}

// With a window the line counts down; headless, where every status is a
// printed line, the countdown is printed once. Both wait the whole delay.
TEST_F(ClosingDownTest, CountdownTextsFromDelayToOneOrOnceHeadless) {
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "window");
    gf_setHeadless(headless);
    shown.clear();
    // The clock is not set back between the two passes, so each pass measures its own 3 seconds
    // from here.
    const auto before = clock.now();
    // Set directly, because restartCountdown is called here without a gf_stopRun that would hand
    // over a delay.
    restartDelay = 3;
    restartCountdown();
    const std::vector<std::string> expected =
        headless ? std::vector<std::string>{"S:Restarting after 3 seconds"}
                 : std::vector<std::string>{"S:Restarting after 3 seconds", "S:Restarting after 2 seconds",
                                            "S:Restarting after 1 second"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(clock.now() - before, std::chrono::seconds(3));
  }
}

// The reader error's countdown lasts 15 seconds and would end in startRun. The close comes at 5
// seconds, so the message must change to endProgram and restarting must be false.
TEST_F(ClosingDownTest, CloseDuringTheCountdownEndsTheProgram) {
  gf_stopRun(ExitReason::readerError, readerErrorDelay_S);
  clock.onSleep = [](StepClock::Duration sinceStart) {
    // The comparison is >= so that the close also comes if a sleep steps over the exact second. It
    // is then requested again on later sleeps.
    if (sinceStart >= std::chrono::seconds(5)) gf_requestClose();
  };
  lf_closingDown();
  EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::endProgram});
  EXPECT_FALSE(restarting);
  EXPECT_TRUE(closeRequested);
  // The SimClient thread is joined before the program ends.
  ASSERT_FALSE(simLink.calls.empty());
  EXPECT_EQ(simLink.calls.front(), "stop");
  EXPECT_EQ(simLink.calls.back(), "join");
}

// The full sequence matters: a reset before the join would change the link's state while its
// thread could still be using it.
TEST_F(ClosingDownTest, SimClientIsJoinedBeforeTheRunIsReset) {
  gf_stopRun(ExitReason::simConnectError, 1);
  lf_closingDown();
  EXPECT_EQ(simLink.calls, (std::vector<std::string>{"stop", "join", "reset"}));
}

// The wait has no length of its own here; the close at 60 seconds is what ends it. The error text
// must still be in the status afterwards, for the user to read.
TEST_F(ClosingDownTest, SystemErrorWaitsForTheUsersClose) {
  gf_setError("41: something the user must fix");
  gf_forceExitReason(ExitReason::systemError);
  clock.onSleep = [](StepClock::Duration sinceStart) {
    if (sinceStart >= std::chrono::seconds(60)) gf_requestClose();
  };
  lf_closingDown();
  EXPECT_GE(clock.now().time_since_epoch(), std::chrono::seconds(60));
  EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::endProgram});
  EXPECT_EQ(gf_statusSnapshot().errorText, "41: something the user must fix");
}

TEST_F(ClosingDownTest, SystemErrorWaitEndsWithNewSettings) {
  gf_forceExitReason(ExitReason::systemError);
  // gf_forceExitReason takes only a reason, so the delay for the restart that follows the wait is
  // set by hand.
  restartDelay = 3;
  clock.onSleep = [](StepClock::Duration sinceStart) {
    // Changing the reason during the wait is enough to end it; the shutdown then goes on as a
    // restart and not as an end.
    if (sinceStart >= std::chrono::seconds(2)) exitReason = ExitReason::newSettings;
  };
  lf_closingDown();
  EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::startRun});
}

// Without the exception this reason restarts the run after 9 seconds; the exception turns that
// into endProgram, so the program is not left hanging.
TEST_F(ClosingDownTest, ExceptionOnTheWayDownStillEndsTheProgram) {
  ThrowingFeed feed;
  gf_services().feed = &feed;
  gf_stopRun(ExitReason::simConnectError, 9);
  lf_closingDown();
  EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::endProgram});
  // Shown, but not logged: the run is stopping.
  EXPECT_EQ(shown.back(), "S:lf_closingDown exception socket gone");
}

// Both values are filled first, so that finding them empty is the work of the shutdown. The file
// is read as well, to show that the emptied destination was stored and not only cleared in memory.
TEST_F(ClosingDownTest, DestinationAndBlockedCallsignAreEmptiedAndSaved) {
  DESTINATION.value = "KLAX";
  BLOCK_CALLSIGN.value = "DAL123";
  gf_stopRun(ExitReason::simWasClosed, 0);
  lf_closingDown();
  EXPECT_TRUE(DESTINATION.value.empty());
  EXPECT_TRUE(BLOCK_CALLSIGN.value.empty());
  const std::string parameters = test::readFile(gf_parametersPath());
  EXPECT_NE(parameters.find(R"(name="DESTINATION" value="")"), std::string::npos);
}

}  // namespace
}  // namespace qhv
