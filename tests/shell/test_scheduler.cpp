// Which work the one-second scheduler runs in which simulator second.
#include <gtest/gtest.h>

#include "shell/scheduler.h"

namespace qhv {
namespace {

using W = ScheduledWork;

ScheduledSet setOf(std::initializer_list<W> work) {
  ScheduledSet s;
  for (auto w : work) s.set(static_cast<size_t>(w));
  return s;
}

struct Case {
  int32_t second;
  ScheduledSet expected;
};

TEST(Scheduler, WorkDueBySecond) {
  const Case cases[] = {
      {1, {}},
      {14, {}},
      {15, setOf({W::fifteenSecond})},
      {16, setOf({W::parkingRefresh})},
      {30, setOf({W::fifteenSecond, W::autoRange})},
      {32, setOf({W::parkingRefresh})},
      {59, setOf({W::readerLamps})},
      {60, setOf({W::fifteenSecond, W::autoRange, W::parkingCountdown})},
      {61, setOf({W::staticDuplicates})},
      // Multiples of 15 and of 16, 59 or 61 run the 15-second branch only.
      {240, setOf({W::fifteenSecond, W::autoRange, W::parkingCountdown})},
      {885, setOf({W::fifteenSecond})},   // 15 x 59
      {915, setOf({W::fifteenSecond})},   // 15 x 61
      {976, setOf({W::parkingRefresh, W::staticDuplicates})},  // 16 x 61
      {1200, setOf({W::fifteenSecond, W::autoRange, W::parkingCountdown, W::noMatchList})},
      {86400, setOf({W::fifteenSecond, W::autoRange, W::parkingCountdown, W::noMatchList, W::dailyReset})},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_scheduledWorkAt(c.second), c.expected) << "second " << c.second;
}

}  // namespace
}  // namespace qhv
