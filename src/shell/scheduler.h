// The one-second scheduler: which work runs in which simulator second of a
// run. The periods are data; mainLoopStep and periodicTasks carry out what
// this table decides.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace qhv {

enum class ScheduledWork : int {
  fifteenSecond,     // reference position, sim time, reserved stand, re-read, periodicTasks
  parkingRefresh,    // updateStaticParking without status, unless a parking update runs
  readerLamps,       // gf_updateReaderLamps
  staticDuplicates,  // removal of a static aircraft that duplicates a live one
  autoRange,         // gf_autoRange when AUTO_RANGE is on
  parkingCountdown,  // the 20-minute parking renewal countdown, one minute less
  noMatchList,       // gf_logNoMatchList
  dailyReset,        // counter back to 0, matching summary, livery cache emptied
  count
};

using ScheduledSet = std::bitset<static_cast<size_t>(ScheduledWork::count)>;

struct SchedulePeriod {
  ScheduledWork work;
  int32_t period_S;
  // Work of the 15-second branch runs inside periodicTasks; the other periods
  // run only in seconds that are not a multiple of 15.
  bool insideFifteen;
};

inline constexpr std::array<SchedulePeriod, 8> schedulePeriods = {{
    {ScheduledWork::fifteenSecond, 15, false},
    {ScheduledWork::parkingRefresh, 16, false},
    {ScheduledWork::readerLamps, 59, false},
    {ScheduledWork::staticDuplicates, 61, false},
    {ScheduledWork::autoRange, 30, true},
    {ScheduledWork::parkingCountdown, 60, true},
    {ScheduledWork::noMatchList, 1200, true},
    {ScheduledWork::dailyReset, 86400, true},
}};

// The work due in simulator second second (the counter after its increment).
ScheduledSet gf_scheduledWorkAt(int32_t second);

}  // namespace qhv
