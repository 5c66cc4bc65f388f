// The livery indexes: built from LiveriesScanned.xml with views into the one
// stored copy of each title, kept across a restart, emptied only at the next
// processing after a clear request; the similar-type alternatives; and the
// category check that logs each size class and switches off the optional
// classes without liveries.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "shell/display_values.h"
#include "liveries/liveries_scanned_xml.h"
#include "liveries/livery_service.h"
#include "test_livery_indexes_support.h"

namespace qhv {
namespace {

using test::livery;
using test::LiveryWorkTest;
using test::sortedKeys;
using test::titleTexts;
namespace fs = std::filesystem;

using IndexTest = LiveryWorkTest;

// Takes the livery indexes through building, skipping, clearing and rebuilding, and checks the
// lookups and log lines that come out of them. Records arrive either through LiveriesScanned.xml,
// which lf_processScannedLiveries reads and indexes, or through indexLiveries, which sorts a given
// list and calls gf_indexLiveriesList directly. Both ways fill the shared liveryIndexes and set
// liveriesProcessed, the flag by which a later processing knows that it can be skipped. Several
// tests compare data pointers because equal text would not show whether a view refers to the one
// stored copy.
void lf_installFixtureFile() {
  fs::copy_file(test::liveriesFixture("LiveriesScanned.xml"), "output/LiveriesScanned.xml",
                fs::copy_options::overwrite_existing);
}

// The airline and type must already be indexed, because the results of find are used without a
// check. The returned view points at the stored title, so its data pointer identifies that copy.
std::string_view lf_firstStoredTitle(std::string_view airline, std::string_view type) {
  return liveryIndexes.airlineIndex.find(airline)->second.find(type)->second.front().title;
}

TEST_F(IndexTest, ProcessingBuildsEveryIndexFromTheFile) {
  lf_installFixtureFile();
  lf_processScannedLiveries();
  const LiveryIndexes& idx = liveryIndexes;

  // The count of 11 outlasts the list it was taken from, which is empty once the indexes are
  // built.
  EXPECT_EQ(gf_display().scannedLiveryCount.load(), 11);
  EXPECT_TRUE(liveriesList.empty());
  EXPECT_TRUE(liveriesProcessed);
  EXPECT_EQ(sortedKeys(idx.airlineIndex), (std::vector<std::string>{"BAW", "DLH", "FDX", "KLM", "PVT", "ZZZ"}));

  // One airline and type keeps the file's sorted order; cargo and passenger
  // titles are split.
  const auto& dlhA320 = idx.airlineIndex.at("DLH").at("A320");
  ASSERT_EQ(dlhA320.size(), 2u);
  EXPECT_EQ(dlhA320[0].title, "Lufthansa A320");
  EXPECT_EQ(dlhA320[1].title, "Lufthansa A320 D-AIPA");
  EXPECT_EQ(titleTexts(idx.paxAirlineTypeLiveries.at("KLM").at("B744")), std::vector<std::string>{"KLM B744 Combi"});
  EXPECT_EQ(titleTexts(idx.cargoAirlineTypeLiveries.at("KLM").at("B744")), std::vector<std::string>{"KLM Cargo B744"});

  // A type with cargo liveries only has no passenger entry at all.
  EXPECT_FALSE(idx.paxAirlineTypeLiveries.contains("FDX"));
  EXPECT_FALSE(idx.paxTypeLiveries.contains("MD11"));
  EXPECT_EQ(titleTexts(idx.cargoTypeLiveries.at("MD11")), std::vector<std::string>{"FedEx MD11"});
  EXPECT_EQ(titleTexts(idx.paxTypeLiveries.at("A320")),
            (std::vector<std::string>{"Generic A320", "Lufthansa A320", "Lufthansa A320 D-AIPA"}));

  // Every other index points at the airline index's own text.
  EXPECT_EQ(idx.paxTypeLiveries.at("A320")[1].data(), dlhA320[0].title.data());
  EXPECT_EQ(idx.paxAirlineTypeLiveries.at("DLH").at("A320")[0].data(), dlhA320[0].title.data());
  ASSERT_TRUE(regcodeLiveries.contains("D-AIPA"));
  EXPECT_EQ(regcodeLiveries.at("D-AIPA").data(), dlhA320[1].title.data());

  EXPECT_TRUE(logHas("2 registration codes"));
  EXPECT_TRUE(logHas("6 airlines, 6 pax aircraft models and 2 cargo aircraft models"));
  EXPECT_TRUE(gf_hasLivery("KLM", "B744"));
  // KLM is indexed without an A320 and XXX is not indexed at all; both lookups must answer false,
  // even though other airlines do have an A320.
  EXPECT_FALSE(gf_hasLivery("KLM", "A320"));
  EXPECT_FALSE(gf_hasLivery("XXX", "A320"));
  EXPECT_EQ(lf_findIndexedTitle("FedEx MD11").data(), idx.airlineIndex.at("FDX").at("MD11")[0].title.data());
  // The lookup needs the whole title: the beginning of a stored one gives an empty view.
  EXPECT_TRUE(lf_findIndexedTitle("FedEx").empty());
}

TEST_F(IndexTest, RestartSkipsTheProcessingAndKeepsTheIndexes) {
  lf_installFixtureFile();
  lf_processScannedLiveries();
  const std::string_view stored = lf_firstStoredTitle("DLH", "A320");

  // With the file gone, a second processing that tried to read it would raise the reader's "not
  // found" error instead of passing quietly.
  fs::remove("output/LiveriesScanned.xml");
  // A record left in the list must be dropped even when the processing is skipped.
  liveriesList.push_back(livery("BAW", "A320", "Left over"));
  lf_processScannedLiveries();

  EXPECT_TRUE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
  EXPECT_TRUE(liveriesList.empty());
  EXPECT_EQ(liveryIndexes.airlineIndex.size(), 6u);
  // The same address as before, not just the same text, shows that the index was kept and not
  // rebuilt.
  EXPECT_EQ(lf_firstStoredTitle("DLH", "A320").data(), stored.data());
  EXPECT_TRUE(regcodeLiveries.contains("N123AB"));
}

TEST_F(IndexTest, ClearRequestEmptiesAtTheNextProcessingAndKeepsOldTitlesReadable) {
  lf_installFixtureFile();
  lf_processScannedLiveries();
  const std::string_view oldTitle = lf_firstStoredTitle("DLH", "A320");

  // Asked for from the window while the run may still match: nothing changes yet.
  gf_clearLiveryIndexes();
  EXPECT_TRUE(gf_hasLivery("DLH", "A320"));
  EXPECT_TRUE(regcodeLiveries.contains("D-AIPA"));

  // The flag is reset by hand so that the next call takes in the new file; the following test
  // leaves this to the livery service.
  liveriesProcessed = false;
  // The single new livery has no registration, so regcodeLiveries must end up empty, and any A320
  // entry still found would be a leftover.
  test::writeFile("output/LiveriesScanned.xml",
                  "<liveries><liv airl=\"BAW\" type=\"A319\" title=\"British Airways A319 new\"/></liveries>");
  lf_processScannedLiveries();
  EXPECT_FALSE(gf_hasLivery("DLH", "A320"));
  EXPECT_TRUE(gf_hasLivery("BAW", "A319"));
  EXPECT_TRUE(regcodeLiveries.empty());
  EXPECT_FALSE(liveryIndexes.paxTypeLiveries.contains("A320"));
  // A string view does not own its text, so emptying the indexes must not release the stored
  // titles while earlier results may still refer to them.
  EXPECT_EQ(oldTitle, "Lufthansa A320") << "a view kept from the emptied index must stay valid";

}

// The check box ticked while a processing runs: the tick marks the processing
// as not done and asks for the emptying, then the running processing marks
// itself done. The next start-up once emptied the indexes and then skipped
// the processing, leaving them empty for the rest of the process.
TEST_F(IndexTest, AClearAskedForDuringAProcessingIsFollowedByAProcessing) {
  lf_installFixtureFile();
  lf_readLiveriesScanned();  // the processing has read the file ...
  // Calling the steps one after another on a single thread reproduces the interleaving without
  // depending on timing: the tick falls between reading the file and building the indexes.
  InstalledLiveryService().clearLiveryIndexes();
  gf_indexLiveriesList();  // ... and builds the indexes after the tick
  // This is the state the test needs: the flag says done while the request to empty is still
  // waiting. If it did not hold, the checks below would prove nothing.
  ASSERT_TRUE(liveriesProcessed.load());

  test::writeFile("output/LiveriesScanned.xml",
                  "<liveries><liv airl=\"BAW\" type=\"A319\" title=\"British Airways A319 new\"/></liveries>");
  // The waiting request must outweigh the flag, so that emptying is followed by reading the file
  // again.
  lf_processScannedLiveries();
  EXPECT_FALSE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
  EXPECT_TRUE(gf_hasLivery("BAW", "A319"));
  EXPECT_FALSE(gf_hasLivery("DLH", "A320"));
  EXPECT_TRUE(liveriesProcessed.load());
}

TEST_F(IndexTest, SimilarTypesAndAirlineAlternatives) {
  indexLiveries({livery("DLH", "A319", "Lufthansa A319"), livery("BAW", "A321", "British Airways A321"),
                 livery("ZZZ", "C172", "Generic C172"), livery("ZZZ", "C182", "Generic C182"),
                 livery("ZZZ", "PA28", "Generic PA28")});
  const auto& similar = liveryIndexes.installedSimilarTypes;
  using Types = std::vector<std::string>;
  // Each list holds the installed members of the group without the key itself. A318 and A320 have
  // no livery here and still get entries, since an entry says what can stand in for a type.
  EXPECT_EQ(similar.at("A318"), (Types{"A319", "A321"}));
  EXPECT_EQ(similar.at("A319"), (Types{"A321"}));
  EXPECT_EQ(similar.at("A320"), (Types{"A319", "A321"}));
  EXPECT_EQ(similar.at("A321"), (Types{"A319"}));
  // C152 is in two groups; the definition that sorts first ("C152,C172") decides.
  EXPECT_EQ(similar.at("C152"), (Types{"C172"}));
  // A group of one, and members whose partners are not installed, add nothing.
  EXPECT_FALSE(similar.contains("PA28"));
  EXPECT_FALSE(similar.contains("C172"));
  EXPECT_FALSE(similar.contains("B744"));
  // The five keys are A318, A319, A320, A321 and C152.
  EXPECT_EQ(similar.size(), 5u);
  EXPECT_TRUE(logHas("5 similar model definitions"));

  const auto& dlh = liveryIndexes.airlineAlternatives.at("DLH");
  // DLH has just the A319, so it gets an entry for each type whose similar list contains A319. Its
  // own A319 gets none, because the one similar type, A321, has no DLH livery.
  EXPECT_EQ(sortedKeys(dlh), (Types{"A318", "A320", "A321"}));
  EXPECT_EQ(dlh.at("A318"), Types{"A319"});
  // The general list for A320 is A319 and A321; for DLH it shrinks to the type this airline has.
  EXPECT_EQ(dlh.at("A320"), Types{"A319"});
  EXPECT_EQ(dlh.at("A321"), Types{"A319"});
  const auto& baw = liveryIndexes.airlineAlternatives.at("BAW");
  EXPECT_EQ(sortedKeys(baw), (Types{"A318", "A319", "A320"}));
  EXPECT_EQ(baw.at("A318"), Types{"A321"});
  // ZZZ has C172 and C182 but no C152: its alternative is the type that decided.
  EXPECT_EQ(liveryIndexes.airlineAlternatives.at("ZZZ").at("C152"), Types{"C172"});

  EXPECT_EQ(gf_getAirlineAlternatives("DLH", "A320"), Types{"A319"});
  // A type without alternatives and an airline that is not indexed both give an empty list instead
  // of an error.
  EXPECT_TRUE(gf_getAirlineAlternatives("DLH", "A319").empty());
  EXPECT_TRUE(gf_getAirlineAlternatives("KLM", "A320").empty());
}

TEST_F(IndexTest, AlternativesAreShuffledInPlaceOnlyWhenRandom) {
  indexLiveries({livery("DLH", "A318", "Lufthansa A318"), livery("DLH", "A319", "Lufthansa A319"),
                 livery("DLH", "A321", "Lufthansa A321")});
  const std::vector<std::string> stored{"A318", "A319", "A321"};
  // SetUp turns RANDOM off, so the first call must return the stored, sorted order.
  EXPECT_EQ(gf_getAirlineAlternatives("DLH", "A320"), stored);

  RANDOM.value = true;
  std::set<std::vector<std::string>> orders;
  std::vector<std::string> last;
  // Three types have six orders, so 200 fair shuffles that all came out alike would be practically
  // impossible.
  for (int i = 0; i < 200; ++i) {
    last = gf_getAirlineAlternatives("DLH", "A320");
    orders.insert(last);
  }
  EXPECT_GT(orders.size(), 1u);
  // Putting an order into a set merges duplicates, so a size of 3 shows that shuffling neither
  // lost nor repeated a type.
  for (const auto& order : orders) EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), 3u);
  // A call with RANDOM on changes the shared index, so code that reads the list later cannot count
  // on sorted order.
  EXPECT_EQ(liveryIndexes.airlineAlternatives.at("DLH").at("A320"), last) << "the stored list is shuffled in place";
}

TEST_F(IndexTest, RandomTypesFallbackTypesAndIndexedAirlines) {
  indexLiveries({livery("ZZZ", "C172", "Generic C172"), livery("ZZZ", "PA28", "Generic PA28"),
                 livery("ZZZ", "CL60", "Generic CL60"), livery("ABCD", "A320", "Long code A320")});
  EXPECT_EQ(liveryIndexes.lightTypes, (std::vector<std::string>{"C172", "PA28"}));
  EXPECT_EQ(randomLightType(), "C172") << "RANDOM off takes the first";
  EXPECT_EQ(randomBuzjetType(), "CL60");
  // A class without installed types gives an empty string, which callers have to handle before
  // using it as a type.
  EXPECT_EQ(randomRotorcraftType(), "");
  RANDOM.value = true;
  std::set<std::string> drawn;
  // With two types and a fair draw, missing one of them in 100 tries is practically impossible, so
  // the comparison with the full set is stable.
  for (int i = 0; i < 100; ++i) drawn.insert(randomLightType());
  EXPECT_EQ(drawn, (std::set<std::string>{"C172", "PA28"}));

  // An empty string from the chooser means no type, so the result is an empty list and not a list
  // holding one empty type.
  EXPECT_TRUE(gf_getFallbackTypes([] { return std::string(); }).empty());
  EXPECT_EQ(gf_getFallbackTypes([] { return std::string("C172"); }), std::vector<std::string>{"C172"});

  std::vector<std::string> airlines = gf_getIndexedAirlines();
  // The order in which the airlines come back is not part of the check, so they are sorted before
  // comparing.
  std::sort(airlines.begin(), airlines.end());
  // The four-letter code ABCD comes back as ABC, so the result is not always the text that was
  // indexed.
  EXPECT_EQ(airlines, (std::vector<std::string>{"ABC", "ZZZ"}));
}

// One list of liveries with the exact log line it must produce; the name labels a failure.
struct CategoryLineCase {
  const char* name;
  std::vector<LiveryData> liveries;
  std::string line;
};

TEST_F(IndexTest, CategoryLineCountsPassengerAndCargoLiveries) {
  // The passenger part is written even when it is 0, while a cargo count of 0 is left out. A count
  // of 1 takes the ending "liverie" and other counts, 0 included, take "liveries".
  const std::vector<CategoryLineCase> cases{
      {"one of each",
       {livery("DLH", "A320", "Lufthansa A320"), livery("DLH", "B738", "Lufthansa Cargo B738", true)},
       "Category Large: 1 pax liverie and 1 cargo liverie"},
      {"three pax",
       {livery("DLH", "A320", "Lufthansa A320"), livery("DLH", "A321", "Lufthansa A321"),
        livery("BAW", "A319", "British Airways A319")},
       "Category Large: 3 pax liveries"},
      {"cargo only",
       {livery("FDX", "MD11", "FedEx MD11", true), livery("UPS", "MD11", "UPS MD11", true)},
       "Category Heavy: 0 pax liveries and 2 cargo liveries"},
  };
  for (const CategoryLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log keeps growing over the cases, so each one searches just the lines written after its
    // own mark.
    const std::size_t mark = logLines().size();
    // Each indexing starts its counts afresh: the second case must report 3 passenger liveries,
    // without the one from the first case.
    indexLiveries(c.liveries);
    const auto lines = logSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
  }
}

TEST_F(IndexTest, MissingOptionalClassIsSwitchedOffSavedAndDisabled) {
  // Both settings start switched on, so the test can tell the class that loses its setting,
  // rotorcraft, from the one that keeps it, light aircraft.
  HELICOPTERS.value = true;
  LIGHT_AIRCRAFT.value = true;
  indexLiveries({livery("ZZZ", "C172", "Generic C172"), livery("DLH", "A320", "Lufthansa A320")});

  EXPECT_TRUE(logHas("Category Rotorcraft: No livery found"));
  EXPECT_TRUE(logHas("HELICOPTERS temporarily switched off because you do not have Helicopters installed"));
  EXPECT_TRUE(logHas("Category Buzjets: No livery found"));
  EXPECT_TRUE(logHas("Category Light: 1 pax liverie"));
  EXPECT_TRUE(logHas("  C172"));
  EXPECT_FALSE(HELICOPTERS.value);
  // The recorder sees what the window would show: the box is disabled and also unticked, in step
  // with the setting.
  EXPECT_EQ(controls.enabled.at(HELICOPTERS.controlId), false);
  EXPECT_EQ(controls.checked.at(HELICOPTERS.controlId), false);
  EXPECT_EQ(controls.enabled.at(LIGHT_AIRCRAFT.controlId), true);
  EXPECT_EQ(controls.enabled.at(HIGH_PERF_AIRCRAFT.controlId), false);
  // The change must reach the parameters file too, not just the value in memory.
  const std::string saved = test::readFile(gf_parametersPath());
  EXPECT_NE(saved.find(R"(name="HELICOPTERS" value="false")"), std::string::npos) << saved;

  // Already off: only the category line, and the box disabled again.
  controls.enabled.clear();
  const std::size_t mark = logLines().size();
  indexLiveries({livery("ZZZ", "C172", "Generic C172")});
  const auto lines = logSince(mark);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Category Rotorcraft: No livery found"), lines.end());
  // The setting is already off by now, so the message about switching it off must not be repeated
  // on later runs.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& L) { return L.find("HELICOPTERS temporarily") != std::string::npos; }),
            0);
  EXPECT_EQ(controls.enabled.at(HELICOPTERS.controlId), false);

  // Liveries of the class found later only enable the box; the setting stays off.
  indexLiveries({livery("ZZZ", "EC35", "Generic EC35")});
  EXPECT_EQ(controls.enabled.at(HELICOPTERS.controlId), true);
  EXPECT_FALSE(HELICOPTERS.value);
}

TEST_F(IndexTest, InstalledTypesOfAClassAreLoggedTwentyToALine) {
  std::vector<LiveryData> liveries;
  std::vector<std::string> types;
  // Counting down hands the types over in reverse, from L45 to L01. The two-digit format makes
  // text order equal to number order, so sorting gives L01 to L45.
  for (int i = 45; i >= 1; --i) {
    types.push_back(fmt::format("L{:02}", i));
    liveries.push_back(livery("ZZZ", types.back(), "Generic " + types.back()));
  }
  // A second airline with L07 raises the livery count to 46 but adds no type, so the list of types
  // must stay at 45 without a repeat.
  liveries.push_back(livery("DLH", "L07", "Lufthansa L07"));
  indexLiveries(liveries);
  std::sort(types.begin(), types.end());

  EXPECT_EQ(liveryIndexes.lightTypes, types);
  // The range is half open and counts from 0: joined(0, 20) gives L01 to L20 behind the two-space
  // indent.
  const auto joined = [&](std::size_t first, std::size_t last) {
    return fmt::format("  {}", fmt::join(types.begin() + static_cast<std::ptrdiff_t>(first),
                                         types.begin() + static_cast<std::ptrdiff_t>(last), ","));
  };
  const auto lines = logLines();
  const auto category = std::find(lines.begin(), lines.end(), "Category Light: 46 pax liveries");
  ASSERT_NE(category, lines.end());
  ASSERT_GE(lines.end() - category, 4);
  EXPECT_EQ(*(category + 1), joined(0, 20));
  EXPECT_EQ(*(category + 2), joined(20, 40));
  // The remaining five types, L41 to L45, get a shorter line of their own.
  EXPECT_EQ(*(category + 3), joined(40, 45));
  // The next category follows directly, so the list ends without an empty line.
  EXPECT_EQ(*(category + 4), "Category Buzjets: No livery found");
}

}  // namespace
}  // namespace qhv
