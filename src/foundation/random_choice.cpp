// The random choices on the calling thread's engine.
#include "foundation/random_choice.h"

#include <algorithm>

#include "foundation/parameter_catalogue.h"

namespace qhv {

std::size_t gf_randomIndex(std::size_t COUNT) {
  if (!RANDOM.value.load() || COUNT < 2) return 0;
  return static_cast<std::size_t>(randomEngine()) % COUNT;
}

void gf_shuffle(std::span<std::string> TEXTS) {
  if (!RANDOM.value.load() || TEXTS.size() < 2) return;
  std::shuffle(TEXTS.begin(), TEXTS.end(), randomEngine);
}

double gf_randomVariation(double VALUE, double PERCENT) {
  const double sign = randomEngine() % 2 == 0 ? 1.0 : -1.0;
  const double variation = PERCENT > 0.0 ? VALUE * PERCENT / 100.0 : 0.0;
  return VALUE + sign * variation;
}

}  // namespace qhv
