// Refused creations: the status of each, the count over all refusals with
// error 81 at the 20th, the hexid livery cache that forgets refused titles,
// the lines for the matching summary, and the no-match list in the log.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/user_errors.h"
#include "liveries/creation_failures.h"
#include "simlink/sim_link_service.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

using test::SimLinkTest;

class CreationFailuresTest : public SimLinkTest {
 protected:
  // An aircraft whose livery title is a view into title, as into the indexes.
  static AircraftData aircraft(const std::string& callsign, std::string_view title, std::string type = "A320",
                               std::string airline = "DLH") {
    AircraftData a;
    a.callsign = callsign;
    // No copy is made here, so the string behind title has to live until creationFailed has
    // returned.
    a.liveryTitle = title;
    a.type = std::move(type);
    a.airline = std::move(airline);
    return a;
  }
  // Refuses the creation of count aircraft with titles "Livery 1".. (or
  // always the same title); false when one of them threw.
  bool refuse(int count, bool sameTitle = false) {
    for (int i = 0; i < count; ++i) {
      // The string dies at the end of each round, so the record can't rely on the view it was
      // given.
      const std::string title = sameTitle ? "Livery" : fmt::format("Livery {}", i + 1);
      try {
        failures.creationFailed(aircraft(fmt::format("CS{}", i + 1), title));
      } catch (const UserErrorException&) {
        // The remaining aircraft are skipped after a throw, so false also means that fewer than
        // count refusals may have been made.
        return false;
      }
    }
    return true;
  }

  CreationFailures failures;
};

// The same sentence goes to the status and to the log, and the title is looked up by its full
// text: another A320 livery is not taken as failed.
TEST_F(CreationFailuresTest, ARefusalShowsItsStatusAndIsRemembered) {
  const std::string title = "Airbus A320 Lufthansa";
  failures.creationFailed(aircraft("DLH4AB", title));
  EXPECT_EQ(shown.back(), "S:DLH4AB 'Airbus A320 Lufthansa' could not be created by your Sim!");
  EXPECT_TRUE(logHas("\nDLH4AB 'Airbus A320 Lufthansa' could not be created by your Sim!\n"));
  EXPECT_TRUE(failures.isFailedLivery("Airbus A320 Lufthansa"));
  EXPECT_FALSE(failures.isFailedLivery("Airbus A320 Condor"));
}

TEST_F(CreationFailuresTest, RefusedTitlesOutliveTheLiveryIndexesTheyCameFrom) {
  {
    // The string owned here plays the part of a livery index. It is freed at the end of the block,
    // so the checks after it read the record's own copy of the title.
    auto indexes = std::make_unique<std::string>("Boeing 737-800 Ryanair");
    failures.creationFailed(aircraft("RYR1", *indexes, "B738", "RYR"));
  }
  ASSERT_EQ(failures.failedLiveries().size(), 1u);
  EXPECT_EQ(failures.failedLiveries()[0], "Boeing 737-800 Ryanair");
}

TEST_F(CreationFailuresTest, NothingIsCountedOnceTheRunStops) {
  for (std::atomic<bool>* flag : {&stopRequested, &closeRequested}) {
    *flag = true;
    // With 25 refusals the limit of 20 would be passed if they were counted, so a true result
    // shows that the stop flags are looked at before the count. Each flag is tried alone and put
    // back to false for the next round.
    EXPECT_TRUE(refuse(25));
    *flag = false;
  }
  EXPECT_TRUE(failures.failedLiveries().empty());
  EXPECT_TRUE(failures.failedLiveryLines().empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(CreationFailuresTest, TheTwentiethRefusalRaisesError81) {
  // The first round uses 19 different titles and the second the same one 19 times, so the limit is
  // shown to count refusals, not distinct titles.
  for (const bool sameTitle : {false, true}) {
    failures = CreationFailures{};
    // Both rounds write to one log. Searching from this offset keeps the error of the first round
    // from being found in the second.
    const std::size_t logStart = logText().size();
    ASSERT_TRUE(refuse(19, sameTitle)) << "the 19th refusal only shows its status";
    EXPECT_EQ(logText().find("Error 81", logStart), std::string::npos);
    try {
      failures.creationFailed(aircraft("CS20", "Livery"));
      ADD_FAILURE() << "no error at the 20th refusal";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(e.code(), 81);
      EXPECT_STREQ(e.what(), "81: There are too many liveries that could not be created by P3D!, see Log.txt");
    }
    // The refusal that raises the error is itself recorded first: 19 + 1 = 20 entries, even if
    // they are all alike.
    EXPECT_EQ(failures.failedLiveries().size(), 20u) << (sameTitle ? "the same title counts each time" : "");
    EXPECT_NE(logText().find("\n\n===> Error 81, There are too many liveries that could not be created by P3D!\n\n", logStart),
              std::string::npos);
    // The 20th aircraft still gets its own status before the error is thrown.
    EXPECT_EQ(shown.back(), "S:CS20 'Livery' could not be created by your Sim!");
  }
}

// A reset between runs leaves the count alone: 10 + 9 = 19 refusals pass, and the next one throws
// although the current run has seen just 9.
TEST_F(CreationFailuresTest, RefusalsCountAcrossRunResets) {
  ASSERT_TRUE(refuse(10));
  failures.resetForRun();
  ASSERT_TRUE(refuse(9));
  EXPECT_THROW(failures.creationFailed(aircraft("CS20", "Livery 20")), UserErrorException);
}

TEST_F(CreationFailuresTest, TheCacheForgetsATitleOnceItWasRefused) {
  const std::string lufthansa = "Airbus A320 Lufthansa", condor = "Airbus A320 Condor";
  failures.cacheLivery(0x3C6444, lufthansa);
  // Two aircraft share one title, so a single refusal has to make both entries unusable.
  failures.cacheLivery(0x3C6445, lufthansa);
  failures.cacheLivery(0x3C4B26, condor);
  EXPECT_EQ(failures.cachedLivery(0x3C6444), lufthansa);
  EXPECT_EQ(failures.cachedLivery(0x999999), "");

  failures.creationFailed(aircraft("DLH4AB", lufthansa));
  // Forgetting happens at lookup, not at the refusal. Of three entries, this lookup drops the
  // first and leaves 2; the lookup of 0x3C6445 below drops the second and leaves 1. Checking the
  // count before the lookups would give a different number.
  EXPECT_EQ(failures.cachedLivery(0x3C6444), "");
  EXPECT_EQ(failures.cachedLiveryCount(), 2u) << "the entry is forgotten";
  EXPECT_EQ(failures.cachedLivery(0x3C6445), "");
  EXPECT_EQ(failures.cachedLivery(0x3C4B26), condor);
  EXPECT_EQ(failures.cachedLiveryCount(), 1u);

  failures.resetForRun();
  EXPECT_EQ(failures.cachedLiveryCount(), 0u);
  EXPECT_TRUE(failures.isFailedLivery(lufthansa)) << "refusals stay for the life of the process";
}

TEST_F(CreationFailuresTest, SummaryLinesNameEachRefusedTypeAndAirlineOnce) {
  const std::string title = "Some livery";
  failures.creationFailed(aircraft("DLH1", title, "A320", "DLH"));
  failures.creationFailed(aircraft("DLH2", title, "A320", "DLH"));
  failures.creationFailed(aircraft("RYR1", title, "B738", "RYR"));
  std::vector<std::string> lines = failures.failedLiveryLines();
  // The order of the lines is not part of what is tested, so they are sorted before the
  // comparison.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"  A320 DLH", "  B738 RYR"}));
}

// The keys come out sorted, whatever order they were added in: DLH goes in first here, yet BAW is
// logged first. An empty list writes nothing at all, not even the heading.
TEST_F(CreationFailuresTest, TheNoMatchListIsLoggedOnlyWithLogOnAndKeysInIt) {
  const struct {
    const char* what;
    bool log;
    std::vector<std::string> keys;
    std::string expected;
  } cases[] = {
      {"logged", true, {"DLH A320 D-AIZZ", "BAW A388 G-XLEA"},
       "\nNo match found for:\nBAW A388 G-XLEA\nDLH A320 D-AIZZ\n\n"},
      {"LOG off", false, {"DLH A320 D-AIZZ"}, ""},
      {"empty list", true, {}, ""},
  };
  for (const auto& c : cases) {
    CreationFailures fresh;
    for (const auto& key : c.keys) fresh.addFailedModel(key);
    LOG.value = c.log;
    const std::string before = logText();
    fresh.logNoMatchList();
    // The cases share one log, so just the part added since before was read is compared.
    EXPECT_EQ(logText().substr(before.size()), c.expected) << c.what;
  }
}

TEST_F(CreationFailuresTest, TheRunServiceReachesTheProgramsRecord) {
  // This is the one record shared by the whole process, reached here by reference; the service and
  // gf_cachedLivery are expected to work on the same one. Clearing the livery cache leaves the
  // no-match list in place, while resetForRun empties that too.
  CreationFailures& program = gf_creationFailures();
  const std::string title = "Airbus A320 Lufthansa";
  program.cacheLivery(0x3C6444, title);
  program.addFailedModel("DLH A320 D-AIZZ");
  SimLinkRunService service;
  service.logNoMatchList();
  EXPECT_TRUE(logHas("\nNo match found for:\nDLH A320 D-AIZZ\n\n"));
  service.clearLiveryCache();
  EXPECT_EQ(gf_cachedLivery(0x3C6444), "");
  EXPECT_TRUE(program.isFailedModel("DLH A320 D-AIZZ")) << "the list lasts the run";
  service.resetForRun();
  EXPECT_FALSE(program.isFailedModel("DLH A320 D-AIZZ"));
}

}  // namespace
}  // namespace qhv
