// A log channel for messages that outside input can produce at any rate (an
// unreadable datagram, a refused line): the first few lines are written one
// by one; after that the channel counts them and writes one summary line a
// minute, "{} {} unreadable in the last minute, last: {}", while they go on.
// A minute without any such message opens the channel again. Each channel
// belongs to one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qhv {

class RateLimitedLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::size_t SINGLE_LINES = 10;
  static constexpr std::chrono::seconds SUMMARY_INTERVAL_S{60};

  // WHAT names the messages in the summary ("traffic lines"); CLOCK is the
  // steady clock unless a test gives its own.
  explicit RateLimitedLog(std::string what, Clock clock = nullptr);

  // Writes TEXT, or counts it once the single lines are used up.
  void log(std::string_view text);
  // Writes the summary when a minute of counted messages is over; called by
  // the owner's thread now and then (it also happens in log()).
  void flush();

  // Messages counted and not yet summarised.
  std::size_t pending() const { return counted_; }

 private:
  void flushAt(std::chrono::steady_clock::time_point now);

  const std::string what_;
  Clock clock_;
  std::size_t singleLeft_ = SINGLE_LINES;
  std::size_t counted_ = 0;
  std::string last_;
  std::chrono::steady_clock::time_point windowStart_{};
  std::chrono::steady_clock::time_point lastMessage_{};
};

}  // namespace qhv
