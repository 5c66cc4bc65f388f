// The random choices: what RANDOM switches off, the range of the index, and
// the two outcomes of a variation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "foundation/parameter_catalogue.h"
#include "foundation/random_choice.h"

namespace qhv {
namespace {

// Checks the random index, the shuffle and the percent variation with the global RANDOM on and
// off, and that two threads do not share an engine. RANDOM is shared by the whole test program, so
// TearDown turns it on again after a test that cleared it. Random results are checked by
// repetition, with enough draws that a wrong verdict by chance is negligible.
class RandomChoiceTest : public ::testing::Test {
 protected:
  void TearDown() override { RANDOM.value = true; }
};

TEST_F(RandomChoiceTest, IndexStaysBelowItsCountAndReachesEveryValue) {
  RANDOM.value = true;
  std::set<std::size_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::size_t index = gf_randomIndex(7);
    ASSERT_LT(index, 7u);
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(gf_randomIndex(1), 0u);
  EXPECT_EQ(gf_randomIndex(0), 0u);
}

TEST_F(RandomChoiceTest, RandomOffGivesTheFirstEntryAndLeavesListsInOrder) {
  RANDOM.value = false;
  const std::vector<std::string> ordered{"A320", "A321", "B738", "B739", "E190"};
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(gf_randomIndex(5), 0u);
    std::vector<std::string> list = ordered;
    gf_shuffle(list);
    EXPECT_EQ(list, ordered);
  }
}

TEST_F(RandomChoiceTest, ShuffleKeepsTheEntriesAndChangesTheOrder) {
  const std::vector<std::string> ordered{"A320", "A321", "B738", "B739", "E190", "CRJ9"};
  bool changed = false;
  // One shuffle may happen to return the original order, about once in 720 if all orders of six
  // entries are equally likely, so only 50 unchanged shuffles in a row fail the test.
  for (int i = 0; i < 50 && !changed; ++i) {
    std::vector<std::string> list = ordered;
    gf_shuffle(list);
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), ordered.begin(), ordered.end()));
    changed = list != ordered;
  }
  EXPECT_TRUE(changed);
}

TEST_F(RandomChoiceTest, VariationMovesUpOrDownByThePercentAndIgnoresRandom) {
  RANDOM.value = false;
  std::set<double> seen;
  // 10 percent of 200 is 20, so the results are 180 and 220, and both must turn up within 200
  // draws.
  for (int i = 0; i < 200; ++i) seen.insert(gf_randomVariation(200.0, 10.0));
  EXPECT_EQ(seen, (std::set<double>{180.0, 220.0}));
  EXPECT_EQ(gf_randomVariation(200.0, 0.0), 200.0);
  EXPECT_EQ(gf_randomVariation(200.0, -5.0), 200.0);
}

TEST_F(RandomChoiceTest, EveryThreadHasAnEngineOfItsOwn) {
  const std::mt19937* mine = &randomEngine;
  const std::mt19937* other = nullptr;
  // The engine of the ended thread is gone; its address may be compared but not dereferenced.
  std::thread([&] { other = &randomEngine; }).join();
  EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace qhv
