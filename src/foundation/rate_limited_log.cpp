// The rate-limited log channel.
#include "foundation/rate_limited_log.h"

#include <fmt/format.h>

#include "foundation/log.h"

namespace qhv {

RateLimitedLog::RateLimitedLog(std::string what, Clock clock)
    : what_(std::move(what)), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void RateLimitedLog::log(std::string_view text) {
  const auto now = clock_();
  // Must run before lastMessage_ is updated, since flushAt measures the quiet time from the
  // previous message. It also comes before the counting, so a due summary covers earlier messages
  // only.
  flushAt(now);
  lastMessage_ = now;
  if (singleLeft_ > 0) {
    --singleLeft_;
    gf_logUnlessStopping(text);
    // The summaries count from the last single line on.
    if (singleLeft_ == 0) windowStart_ = now;
    return;
  }
  ++counted_;
  last_.assign(text);
}

void RateLimitedLog::flush() { flushAt(clock_()); }

void RateLimitedLog::flushAt(std::chrono::steady_clock::time_point now) {
  if (singleLeft_ > 0) return;
  if (now - windowStart_ < SUMMARY_INTERVAL_S) return;
  if (counted_ > 0) {
    gf_logUnlessStopping(fmt::format("{} {} unreadable in the last minute, last: {}", counted_, what_, last_));
    counted_ = 0;
    // The window restarts only with a summary. If messages stop at 20 s and the summary is written
    // at 60 s, single lines return at 120 s at the earliest.
    windowStart_ = now;
  } else if (now - lastMessage_ >= SUMMARY_INTERVAL_S) {
    singleLeft_ = SINGLE_LINES;  // a quiet minute: single lines again
  }
}

}  // namespace qhv
