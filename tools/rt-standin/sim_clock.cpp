// The simulator's time from the program's "Qs123" lines.
#include "sim_clock.h"

#include <charconv>
#include <cstdint>

namespace qhv::standin {

namespace {

// Keeps the latest simulator time with the wall time it came in, and works out other times from
// that pair under a mutex.
constexpr std::string_view SIM_TIME_PREFIX = "Qs123=";
constexpr double MS_PER_S = 1000.0;

}  // namespace

bool SimClock::take(std::string_view line, double wallS) {
  if (!line.starts_with(SIM_TIME_PREFIX)) return false;
  line.remove_prefix(SIM_TIME_PREFIX.size());
  int64_t milliseconds = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), milliseconds);
  // A malformed or non-positive value leaves the last reading in place.
  if (error != std::errc{} || end != line.data() + line.size() || milliseconds <= 0) return false;
  std::lock_guard lock(mutex_);
  last_ = Reading{static_cast<double>(milliseconds) / MS_PER_S, wallS};
  return true;
}

std::optional<double> SimClock::at(double wallS) const {
  std::lock_guard lock(mutex_);
  if (!last_) return std::nullopt;
  // A reading of 500 taken at wall time 1000 gives 503 at 1003.
  return last_->simS + (wallS - last_->wallS);
}

}  // namespace qhv::standin
