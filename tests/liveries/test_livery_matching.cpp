// The livery matching cascade over a small installed set: which step finds
// which title for live aircraft (with the step counts, log lines and FSLTL
// flag) and for static aircraft on a stand, the choice that avoids special
// liveries, the matching depth, and refused titles.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "liveries/livery_matching.h"
#include "test_livery_indexes_support.h"

namespace qhv {
namespace {

using test::livery;

// The tests depend on what is missing here as much as on what is present. DLH has an A319 but no
// A318, so an A318 has to look for a similar type; AAA and QQQ own nothing, so they fall through
// to the later steps. An added entry can change the expected step of several table rows.
std::vector<LiveryData> lf_installedSet() {
  return {
      livery("DLH", "A320", "Lufthansa A320"),
      livery("DLH", "A320", "Lufthansa A320 D-AIPR", false, "D-AIPR"),
      livery("DLH", "A320", "Lufthansa A320 Star Alliance"),
      livery("DLH", "A319", "Lufthansa A319"),
      livery("DLH", "A321", "Lufthansa A321 Retro"),
      livery("DLH", "A321", "Lufthansa A321 a"),
      livery("DLH", "A321", "Lufthansa A321 b"),
      livery("DLH", "MD11", "Lufthansa MD11"),
      livery("DLH", "B738", "Lufthansa B738"),
      livery("DLH", "B744", "FSLTL_Lufthansa B744"),
      livery("CLH", "A320", "CityLine A320"),
      livery("", "A320", "No airline A320"),
      livery("ZZZ", "A320", "Generic A320"),
      livery("ZZZ", "C172", "Generic C172"),
      livery("PVT", "C172", "Private C172"),
      livery("PAX", "C152", "Pax C152"),
      livery("XYZ", "C152", "Cargo Air C152", true),
      livery("FDX", "MD11", "FedEx MD11", true),
      livery("FDX", "MD11", "FedEx MD11 Pax"),
      livery("BAW", "B77W", "British Airways B77W"),
      livery("USF", "F16", "Viper F16"),
      livery("KLM", "B744", "KLM B744 Retro"),
  };
}

// Leaves liveryTitle empty, which matters for matchLiveryAtStand: an aircraft that already has a
// title keeps it and no search is made.
AircraftData lf_aircraft(std::string airline, std::string type, std::string registration = {}, bool cargo = false) {
  AircraftData aircraft;
  aircraft.airline = std::move(airline);
  aircraft.type = std::move(type);
  aircraft.registration = std::move(registration);
  aircraft.callsign = "TST123";
  // The type parameter was moved from above, so the class has to be read from aircraft.type. The
  // cascade treats light, large, heavy and high performance types differently, so a missing class
  // would change the steps that are tried.
  aircraft.sizeClass = gf_getSizeClass(aircraft.type);
  aircraft.cargo = cargo;
  return aircraft;
}

// Gives each test the same indexed set and a way to learn the step of a live match, which is seen
// here only through the global step counts.
class MatchingTest : public test::LiveryWorkTest {
 protected:
  void SetUp() override {
    LiveryWorkTest::SetUp();
    indexLiveries(lf_installedSet());
    // These two titles are the ones the tests expect to be passed over while others are on offer.
    // Their registrations still lead to them directly: D-AIRS gives the A321 Retro at step 1.
    lf_mergeRegcodes(
        {{"Lufthansa A321 Retro", {"D-AIRR", "D-AIRS"}, true}, {"KLM B744 Retro", {"PH-RET", "PH-REU"}, true}});
  }

  // The title is a copy, so a result stays valid after its aircraft is gone, as in the loops that
  // keep only the titles.
  struct LiveResult {
    std::string title;
    int step = 0;  // 0: no step counted
  };

  // Matches a live aircraft and tells the step from the counts.
  LiveResult matchLive(AircraftData& aircraft, FailedLiveries failed = {}) {
    // The counts run on from one match to the next, so a copy taken before the call is compared
    // with the counts after it. Absolute values would depend on the matches made earlier.
    const MatchStepCounts before = gf_matchStepCounts();
    matchLivery(aircraft, failed);
    LiveResult result{std::string(aircraft.liveryTitle), 0};
    // Index 0 stands for step 1, hence the plus one: a change at index 3 is reported as step 4. If
    // no count changes, the step stays 0.
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (gf_matchStepCounts()[i] != before[i]) result.step = static_cast<int>(i) + 1;
    }
    return result;
  }
};

// The rows below fill the fields by position, so a field added or moved here shifts the meaning of
// each row.
struct LiveCase {
  const char* name;
  int depth;
  const char* airline;
  const char* type;
  const char* registration;
  bool cargo;
  const char* title;  // "" for no livery
  int step;
};

TEST_F(MatchingTest, LiveCascadeStepByStep) {
  // Neighbouring rows differ in one input to show what decides. A DLH A318 gets nothing at depth 2
  // but the A319 at depth 3, step 3. An AAA A320 gets nothing at depth 3 but the generic livery at
  // depth 4, step 4. PVT takes the generic C172 although its own is installed, and falls back to
  // its own C172 for a C152, which has no generic livery.
  const std::vector<LiveCase> cases{
      {"own registration", 4, "DLH", "A320", "D-AIPR", false, "Lufthansa A320 D-AIPR", 1},
      {"depth 1 uses only registrations", 1, "DLH", "A320", "D-XXXX", false, "", 0},
      {"depth 1 with a known registration", 1, "BAW", "B77W", "D-AIPR", false, "Lufthansa A320 D-AIPR", 1},
      {"registrations are exact", 4, "DLH", "A320", "DAIPR", false, "Lufthansa A320", 2},
      {"airline and type", 2, "DLH", "A320", "", false, "Lufthansa A320", 2},
      {"private takes the generic livery first", 4, "PVT", "C172", "", false, "Generic C172", 4},
      {"private without generic livery", 4, "PVT", "C152", "", false, "Private C172", 3},
      {"cargo aircraft takes the airline's pax livery", 4, "DLH", "MD11", "", true, "Lufthansa MD11", 2},
      {"cargo aircraft prefers the cargo livery", 4, "FDX", "MD11", "", true, "FedEx MD11", 2},
      {"pax aircraft of a cargo airline", 4, "FDX", "MD11", "", false, "FedEx MD11 Pax", 2},
      {"database airline of the registration", 4, "EWG", "A320", "D-AIPA", false, "Lufthansa A320", 2},
      {"no alternatives at depth 2", 2, "DLH", "A318", "", false, "", 0},
      {"similar type of the airline", 3, "DLH", "A318", "", false, "Lufthansa A319", 3},
      {"alternatives need the same class", 4, "DLH", "CL60", "", false, "Lufthansa B738", 6},
      {"large at depth 3 has no generic step", 3, "AAA", "A320", "", false, "", 0},
      {"large at depth 4 gets the generic livery", 4, "AAA", "A320", "", false, "Generic A320", 4},
      {"empty airline skips steps 2 and 3", 4, "", "A320", "", false, "Generic A320", 4},
      {"light generic livery at depth 3", 3, "QQQ", "C172", "", false, "Generic C172", 4},
      {"any airline, pax", 4, "QQQ", "C152", "", false, "Pax C152", 5},
      {"any airline, cargo only from cargo liveries", 4, "QQQ", "C152", "", true, "Cargo Air C152", 5},
      {"similar installed type at step 6", 4, "QQQ", "C182", "", false, "Pax C152", 6},
      {"random light type without similar types", 4, "QQQ", "PA28", "", false, "Pax C152", 6},
      {"heavy stops before any airline", 4, "AAA", "B77W", "", false, "", 0},
      {"high performance stops before any airline", 4, "AAA", "F16", "", false, "", 0},
  };
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The depth is a global setting, so each row sets its own and takes nothing over from the row
    // before.
    MATCHING_DEPTH.value = c.depth;
    AircraftData aircraft = lf_aircraft(c.airline, c.type, c.registration, c.cargo);
    const LiveResult result = matchLive(aircraft);
    EXPECT_EQ(result.title, c.title);
    EXPECT_EQ(result.step, c.step);
  }
}

TEST_F(MatchingTest, AcceptedMatchIsLoggedAndSetsTheFsltlFlag) {
  AircraftData aircraft = lf_aircraft("DLH", "B744");
  // Starts with the opposite of the expected value, so that only the match can have set the flag.
  // The second aircraft does the same the other way round.
  aircraft.fsltl = false;
  matchLive(aircraft);
  EXPECT_TRUE(aircraft.fsltl);
  // The digit between the equals signs is the step: airline and type are both installed for DLH
  // B744, so it is 2.
  EXPECT_TRUE(logHas(fmt::format("          {} =2= FSLTL_Lufthansa B744", aircraft.logText())));

  AircraftData other = lf_aircraft("DLH", "A320");
  other.fsltl = true;
  matchLive(other);
  EXPECT_FALSE(other.fsltl);

  // Without a livery the flag stays as it was; with LOG off nothing is logged.
  LOG.value = false;
  AircraftData none = lf_aircraft("AAA", "B77W");
  none.fsltl = true;
  // Taken after the two logged matches, so that their lines do not count against the silence
  // checked below.
  const std::size_t mark = logLines().size();
  matchLive(none);
  // This aircraft does find a livery. Without it the empty log would prove little, since a live
  // aircraft without a match logs nothing even with LOG on.
  AircraftData quiet = lf_aircraft("DLH", "A319");
  matchLive(quiet);
  EXPECT_TRUE(none.fsltl);
  EXPECT_EQ(quiet.liveryTitle, "Lufthansa A319");
  EXPECT_TRUE(logSince(mark).empty());
}

TEST_F(MatchingTest, LightTypeWithSimilarTypesNeverFallsBackToARandomType) {
  RANDOM.value = true;
  std::set<std::string> titles;
  // A single draw could hit the expected title by luck. The set collects each distinct title of
  // 100 draws, so one stray draw is enough to fail the comparison.
  for (int i = 0; i < 100; ++i) {
    AircraftData aircraft = lf_aircraft("QQQ", "C182");
    titles.insert(matchLive(aircraft).title);
  }
  EXPECT_EQ(titles, std::set<std::string>{"Pax C152"});
}

TEST_F(MatchingTest, SpecialLiveriesAreAvoidedWhileTheListOffersOthers) {
  AircraftData first = lf_aircraft("DLH", "A321");
  EXPECT_EQ(matchLive(first).title, "Lufthansa A321 a") << "RANDOM off: the first title that is not special";
  // The only KLM B744 is special. Avoiding it must not leave the aircraft without a livery, so a
  // list with nothing but special titles is used as it is.
  AircraftData onlySpecial = lf_aircraft("KLM", "B744");
  EXPECT_EQ(matchLive(onlySpecial).title, "KLM B744 Retro");
  // Step 1 goes by the registration and does not avoid special liveries; without the registration
  // the same airline and type gave the A321 a.
  AircraftData owner = lf_aircraft("DLH", "A321", "D-AIRS");
  const LiveResult ownerResult = matchLive(owner);
  EXPECT_EQ(ownerResult.title, "Lufthansa A321 Retro");
  EXPECT_EQ(ownerResult.step, 1);

  RANDOM.value = true;
  std::set<std::string> drawn;
  // Checks both sides: the Retro title must not turn up, and a and b must both turn up. With 300
  // draws between two titles, missing one by chance is practically impossible.
  for (int i = 0; i < 300; ++i) {
    AircraftData aircraft = lf_aircraft("DLH", "A321");
    drawn.insert(matchLive(aircraft).title);
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"Lufthansa A321 a", "Lufthansa A321 b"}));
  for (int i = 0; i < 20; ++i) {
    AircraftData aircraft = lf_aircraft("KLM", "B744");
    EXPECT_EQ(matchLive(aircraft).title, "KLM B744 Retro");
  }
}

// One refused title of three must not cost every aircraft that would draw
// it its livery.
TEST_F(MatchingTest, ARefusedTitleIsNeverChosen) {
  // The first entry matches no installed title, so the refused one is found only if the list is
  // searched beyond its start. With RANDOM off it is also the title that would otherwise be
  // chosen.
  const std::vector<std::string_view> failed{"Something else", "Lufthansa A320"};
  for (const bool random : {false, true}) {
    SCOPED_TRACE(random ? "RANDOM on" : "RANDOM off");
    RANDOM.value = random;
    std::set<std::string> titles;
    for (int i = 0; i < 300; ++i) {
      AircraftData aircraft = lf_aircraft("DLH", "A320");
      const LiveResult result = matchLive(aircraft, failed);
      // Two DLH A320 titles remain, so the match must stay at step 2 and not move on to a generic
      // livery.
      ASSERT_EQ(result.step, 2) << result.title;
      titles.insert(result.title);
    }
    EXPECT_FALSE(titles.contains("Lufthansa A320"));
    // With RANDOM off the same title can come back each time, so only the random run can be
    // expected to show both remaining titles.
    if (random) {
      EXPECT_EQ(titles, (std::set<std::string>{"Lufthansa A320 D-AIPR", "Lufthansa A320 Star Alliance"}));
    }
  }
}

// Has no depth field: the rows run at the depth the fixture leaves in force, which must reach step
// 4 for the generic livery.
struct RefusedCase {
  const char* name;
  std::vector<std::string_view> failed;
  const char* airline;
  const char* type;
  const char* registration;
  bool cargo;
  const char* title;  // "" for no livery
  int step;
};

TEST_F(MatchingTest, AStepWithOnlyRefusedTitlesGoesOnToTheNext) {
  // With all three DLH A320 titles refused, the result is the generic A320 of step 4 and not the
  // DLH A319. A refused cargo livery is different: the airline's pax livery replaces it within
  // step 2, so the step does not change.
  const std::vector<RefusedCase> cases{
      {"refused registration livery", {"Lufthansa A320 D-AIPR"}, "DLH", "A320", "D-AIPR", false, "Lufthansa A320", 2},
      {"every airline livery refused",
       {"Lufthansa A320", "Lufthansa A320 D-AIPR", "Lufthansa A320 Star Alliance"},
       "DLH", "A320", "", false, "Generic A320", 4},
      {"refused cargo livery", {"FedEx MD11"}, "FDX", "MD11", "", true, "FedEx MD11 Pax", 2},
      {"nothing left", {"CityLine A320", "Generic A320"}, "CLH", "A320", "", false, "", 0},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    AircraftData aircraft = lf_aircraft(c.airline, c.type, c.registration, c.cargo);
    const std::size_t mark = logLines().size();
    const LiveResult result = matchLive(aircraft, c.failed);
    EXPECT_EQ(result.title, c.title);
    EXPECT_EQ(result.step, c.step);
    // A live match logs one line and a failed one logs none, whereas a stand reports a failed
    // match too.
    EXPECT_EQ(logSince(mark).size(), c.step == 0 ? 0u : 1u);
  }
}

TEST_F(MatchingTest, StandKeepsAnExistingTitle) {
  AircraftData aircraft = lf_aircraft("AAA", "B77W");
  // The title is in no index and nothing installed fits an AAA B77W, so a true result can come
  // only from the title already set.
  aircraft.liveryTitle = "Not in any index";
  const MatchStepCounts before = gf_matchStepCounts();
  EXPECT_TRUE(matchLiveryAtStand(aircraft, "A12", true, {}));
  EXPECT_EQ(aircraft.liveryTitle, "Not in any index");
  EXPECT_FALSE(aircraft.cargo) << "the stand's cargo flag is taken only for a new match";
  // The letter s takes the place of the step number, as no step was run.
  EXPECT_TRUE(logHas(fmt::format("          {} =s= Not in any index", aircraft.logText())));
  EXPECT_EQ(gf_matchStepCounts(), before);
}

struct StandCase {
  const char* name;
  int depth;
  const char* airline;
  const char* type;
  const char* registration;
  bool standCargo;
  const char* title;  // "" for no livery
  int step;
};

TEST_F(MatchingTest, StandCascadeStepByStep) {
  // Two rows differ from the live cascade. An empty airline finds the livery without airline at
  // step 2, where a live aircraft skips to the generic one at step 4. A DLH CL60 gets the B738 at
  // step 3, as the size class is not compared, where a live one gets it at step 6.
  const std::vector<StandCase> cases{
      {"own registration", 4, "DLH", "A321", "D-AIRR", false, "Lufthansa A321 Retro", 1},
      {"cargo stand", 4, "FDX", "MD11", "", true, "FedEx MD11", 2},
      {"pax stand", 4, "FDX", "MD11", "", false, "FedEx MD11 Pax", 2},
      {"empty airline has its own step 2", 4, "", "A320", "", false, "No airline A320", 2},
      {"private generic livery", 4, "PVT", "C172", "", false, "Generic C172", 4},
      {"alternatives without class test", 4, "DLH", "CL60", "", false, "Lufthansa B738", 3},
      {"any airline", 4, "QQQ", "C152", "", false, "Pax C152", 5},
      {"nothing for a heavy", 4, "AAA", "B77W", "", false, "", 0},
      {"depth 1 without registration", 1, "DLH", "A320", "", false, "", 0},
      {"depth 2 after step 2", 2, "DLH", "A318", "", false, "", 0},
  };
  const MatchStepCounts before = gf_matchStepCounts();
  for (const StandCase& c : cases) {
    SCOPED_TRACE(c.name);
    MATCHING_DEPTH.value = c.depth;
    // The aircraft starts with the opposite cargo flag, so the check below shows that the stand's
    // flag was written, also in the rows that find no livery.
    AircraftData aircraft = lf_aircraft(c.airline, c.type, c.registration, !c.standCargo);
    const std::size_t mark = logLines().size();
    const bool found = matchLiveryAtStand(aircraft, "A12", c.standCargo, {});
    EXPECT_EQ(aircraft.cargo, c.standCargo);
    EXPECT_EQ(found, *c.title != '\0');
    EXPECT_EQ(aircraft.liveryTitle, c.title);
    const auto lines = logSince(mark);
    // Has to stop the test on failure, because lines[0] is read next and does not exist in an
    // empty list.
    ASSERT_EQ(lines.size(), 1u);
    if (found) {
      EXPECT_EQ(lines[0], fmt::format("          {} ={}= {}", aircraft.logText(), c.step, c.title));
    } else {
      // The stand name is padded to eight characters before the colon: A12 gets five spaces, and
      // C3 in the next test gets six.
      EXPECT_EQ(lines[0], fmt::format("A12     : {} no livery match ...", aircraft.shortText()));
    }
  }
  EXPECT_EQ(gf_matchStepCounts(), before) << "static matches are not counted";
}

TEST_F(MatchingTest, StandWithARefusedTitleTakesAnother) {
  AircraftData aircraft = lf_aircraft("FDX", "MD11");
  // The temporary vector lives until the end of this statement, so the views are valid for the
  // whole call. The pax livery is accepted on a cargo stand once the cargo one is refused.
  EXPECT_TRUE(matchLiveryAtStand(aircraft, "C3", true, std::vector<std::string_view>{"FedEx MD11"}));
  EXPECT_EQ(aircraft.liveryTitle, "FedEx MD11 Pax");

  AircraftData none = lf_aircraft("FDX", "MD11");
  // Taken after the first match, so that only the line of the second aircraft is compared.
  const std::size_t mark = logLines().size();
  EXPECT_FALSE(matchLiveryAtStand(none, "C3", true, std::vector<std::string_view>{"FedEx MD11", "FedEx MD11 Pax"}));
  EXPECT_TRUE(none.liveryTitle.empty());
  EXPECT_EQ(logSince(mark), std::vector<std::string>{fmt::format("C3      : {} no livery match ...", none.shortText())});
}

}  // namespace
}  // namespace qhv
