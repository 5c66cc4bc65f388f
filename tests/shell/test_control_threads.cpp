// The control threads of the runs: each ended thread is joined when the next
// run starts, so a program that restarts often keeps one thread, not one per
// run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/control_threads.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;

TEST(ControlThreads, AnEndedRunIsJoinedWhenTheNextStartsAndTheLastAtTheEnd) {
  std::atomic<int> runs{0};
  ControlThreads threads([&runs] { ++runs; });
  for (int restart = 1; restart <= 5; ++restart) {
    threads.start();
    EXPECT_EQ(threads.kept(), 1u) << "restart " << restart;
  }
  EXPECT_TRUE(threads.joinAll(5s));
  EXPECT_EQ(threads.kept(), 0u);
  EXPECT_EQ(runs, 5);
}

TEST(ControlThreads, ARunThatDoesNotEndIsReportedNotWaitedFor) {
  std::atomic<bool> release{false};
  ControlThreads threads([&release] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  threads.start();
  EXPECT_FALSE(threads.joinAll(50ms));
  release = true;
  EXPECT_TRUE(threads.joinAll(5s));
}

}  // namespace
}  // namespace qhv
