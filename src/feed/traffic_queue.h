// `trafficQueue`: the traffic reports on their way from the Traffic Reader
// thread to the engine's tick, guarded by `trafficMutex` together with the
// intake switch `trafficIntakeEnabled`. The reader appends at the back, the
// engine takes from the front. The queue has a cap far above normal load
// (the engine takes 200 reports a second); past it the oldest report goes,
// with a log line at most once a minute.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "feed/traffic_report.h"

namespace qhv {

// Ticks from the arrival of a report to the time its position is shown.
inline constexpr int32_t REPORT_DELAY_TICKS = 3000;

class TrafficQueue {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr size_t DEFAULT_CAP_REPORTS = 20000;
  static constexpr std::chrono::seconds FULL_LOG_INTERVAL{60};

  explicit TrafficQueue(size_t capReports = DEFAULT_CAP_REPORTS, Clock clock = nullptr);

  // The reader's append: when intake is enabled, the report is due at
  // tickCount + 3000 and goes to the back (the oldest report is dropped when
  // the queue is full). False when intake is off and the report was not kept.
  bool append(TrafficReport&& report, int32_t tickCount);

  // The engine's take: hands at most max reports from the front to intake,
  // one after the other, while `trafficMutex` is held; returns how many.
  template <class Intake>
  size_t take(size_t max, Intake&& intake) {
    std::lock_guard lock(mutex_);
    size_t taken = 0;
    while (taken < max && !reports_.empty()) {
      TrafficReport report = std::move(reports_.front());
      reports_.pop_front();
      ++taken;
      intake(std::move(report));
    }
    return taken;
  }

  void setIntakeEnabled(bool enabled);
  bool intakeEnabled() const;
  // Replaces the queue by an empty one (the engine's reset).
  void clear();
  size_t size() const;
  // Reports dropped because the queue was full, since the process began.
  uint64_t droppedCount() const;
  // `trafficMutex`, for a caller that must hold it across more than a take.
  std::mutex& mutex() { return mutex_; }

 private:
  mutable std::mutex mutex_;
  std::deque<TrafficReport> reports_;
  bool intakeEnabled_ = false;
  const size_t cap_;
  Clock clock_;
  uint64_t dropped_ = 0;
  uint64_t droppedSinceLog_ = 0;
  bool loggedFull_ = false;
  std::chrono::steady_clock::time_point lastFullLog_{};
};

// The program's one traffic queue.
TrafficQueue& gf_trafficQueue();

}  // namespace qhv
