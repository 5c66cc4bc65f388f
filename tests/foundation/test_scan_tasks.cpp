// The scan worker throttle and the shell functions: opening folders for the
// user, and the notice beside a downloaded installer.
#include "foundation/scan_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "platform/message_box.h"
#include "platform/platform_test_helpers.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;

// Tests the limit on parallel scan workers, the task group built on the same limit, and the shell
// helpers. A launcher waits for a slot and then raises inFlightTasks, and the worker lowers it
// when it ends; ScanTaskGroup does this bookkeeping itself. Both counters are process-wide, so
// TearDown resets them: a count left at 3 would take slots from the next test. The shell tests put
// a recorder in place of the message box and a fake opener in place of the file manager.
class ScanTasks : public ::testing::Test {
 protected:
  void TearDown() override {
    inFlightTasks = 0;
    maxScanTasks = 1;
  }
};

// Runs gf_waitForTaskSlot on a thread; `returned` tells when it came back.
struct Waiter {
  // Declared before thread, because members are initialised in this order and the new thread
  // writes to it.
  std::atomic<bool> returned{false};
  std::thread thread{[this] {
    gf_waitForTaskSlot();
    returned = true;
  }};
  // Blocks until the wait has returned, so a test has to free a slot before its Waiter goes out of
  // scope.
  ~Waiter() { thread.join(); }
};

TEST_F(ScanTasks, WaitReturnsOnlyAfterAWorkerIsDone) {
  maxScanTasks = 4;
  // Set by hand to the limit; no real workers are needed to make the throttle look full.
  inFlightTasks = 4;
  Waiter waiter;
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(waiter.returned);
  gf_taskDone();
  // Polls for about a second at least before giving up, and leaves as soon as the waiter is back.
  for (int i = 0; i < 500 && !waiter.returned; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(waiter.returned);
  // The wait only waits and takes no slot: 4 less the one finished worker leaves 3.
  EXPECT_EQ(inFlightTasks, 3);
}

TEST_F(ScanTasks, ALimitOfZeroCountsAsOne) {
  maxScanTasks = 0;
  inFlightTasks = 0;
  gf_waitForTaskSlot();  // must not block
  inFlightTasks = 1;
  Waiter waiter;
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(waiter.returned);
  // Frees the slot so that the join in the Waiter's destructor can end.
  gf_taskDone();
}

TEST_F(ScanTasks, LaunchLoopNeverRunsMoreThanTheLimitAndFailingWorkersFreeTheirSlots) {
  maxScanTasks = 3;
  std::atomic<int> running{0}, peak{0}, finished{0};
  for (int i = 0; i < 24; ++i) {
    gf_waitForTaskSlot();
    std::thread([&, i] {
      try {
        const int now = ++running;
        int seen = peak.load();
        // Raises peak to now unless it is already as high. A failed exchange loads the current
        // peak into seen, so the comparison is repeated with a fresh value.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --running;
        // Hits i = 0, 3, up to 21, so 8 of the 24 workers leave through the handler, which has to
        // give the slot back as well.
        if (i % 3 == 0) throw std::runtime_error("unreadable file");
        ++finished;
        inFlightTasks.fetch_sub(1);
      } catch (const std::exception&) {
        ++finished;
        gf_taskDone();
      }
    }).detach();
    // Counted after the thread starts, so a quick worker may lower the counter first. The sum is
    // right again before the next wait, because a single thread does the launching.
    ++inFlightTasks;
  }
  // The detached workers hold references to the local counters, so the test waits for them here.
  // The slot is given back after finished is raised, hence the second condition.
  for (int i = 0; i < 1000 && (finished < 24 || inFlightTasks != 0); ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(finished, 24);
  EXPECT_EQ(inFlightTasks, 0);
  EXPECT_LE(peak, 3);
  EXPECT_GE(gf_hardwareThreadCount(), 1);
}

// The group's tasks: results and errors come out in start order, a task
// past its time is told to stop and has ended when the error comes out, and
// no task outlives the group.
TEST_F(ScanTasks, TaskGroupJoinsEveryTaskAndStopsTheLateOnes) {
  maxScanTasks = 8;
  std::atomic<int> done{0};
  std::atomic<bool> lateSawStop{false}, lateEnded{false};
  {
    ScanTaskGroup group;
    group.start([&](std::stop_token) { ++done; });
    group.start([](std::stop_token) { throw std::runtime_error("unreadable file"); });
    group.start([&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
      // Two flags separate being told to stop from having ended; a group that asked but did not
      // wait would leave lateEnded false.
      lateSawStop = true;
      std::this_thread::sleep_for(20ms);  // still writing when told to stop
      lateEnded = true;
    });
    // Counts tasks not yet collected, even if the first two have already ended.
    EXPECT_EQ(group.pendingCount(), 3u);
    EXPECT_NO_THROW(group.finishOldest(1s));
    EXPECT_EQ(done, 1);
    try {
      group.finishOldest(1s);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unreadable file");
    }
    try {
      group.finishOldest(20ms);
      ADD_FAILURE() << "no time-out";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Future wait timed out after 10 seconds");
    }
    EXPECT_TRUE(lateSawStop);
    EXPECT_TRUE(lateEnded) << "the late task was waited for";
    EXPECT_EQ(group.pendingCount(), 0u);
    EXPECT_EQ(inFlightTasks, 0);

    // Left pending: the group's end stops and waits for it.
    group.start([&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
      // Comes after the delay, so done reads 2 below only if the group's destructor waited for
      // this task.
      ++done;
    });
  }
  EXPECT_EQ(done, 2);
  EXPECT_EQ(inFlightTasks, 0);
}

TEST_F(ScanTasks, TaskGroupKeepsToTheLimit) {
  maxScanTasks = 2;
  std::atomic<int> running{0}, peak{0};
  ScanTaskGroup group;
  for (int i = 0; i < 12; ++i) {
    // All 12 starts come before the first finishOldest. A slot therefore has to come free when a
    // task ends, not when it is collected, or the third start would block for good.
    group.start([&](std::stop_token) {
      const int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(2ms);
      --running;
    });
  }
  while (group.pendingCount() > 0) group.finishOldest();
  EXPECT_LE(peak, 2);
  EXPECT_EQ(inFlightTasks, 0);
}

struct ShownBox {
  std::string text, caption;
  MessageIcon icon;
};

class ShellFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setMessageBoxHandler([this](std::string_view text, std::string_view caption, MessageIcon icon) {
      // Copies the text, since the views need not outlive the call.
      boxes_.push_back({std::string(text), std::string(caption), icon});
    });
  }
  // The handler holds this, so it has to be removed before the fixture is destroyed.
  void TearDown() override { gf_setMessageBoxHandler({}); }
  test::TempDir dir_;
  std::vector<ShownBox> boxes_;
};

// Without a file manager no box holds up the run: the log names the folder
// (the error that follows names the file).
TEST_F(ShellFunctions, ParametersFolderIsTheDataFolderAndAFailureOnlyLogsIt) {
  gf_openLogAt(dir_ / "Log.txt");
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "config").string());
  test::writeFile(dir_ / "config" / "Quillhaven_P3D" / "parameters.xml", "<parameters/>");
  {
    test::FakeOpener opener(dir_.path(), 0);
    EXPECT_TRUE(gf_openParametersFolder());
    // The opener is given the folder itself, not the path of parameters.xml.
    EXPECT_EQ(opener.recordedArgs(), (dir_ / "config" / "Quillhaven_P3D").string() + "\n");
  }
  {
    test::FakeOpener opener(dir_.path(), 1);
    EXPECT_FALSE(gf_openParametersFolder());
  }
  gf_closeLog();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(test::readFile(dir_ / "Log.txt")
                .find("Could not open folder with parameters.xml: " + (dir_ / "config" / "Quillhaven_P3D").string()),
            std::string::npos);
}

TEST(NewVersionNotice, AdministratorOnlyForAReadOnlyProgramFilesFolderWithoutElevation) {
  const std::string admin = "A new version is available. Run the installer as Administrator";
  const std::string normal =
      "A new version is available.\nThe installer can be executed normally (no Administrator rights required).";
  struct Case {
    bool underProgramFiles, writable, elevated;
    const std::string& notice;
  };
  // All eight combinations of the three conditions; only the first one, under Program Files, not
  // writable and not elevated, asks for the Administrator.
  const Case cases[] = {
      {true, false, false, admin},  {true, false, true, normal},  {true, true, false, normal},
      {true, true, true, normal},   {false, false, false, normal}, {false, true, false, normal},
      {false, false, true, normal}, {false, true, true, normal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gf_chooseNewVersionNotice(c.underProgramFiles, c.writable, c.elevated), c.notice)
        << c.underProgramFiles << c.writable << c.elevated;

  // Linux has no Program Files: every folder gets the normal notice.
  test::TempDir dir;
  EXPECT_EQ(gf_newVersionNotice(dir / "new_version"), normal);
  EXPECT_EQ(gf_newVersionNotice("/usr/lib"), normal);
}

}  // namespace
}  // namespace qhv
