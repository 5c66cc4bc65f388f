// The matching summary block of Log.txt.
#include "liveries/matching_summary.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "liveries/livery_matching.h"

namespace qhv {

namespace {

// Builds the summary block as a list of lines, from the match counters and the refused liveries
// handed in, and logs it line by line at the end. While no counter is above zero it logs nothing,
// even when refused liveries were passed. The counters are read here and not reset.
constexpr int BANNER_WIDTH = 64;
constexpr int CLOSING_BANNER_EXTRA = 36;
constexpr std::string_view summaryTitle = "live traffic livery matching summary";
constexpr std::string_view simulatorShortName = "P3D";

}  // namespace

void gf_logMatchingSummary(std::span<const std::string> failedLiveryLines) {
  const MatchStepCounts& counts = gf_matchStepCounts();
  if (std::none_of(counts.begin(), counts.end(), [](int64_t count) { return count > 0; })) return;

  std::vector<std::string> lines;
  lines.push_back(gf_starBanner(BANNER_WIDTH, 0, true, false, summaryTitle));
  lines.emplace_back("Matches at step: ");
  // Steps are numbered from 1 in the log, so counts[0] is shown as step 1; steps without matches
  // are listed too.
  for (std::size_t step = 0; step < counts.size(); ++step)
    lines.push_back(fmt::format("  {}: {}", step + 1, counts[step]));
  if (!failedLiveryLines.empty()) {
    lines.push_back(fmt::format("\nCould not be created by {}:", simulatorShortName));
    lines.insert(lines.end(), failedLiveryLines.begin(), failedLiveryLines.end());
  }
  lines.push_back(gf_starBanner(BANNER_WIDTH, CLOSING_BANNER_EXTRA, false, true, {}));
  for (const std::string& line : lines) gf_log(line);
}

}  // namespace qhv
