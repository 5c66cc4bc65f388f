// The scheduler's decision for one simulator second.
#include "shell/scheduler.h"

namespace qhv {

ScheduledSet gf_scheduledWorkAt(int32_t SECOND) {
  ScheduledSet due;
  const bool fifteen = SECOND % 15 == 0;
  for (const auto& row : schedulePeriods) {
    if (SECOND % row.period_S != 0) continue;
    if (row.insideFifteen || row.work == ScheduledWork::fifteenSecond || !fifteen)
      due.set(static_cast<size_t>(row.work));
  }
  return due;
}

}  // namespace qhv
