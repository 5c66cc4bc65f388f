// The matching summary block of Log.txt: nothing before the first live
// match, then every step's count between the two banners, and the refused
// types and airlines only when there are any.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "liveries/livery_matching.h"
#include "liveries/matching_summary.h"
#include "test_livery_indexes_support.h"

namespace qhv {
namespace {

using test::livery;

class SummaryTest : public test::LiveryWorkTest {
 protected:
  void matchTimes(const std::string& airline, const std::string& type, int times) {
    for (int i = 0; i < times; ++i) {
      AircraftData aircraft;
      aircraft.airline = airline;
      aircraft.type = type;
      aircraft.sizeClass = gf_getSizeClass(type);
      matchLivery(aircraft, {});
    }
  }

  // The block as it must appear, for the counts at this moment.
  static std::vector<std::string> expectedBlock(const std::vector<std::string>& failed) {
    std::vector<std::string> lines{
        "", std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*'),
        "Matches at step: "};
    for (std::size_t i = 0; i < 6; ++i) lines.push_back(fmt::format("  {}: {}", i + 1, gf_matchStepCounts()[i]));
    if (!failed.empty()) {
      lines.emplace_back("");
      lines.emplace_back("Could not be created by P3D:");
      lines.insert(lines.end(), failed.begin(), failed.end());
    }
    lines.push_back(std::string(100, '*'));
    lines.emplace_back("");
    return lines;
  }
};

TEST_F(SummaryTest, NothingIsWrittenBeforeTheFirstLiveMatch) {
  const MatchStepCounts& counts = gf_matchStepCounts();
  if (std::any_of(counts.begin(), counts.end(), [](int64_t c) { return c > 0; })) {
    GTEST_SKIP() << "an earlier test of this process matched live aircraft";
  }
  const std::size_t mark = logLines().size();
  const std::vector<std::string> failed{"  B744 KLM"};
  gf_logMatchingSummary(failed);
  EXPECT_TRUE(logSince(mark).empty());
}

TEST_F(SummaryTest, BlockListsEveryStepAndTheRefusedModels) {
  indexLiveries({livery("DLH", "A320", "Lufthansa A320"), livery("PAX", "C152", "Pax C152")});
  LOG.value = false;
  const MatchStepCounts before = gf_matchStepCounts();
  matchTimes("DLH", "A320", 10);
  matchTimes("QQQ", "C152", 3);
  const MatchStepCounts& after = gf_matchStepCounts();
  EXPECT_EQ(after[1] - before[1], 10);
  EXPECT_EQ(after[4] - before[4], 3);

  const std::vector<std::string> failed{"  B744 KLM", "  A320 DLH"};
  std::size_t mark = logLines().size();
  gf_logMatchingSummary(failed);
  EXPECT_EQ(logSince(mark), expectedBlock(failed));

  // The counts stay; without refused models the block has no such part.
  mark = logLines().size();
  gf_logMatchingSummary({});
  EXPECT_EQ(logSince(mark), expectedBlock({}));
  EXPECT_EQ(gf_matchStepCounts(), after);
}

}  // namespace
}  // namespace qhv
