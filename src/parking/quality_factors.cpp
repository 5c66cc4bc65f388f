// The quality factors of the park airport's stands.
#include "parking/quality_factors.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include <fmt/format.h>

namespace qhv {

namespace {

// A stand with one option on one weekday in one slot scores 20 + 10000 + 100 + 2 = 10122, which
// gives 63. The highest score, 4000 + 10000 + 700 + 1200 = 15900, gives 99.
constexpr double SCORE_TO_FACTOR = 0.00625;
constexpr int32_t REAL_TEXT_ALONE_FROM = 45;

// The score of STAND's numbered options of one kind.
int64_t lf_score(const Stand& stand, int32_t real) {
  int64_t count = 0;
  int64_t slots = 0;
  std::bitset<8> weekdays;
  for (const StandOption& option : stand.options) {
    if (option.number == 0 || option.real != real) continue;
    ++count;
    slots += static_cast<int64_t>(option.slots.count());
    // Days outside 1 to 7 add no weekday, though their slots still count. The test also keeps
    // set() from throwing on an index beyond the eight bits.
    if (option.weekday >= 1 && option.weekday <= 7) weekdays.set(static_cast<std::size_t>(option.weekday));
  }
  // Without this return a stand with no option of the kind would still get the base of 10000.
  if (count == 0) return 0;
  return std::min<int64_t>(20 * count, 4000) + 10000 + 100 * static_cast<int64_t>(weekdays.count()) +
         2 * std::min<int64_t>(slots, 600);
}

// standCount must not be 0; the caller makes sure of it, since finding an option means there is a
// stand.
int32_t lf_factor(int64_t totalScore, std::size_t standCount) {
  const double mean = static_cast<double>(totalScore) / static_cast<double>(standCount);
  return static_cast<int32_t>(std::clamp<long>(std::lround(mean * SCORE_TO_FACTOR), 0, 100));
}

}  // namespace

QualityFactors gf_calcQualityFactors(const std::vector<Stand>& stands) {
  const bool anyOption = std::any_of(stands.begin(), stands.end(), [](const Stand& s) { return !s.options.empty(); });
  if (!anyOption) return {};
  int64_t real = 0;
  int64_t soft = 0;
  // Stands without a use add 0 but still divide the mean: scores of 10122 and 0 average 5061, a
  // factor of 32.
  for (const Stand& stand : stands) {
    real += lf_score(stand, 1);
    soft += lf_score(stand, 0);
  }
  return {lf_factor(real, stands.size()), lf_factor(soft, stands.size())};
}

std::string formatQualityFactors(const QualityFactors& factors) {
  if (factors.real < 0 && factors.soft < 0) return "  ";
  if (factors.real < REAL_TEXT_ALONE_FROM) return fmt::format("{:2}/{:2}", factors.real, factors.soft);
  return fmt::format("{:2}", factors.real);
}

}  // namespace qhv
