// Status and error line: priority of errors, logging rules and ageing.
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

// Runs each case against the shared status line: SetUp opens a log in a temp folder and counts
// redraw requests for one band, and TearDown removes that handler and closes the log. Cases set,
// clear or age texts, then compare the snapshot and the log.
class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    gf_setInvalidateHandler([this](const BandRect& r) {
      if (r.top == 448) ++statusInvalidations;
    });
  }
  void TearDown() override {
    gf_setInvalidateHandler(nullptr);
    gf_closeLog();
  }
  std::string logBody() {
    gf_flushLog();
    const auto text = test::readFile(dir / "Log.txt");
    // The first line of the file is cut off, so expected bodies hold just what the test caused.
    return text.substr(text.find('\n') + 1);
  }
  test::TempDir dir;
  int statusInvalidations = 0;
};

TEST_F(StatusLineTest, ErrorHasPriorityUntilCleared) {
  gf_setStatus("working", true);
  gf_setError("broken");
  gf_setStatus("ignored", true);
  gf_clearStatus();
  auto s = gf_statusSnapshot();
  EXPECT_EQ(s.errorText, "broken");
  EXPECT_EQ(s.statusText, "");
  gf_setError("broken");
  gf_clearError();
  gf_setStatus("back", false);
  s = gf_statusSnapshot();
  EXPECT_EQ(s.errorText, "");
  EXPECT_EQ(s.statusText, "back");
  // "ignored" is missing although it asked for logging, because the error blocked it; "back"
  // passed false. A repeated error is logged again.
  EXPECT_EQ(logBody(), "working\nError broken\nError broken\n");
  EXPECT_GE(statusInvalidations, 5);
}

TEST_F(StatusLineTest, NothingIsLoggedWhileStoppingButStillShown) {
  gf_setStatus("", true);  // an empty status is never logged
  closeRequested = true;
  gf_setStatus("closing", true);
  EXPECT_EQ(gf_statusSnapshot().statusText, "closing");
  gf_setError("failed on the way down");
  EXPECT_EQ(gf_statusSnapshot().errorText, "failed on the way down");
  EXPECT_EQ(logBody(), "");
}

TEST_F(StatusLineTest, StatusSetBeforeTheFirstSecondVanishesAtTick26) {
  gf_setStatus("early", false);
  // The stamp is 1 even though no tick has passed, so the age reaches 25 at tick 26 (26 - 1), one
  // tick later than a count from zero would give.
  EXPECT_EQ(gf_statusSnapshot().statusStamp, 1);
  for (int tick = 1; tick <= 25; ++tick) gf_ageStatus();
  EXPECT_EQ(gf_statusSnapshot().statusText, "early");
  gf_ageStatus();
  EXPECT_EQ(gf_statusSnapshot().statusTicks, 26);
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
}

TEST_F(StatusLineTest, StatusAgesTwentyFiveSecondsAfterItWasSet) {
  for (int tick = 0; tick < 10; ++tick) gf_ageStatus();
  gf_setStatus("later", false);
  for (int tick = 0; tick < 24; ++tick) gf_ageStatus();
  EXPECT_EQ(gf_statusSnapshot().statusText, "later");
  gf_ageStatus();
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
}

TEST_F(StatusLineTest, EchoSeesEveryShownText) {
  std::vector<std::string> echoed;
  gf_setStatusEcho([&](bool isError, std::string_view text) {
    echoed.push_back(std::string(isError ? "E:" : "S:") + std::string(text));
  });
  gf_setStatus("one", false);
  gf_setError("two");
  gf_setStatus("dropped", false);
  // The echo captures the local vector by reference, so it must be gone before the vector is.
  gf_setStatusEcho(nullptr);
  EXPECT_EQ(echoed, (std::vector<std::string>{"S:one", "E:two"}));
}

}  // namespace
}  // namespace qhv
