// The traffic queue: intake switch, due ticks, the engine's take from the
// front, and the cap that drops the oldest report with a log line at most
// once a minute.
#include <gtest/gtest.h>

#include "feed/traffic_queue.h"
#include "feed_test_support.h"

namespace qhv {
namespace {

// Drives the queue with reports that carry only a hexid, which is how they are told apart
// afterwards. Reports enter through append, are accepted only once intake is enabled, and leave
// front first through take's callback. The cap test hands the queue its own clock and captures the
// log, so a minute passes without waiting.
TrafficReport lf_report(uint32_t hexid) {
  TrafficReport report;
  report.hexid = hexid;
  return report;
}

size_t lf_count(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(TrafficQueue, KeepsReportsOnlyWhileIntakeIsEnabled) {
  TrafficQueue queue;
  EXPECT_FALSE(queue.append(lf_report(10001), 0));
  queue.setIntakeEnabled(true);
  EXPECT_TRUE(queue.append(lf_report(10002), 1234));
  EXPECT_TRUE(queue.append(lf_report(10003), 1235));
  EXPECT_TRUE(queue.append(lf_report(10004), 1236));
  std::vector<std::pair<uint32_t, int32_t>> taken;
  // The due tick comes out 3000 above the tick given to append, so 1234 becomes 4234. Taking two
  // leaves 10004 for clear to remove.
  EXPECT_EQ(queue.take(2, [&](TrafficReport&& R) { taken.emplace_back(R.hexid, R.position.dueTick); }), 2u);
  EXPECT_EQ(taken, (std::vector<std::pair<uint32_t, int32_t>>{{10002, 4234}, {10003, 4235}}));
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
}

TEST(TrafficQueue, DropsTheOldestPastTheCapAndLogsOnceAMinute) {
  test::LogCapture log;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The lambda captures now by reference, so adding to now moves the queue's clock.
  TrafficQueue queue(3, [&] { return now; });
  queue.setIntakeEnabled(true);
  for (uint32_t hexid = 10001; hexid <= 10006; ++hexid) queue.append(lf_report(hexid), 0);
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.droppedCount(), 3u);
  std::vector<uint32_t> left;
  queue.take(3, [&](TrafficReport&& r) { left.push_back(r.hexid); });
  EXPECT_EQ(left, (std::vector<uint32_t>{10004, 10005, 10006}));
  EXPECT_EQ(lf_count(log.text(), "trafficQueue is full"), 1u);
  EXPECT_TRUE(log.contains("==> trafficQueue is full (3 reports): 1 oldest report dropped\n"));

  // 10007 to 10009 refill the emptied queue and 10010 to 10012 each push one out. With the two
  // unlogged drops from before, 10013's and 10014's, the next line reports 7.
  for (uint32_t hexid = 10007; hexid <= 10012; ++hexid) queue.append(lf_report(hexid), 0);
  now += std::chrono::seconds(59);
  queue.append(lf_report(10013), 0);
  EXPECT_EQ(lf_count(log.text(), "trafficQueue is full"), 1u);
  now += std::chrono::seconds(1);
  queue.append(lf_report(10014), 0);
  EXPECT_EQ(lf_count(log.text(), "trafficQueue is full"), 2u);
  EXPECT_TRUE(log.contains("==> trafficQueue is full (3 reports): 7 oldest reports dropped\n"));
}

}  // namespace
}  // namespace qhv
