// The random choices on the calling thread's engine.
#include "foundation/random_choice.h"

#include <algorithm>

#include "foundation/parameter_catalogue.h"

namespace qhv {

std::size_t gf_randomIndex(std::size_t count) {
  // With RANDOM off or fewer than two choices the engine is not advanced. For count 0 the result 0
  // is no valid index, so callers must check for an empty list.
  if (!RANDOM.value.load() || count < 2) return 0;
  return static_cast<std::size_t>(randomEngine()) % count;
}

void gf_shuffle(std::span<std::string> texts) {
  if (!RANDOM.value.load() || texts.size() < 2) return;
  std::shuffle(texts.begin(), texts.end(), randomEngine);
}

double gf_randomVariation(double value, double percent) {
  // Drawn even when percent is 0. For 200 and 10 the result is 220 or 180.
  const double sign = randomEngine() % 2 == 0 ? 1.0 : -1.0;
  const double variation = percent > 0.0 ? value * percent / 100.0 : 0.0;
  return value + sign * variation;
}

}  // namespace qhv
