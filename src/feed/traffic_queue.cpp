// The traffic queue's append with its cap, and the intake switch.
#include "feed/traffic_queue.h"

#include <fmt/format.h>

#include "foundation/log.h"

namespace qhv {

// A cap of 0 becomes 1, so append finds a report to pop whenever it sees the queue full.
TrafficQueue::TrafficQueue(size_t capReports, Clock clock)
    : cap_(capReports > 0 ? capReports : 1),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

bool TrafficQueue::append(TrafficReport&& report, int32_t tickCount) {
  std::lock_guard lock(mutex_);
  if (!intakeEnabled_) return false;
  // For example, a report arriving at tick 5000 is due at tick 8000.
  report.position.dueTick = tickCount + REPORT_DELAY_TICKS;
  if (reports_.size() >= cap_) {
    reports_.pop_front();
    ++dropped_;
    ++droppedSinceLog_;
    const auto now = clock_();
    // The first drop is logged at once. Later ones add up in droppedSinceLog_ until
    // FULL_LOG_INTERVAL has passed, so the next line gives the sum since the last one, while
    // dropped_ keeps the total.
    if (!loggedFull_ || now - lastFullLog_ >= FULL_LOG_INTERVAL) {
      gf_logWarning(fmt::format("trafficQueue is full ({} reports): {} oldest report{} dropped", cap_, droppedSinceLog_,
                                droppedSinceLog_ == 1 ? "" : "s"));
      loggedFull_ = true;
      lastFullLog_ = now;
      droppedSinceLog_ = 0;
    }
  }
  reports_.push_back(std::move(report));
  return true;
}

void TrafficQueue::setIntakeEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  intakeEnabled_ = enabled;
}

bool TrafficQueue::intakeEnabled() const {
  std::lock_guard lock(mutex_);
  return intakeEnabled_;
}

void TrafficQueue::clear() {
  std::deque<TrafficReport> old;
  {
    // Only the swap needs the lock; the old reports are destroyed when the outer block ends,
    // without holding up the reader's append.
    std::lock_guard lock(mutex_);
    old.swap(reports_);
  }
}

size_t TrafficQueue::size() const {
  std::lock_guard lock(mutex_);
  return reports_.size();
}

uint64_t TrafficQueue::droppedCount() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

TrafficQueue& gf_trafficQueue() {
  static TrafficQueue queue;
  return queue;
}

}  // namespace qhv
