// The scheduler's decision for one simulator second.
#include "shell/scheduler.h"

namespace qhv {

ScheduledSet gf_scheduledWorkAt(int32_t second) {
  ScheduledSet due;
  const bool fifteen = second % 15 == 0;
  for (const auto& row : schedulePeriods) {
    if (second % row.period_S != 0) continue;
    if (row.insideFifteen || row.work == ScheduledWork::fifteenSecond || !fifteen)
      due.set(static_cast<size_t>(row.work));
  }
  return due;
}

}  // namespace qhv
