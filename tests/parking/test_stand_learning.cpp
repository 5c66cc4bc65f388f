// Learning of stand use: recording an arrival, the base file's veto, the
// merging of a stay (limits by size class and cargo, across midnight), the
// option numbers and callsigns, the soft fit's choice of stand, and the
// coupled callsigns of a rotation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parking/stand_learning.h"
#include "parking_test_support.h"

namespace qhv::test {
namespace {

// Drives the learning functions on small stand lists in memory and checks the options, slots and
// last-use records they leave. Time is a weekday from 1 (Monday) to 7 and a half-hour slot from 0
// to 47. A stay takes two calls for the same aircraft: the first records the arrival, the second,
// with the extend flag set, fills the slots back to it if the gap is small enough. That order
// matters, because the second call builds on what the first left in the stand.
constexpr double STAND_RADIUS_M = 20.0;

// Stand number n is stands[n - 1], which the tests rely on when they pass a number and then look
// at an index. The 0.001 degree steps in latitude put the stands about 111 m apart, well beyond
// their 20 m radii.
std::vector<Stand> makeStands(int count) {
  std::vector<Stand> stands;
  for (int i = 0; i < count; ++i) {
    stands.emplace_back("S" + std::to_string(i + 1), std::vector<StandOption>{}, 52.0 + i * 0.001, 4.0, 0.0,
                        STAND_RADIUS_M, false, false, false);
    stands.back().number = i + 1;
  }
  return stands;
}

AircraftData aircraft(std::string registration, std::string callsign, uint32_t hexid = 0x484001,
                      SizeClass sizeClass = SizeClass::Large, bool cargo = false) {
  AircraftData data;
  data.airline = "KLM";
  data.type = "B738";
  data.registration = std::move(registration);
  data.callsign = std::move(callsign);
  data.hexid = hexid;
  data.sizeClass = sizeClass;
  data.cargo = cargo;
  // The half span is kept in nautical miles while the stands are built with metres, hence the
  // factor. 17 m fits a stand of 20 m.
  data.halfSpan = 17.0 * NM_PER_M;
  return data;
}

// Leaves the source at makeUse's default, unlike the learned options, which pass
// OPTION_SOURCE_LEARNED. HOURS is a comma list of slots; an empty one gives an option without
// slots.
StandOption baseOption(std::string registration, int32_t weekday, const std::string& hours, int32_t number) {
  return makeUse(std::move(registration), weekday, hours, number);
}

// The slots of the learned options of STAND for WEEKDAY, joined.
std::string learnedHours(const Stand& stand, int32_t weekday) {
  std::string text;
  for (const StandOption& option : stand.options) {
    if (option.source != OPTION_SOURCE_LEARNED || option.weekday != weekday) continue;
    // The bar separates options, so "10,11" (one merged option) and "10 | 11" (two options) can be
    // told apart.
    if (!text.empty()) text += " | ";
    text += gf_bitset2hours(option.slots);
  }
  return text;
}

class StandLearningTest : public ::testing::Test {
 protected:
  void SetUp() override { loadParkingDbase(); }
  std::vector<Stand> stands = makeStands(3);
};

TEST_F(StandLearningTest, AnArrivalAddsOneRealOptionAndTheSameArrivalAgainNothing) {
  const AircraftData plane = aircraft("PH-ABC", "KLM1234_");
  // Another aircraft's option numbered 4 shows that the new number follows the highest number,
  // giving 5; counting the options would give 2.
  stands[0].options.push_back(baseOption("PH-ZZZ", 3, "1", 4));

  ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, 20), false, false));
  ASSERT_EQ(stands[0].options.size(), 2u);
  const StandOption& learned = stands[0].options.back();
  EXPECT_EQ(learned.registration, "PH-ABC");
  EXPECT_EQ(learned.callsign, "KLM1234");  // one trailing "_" removed
  EXPECT_EQ(learned.weekday, 2);
  EXPECT_EQ(gf_bitset2hours(learned.slots), "20");
  EXPECT_EQ(learned.number, 5);  // the highest number + 1
  EXPECT_EQ(learned.source, OPTION_SOURCE_LEARNED);
  EXPECT_EQ(learned.real, 1);
  // Keyed by hexid. The time and option number kept here are what a later call with the extend
  // flag continues from.
  ASSERT_TRUE(stands[0].lastUse.contains(0x484001));
  EXPECT_EQ(stands[0].lastUse.at(0x484001).when, at(2, 20));
  EXPECT_EQ(stands[0].lastUse.at(0x484001).optionNumber, 5);

  // True means that the use is known on the stand, not that something was added.
  EXPECT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, 20), false, false));
  EXPECT_EQ(stands[0].options.size(), 2u);
}

// A learned use recorded again in this session, whether its slot is new,
// already known or continues the stay, counts as seen (its date is renewed
// at the save); another aircraft's use keeps its date.
TEST_F(StandLearningTest, AUseRecordedAgainIsSeenAgain) {
  // Any day other than 0 will do: a use seen in this session is marked by setting its day to 0.
  constexpr int32_t longAgo = 20000;
  auto stored = [](const std::string& registration, const std::string& hours) {
    StandOption option = makeUse(registration, 2, hours, 1, OPTION_SOURCE_LEARNED);
    option.seenDay = longAgo;
    return option;
  };
  struct Case {
    const char* what;
    int32_t slot;
    bool extend;
  };
  for (const Case& c : {Case{"a known slot", 20, false}, Case{"a new slot", 30, false}, Case{"leaving", 22, true}}) {
    SCOPED_TRACE(c.what);
    stands = makeStands(1);
    stands[0].options = {stored("PH-ABC", "20"), stored("PH-XYZ", "20")};
    // Both stored options start with number 1; the second needs its own, since lastUse refers to
    // an option by number.
    stands[0].options[1].number = 2;
    const AircraftData plane = aircraft("PH-ABC", "KLM1");
    // Stands in for the arrival call that would normally have left this record. Leaving at slot 22
    // is then 2 half-hours after the arrival at 20.
    if (c.extend) stands[0].lastUse[0x484001] = {at(2, 20), 1};
    ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, c.slot), c.extend, false));
    EXPECT_EQ(stands[0].options[0].seenDay, 0);
    EXPECT_EQ(stands[0].options[1].seenDay, longAgo);
  }
}

TEST_F(StandLearningTest, NothingIsRecordedWithoutKeyOrStandOrAgainstTheBaseFilesDay) {
  // With registration and callsign both empty there is nothing to file the use under.
  EXPECT_FALSE(lt_addStandOption(stands, true, 1, aircraft("", ""), at(2, 20), false, false));
  EXPECT_FALSE(lt_addStandOption(stands, true, 9, aircraft("PH-ABC", "KLM1"), at(2, 20), false, false));

  // Slot 20 is outside 30 to 35, yet the arrival is refused: the base file's entry for this
  // aircraft rules the whole weekday, not just its own slots.
  stands[1].options.push_back(baseOption("PH-ABC", 2, "30,31,32,33,34,35", 1));
  EXPECT_FALSE(lt_addStandOption(stands, true, 2, aircraft("PH-ABC", "KLM1"), at(2, 20), false, false));
  EXPECT_EQ(stands[1].options.size(), 1u);
  // Another weekday is not part of the base file's day.
  EXPECT_TRUE(lt_addStandOption(stands, true, 2, aircraft("PH-ABC", "KLM1"), at(3, 20), false, false));
  EXPECT_EQ(stands[1].options.size(), 2u);
}

TEST_F(StandLearningTest, WithoutRegistrationTheCallsignIsTheKey) {
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, aircraft("", "EZY12"), at(5, 10), false, false));
  // The callsign is stored in the registration field, so later lookups by registration work
  // unchanged.
  EXPECT_EQ(stands[0].options.back().registration, "EZY12");
}

TEST_F(StandLearningTest, AirlineAndTypeComeFromTheDatabaseOperatorFirst) {
  // The helper passes KLM and B738 for every aircraft, so CLH and A320 can only come from the
  // loaded database.
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, aircraft("D-AIPA", "DLH1"), at(1, 10), false, false));
  EXPECT_EQ(stands[0].options.back().airline, "CLH");
  EXPECT_EQ(stands[0].options.back().type, "A320");
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, aircraft("PH-BXA", "KLM2"), at(1, 10), false, false));
  EXPECT_EQ(stands[0].options.back().airline, "KLM");
}

// One stay that starts at slot 10; the gap is leaveSlot - 10. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct MergeCase {
  const char* name;
  SizeClass sizeClass;
  bool cargo;
  int32_t leaveSlot;
  const char* hours;  // the learned options of the day after leaving
};

class StayMergeTest : public StandLearningTest, public ::testing::WithParamInterface<MergeCase> {};

// Within the limit the second call fills the slots between arrival and leaving in the same option.
// Beyond it the gap stays open and the leaving slot gets an option of its own.
TEST_P(StayMergeTest, LeavingContinuesTheStayWithinTheMergeLimit) {
  const MergeCase& c = GetParam();
  const AircraftData plane = aircraft("PH-ABC", "KLM1", 0x484001, c.sizeClass, c.cargo);
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, 10), false, false));
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, c.leaveSlot), true, false));
  EXPECT_EQ(learnedHours(stands[0], 2), c.hours);
}

// Each pair brackets a limit: the last gap that merges and the first that does not. That is 5
// half-hours for Large, 7 for Heavy and 11 for cargo, where the cargo flag outranks the size
// class. For example, leaving at 15 gives 15 - 10 = 5 and one option, at 16 the gap is 6 and there
// are two.
INSTANTIATE_TEST_SUITE_P(
    Limits, StayMergeTest,
    ::testing::Values(MergeCase{"gap5", SizeClass::Large, false, 15, "10,11,12,13,14,15"},
                      MergeCase{"gap6", SizeClass::Large, false, 16, "10 | 16"},
                      MergeCase{"heavyGap7", SizeClass::Heavy, false, 17, "10,11,12,13,14,15,16,17"},
                      MergeCase{"heavyGap8", SizeClass::Heavy, false, 18, "10 | 18"},
                      MergeCase{"cargoGap11", SizeClass::Heavy, true, 21, "10,11,12,13,14,15,16,17,18,19,20,21"},
                      MergeCase{"cargoGap12", SizeClass::Large, true, 22, "10 | 22"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandLearningTest, AStayAcrossMidnightIsMergedIntoTheOptionItStartedIn) {
  const AircraftData plane = aircraft("PH-ABC", "KLM1");
  // Monday 23:00, leaving Tuesday 00:30.
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(1, 46), false, false));
  // From slot 46 to slot 1 of the next day is (48 - 46) + 1 = 3 half-hours, within the limit of 5.
  // An option covers one weekday, so the stay is split at midnight over two.
  ASSERT_TRUE(lt_addStandOption(stands, true, 1, plane, at(2, 1), true, false));
  EXPECT_EQ(learnedHours(stands[0], 1), "46,47");
  EXPECT_EQ(learnedHours(stands[0], 2), "0,1");

  // With an older Tuesday option of the same aircraft, Monday's slots still
  // go to Monday's option. Sunday to Monday wraps the week.
  std::vector<Stand> other = makeStands(1);
  ASSERT_TRUE(lt_addStandOption(other, true, 1, plane, at(1, 30), false, false));
  ASSERT_TRUE(lt_addStandOption(other, true, 1, plane, at(7, 45), false, false));
  // From Sunday 45 to Monday 2 is 3 + 2 = 5 half-hours, exactly at the limit. The slots after
  // midnight form a new Monday option and do not join the older one at slot 30.
  ASSERT_TRUE(lt_addStandOption(other, true, 1, plane, at(1, 2), true, false));
  EXPECT_EQ(learnedHours(other[0], 7), "45,46,47");
  EXPECT_EQ(learnedHours(other[0], 1), "30 | 0,1,2");
}

TEST_F(StandLearningTest, OptionSlotAndCallsignOperations) {
  // The list runs from the newest slot backwards and goes from 0 to 47 at midnight.
  EXPECT_EQ(lastSlots(3, at(2, 1)), (std::vector<int32_t>{1, 0, 47}));
  EXPECT_EQ(lastSlots(2, at(2, 20)), (std::vector<int32_t>{20, 19}));

  Stand& stand = stands[0];
  stand.options.push_back(baseOption("PH-ABC", 1, "", 1));
  stand.options.push_back(baseOption("PH-ABC", 2, "", 2));
  // The slots are newest first. Those before midnight (47, 46) go to the first option and those
  // after it to the second.
  EXPECT_TRUE(updateOptionsWrapped(stand, {2, 1, 0, 47, 46}, 1, 2));
  EXPECT_EQ(gf_bitset2hours(stand.options[0].slots), "46,47");
  EXPECT_EQ(gf_bitset2hours(stand.options[1].slots), "0,1");  // the newest (2) is not set
  // Nothing on this stand matches 7, so the update reports failure.
  EXPECT_FALSE(updateOptions(stand, {5}, 7));

  // The first callsign fills the empty field, and the same one again changes nothing. A different
  // one becomes the coupled callsign, and a further one replaces that.
  setOptionCallsign(stand, 1, "KLM1_");
  EXPECT_EQ(stand.options[0].callsign, "KLM1");
  setOptionCallsign(stand, 1, "KLM1");
  EXPECT_EQ(stand.options[0].coupledCallsign, "");
  setOptionCallsign(stand, 1, "KLM2");
  EXPECT_EQ(stand.options[0].coupledCallsign, "KLM2");
  setOptionCallsign(stand, 1, "KLM3");
  EXPECT_EQ(stand.options[0].coupledCallsign, "KLM3");
}

TEST_F(StandLearningTest, MatchesRegAroundLooksOneHalfHourEitherSide) {
  StandOption option = baseOption("PH-ABC", 2, "20", 1);
  // Set explicitly because an option that is not real never matches, as the last check shows.
  option.real = 1;
  EXPECT_TRUE(matchesRegAround(option, at(2, 21), "PH-ABC"));
  EXPECT_TRUE(matchesRegAround(option, at(2, 19), "PH-ABC"));
  EXPECT_FALSE(matchesRegAround(option, at(2, 22), "PH-ABC"));
  EXPECT_FALSE(matchesRegAround(option, at(3, 20), "PH-ABC"));
  EXPECT_FALSE(matchesRegAround(option, at(2, 20), "PH-XYZ"));
  option.real = 0;
  EXPECT_FALSE(matchesRegAround(option, at(2, 20), "PH-ABC"));
}

// Stands for the soft fit: a gate, a ramp, a cargo stand and a helipad.
std::vector<Stand> softStands() {
  std::vector<Stand> stands;
  const auto add = [&](const char* name, double radiusM, bool cargo, bool ramp, bool heli) {
    stands.emplace_back(name, std::vector<StandOption>{}, 52.0, 4.0, 0.0, radiusM, cargo, ramp, heli);
    // Taken after the insertion, so numbers start at 1 and 0 stays free for softFit's "no stand".
    // The gates G are 1 to 6, R1 is 7, C1 is 8, H1 is 9, R2 is 10 and G7 is 11.
    stands.back().number = static_cast<int32_t>(stands.size());
  };
  for (int i = 0; i < 6; ++i) add("G", 20.0, false, false, false);
  add("R1", 20.0, false, true, false);
  add("C1", 30.0, true, false, false);
  add("H1", 8.0, false, false, true);
  add("R2", 6.0, false, true, false);
  add("G7", 20.0, false, false, false);
  return stands;
}

TEST_F(StandLearningTest, SoftFitChoosesTheStandKindByAircraft) {
  std::vector<Stand> stands = softStands();
  AircraftData airliner = aircraft("PH-ABC", "KLM1");
  EXPECT_EQ(softFit(stands, at(2, 20), airliner, false, "KLAX", false), 1);  // a gate, the first of equal scores

  AircraftData freighter = aircraft("N12345", "FDX1", 0x484002, SizeClass::Heavy, true);
  // 25 m is too wide for the 20 m gates and fits the 30 m cargo stand, number 8.
  freighter.halfSpan = 25.0 * NM_PER_M;
  EXPECT_EQ(softFit(stands, at(2, 20), freighter, false, "KLAX", false), 8);

  AircraftData light = aircraft("PH-LIG", "PHLIG", 0x484003, SizeClass::Light);
  // 5.5 m fits both ramps, of 20 m and 6 m, so the result shows the preference for the closer fit.
  light.halfSpan = 5.5 * NM_PER_M;
  EXPECT_EQ(softFit(stands, at(2, 20), light, false, "EHAM", false), 10);  // the tighter ramp

  AircraftData heli = aircraft("PH-HEL", "PHHEL", 0x484004, SizeClass::Rotorcraft);
  heli.halfSpan = 5.0 * NM_PER_M;
  EXPECT_EQ(softFit(stands, at(2, 20), heli, false, "EHAM", false), 9);
  stands[8].options.push_back(baseOption("X", 2, "20", 1));  // the helipad is taken at this half-hour
  EXPECT_EQ(softFit(stands, at(2, 20), heli, false, "EHAM", false), 10);  // a ramp then

  // A stand with a real option of the same airline and type comes first.
  stands[10].options.push_back(baseOption("PH-OTHER", 5, "3", 1));
  // The added option lies on Friday at slot 3, so stand 11 is still free on Tuesday at slot 20 and
  // moves ahead of gate 1.
  EXPECT_EQ(softFit(stands, at(2, 20), airliner, false, "KLAX", false), 11);
}

TEST_F(StandLearningTest, SoftFitAtASmallAirportTriesTheNextHalfHour) {
  std::vector<Stand> stands = makeStands(2);
  for (Stand& stand : stands) stand.options.push_back(baseOption("X", 7, "47", 1));
  AircraftData plane = aircraft("PH-ABC", "KLM1");
  // Both stands are in use on Sunday at slot 47, and 0 means that no stand was found.
  EXPECT_EQ(softFit(stands, at(7, 47), plane, false, "EHXX", false), 0);
  stands[1].options[0].slots.reset();
  stands[0].options.push_back(baseOption("Y", 1, "0", 2));  // Monday 0 follows Sunday 47
  // Stand 1 is now taken at Sunday 47 and at Monday 0, while stand 2 has no slots left, so 2 is
  // the only possible answer at either half-hour.
  EXPECT_EQ(softFit(stands, at(7, 47), plane, true, "EHXX", false), 2);
}

TEST_F(StandLearningTest, CoupledCallsignsComeFromAnOptionNearThisTime) {
  StandOption option = baseOption("PH-ABC", 2, "30", 1);
  option.callsign = "KLM1233";
  option.coupledCallsign = "KLM1234";
  stands[2].options.push_back(option);

  AircraftData plane = aircraft("PH-ABC", "KLM1234_");
  // The option is at slot 30, 10 half-hours from 20 and just near enough for a Large. Its own
  // callsign comes first, the coupled one second.
  lf_searchForCoupledCsAroundThisTime(stands, at(2, 20), plane);
  EXPECT_EQ(plane.coupledCallsign1, "KLM1233");
  EXPECT_EQ(plane.coupledCallsign2, "KLM1234");

  AircraftData early = aircraft("PH-ABC", "KLM1234");
  lf_searchForCoupledCsAroundThisTime(stands, at(2, 19), early);  // 11 half-hours away
  EXPECT_EQ(early.coupledCallsign1, "");
  early.sizeClass = SizeClass::Heavy;  // 14 for a Heavy
  lf_searchForCoupledCsAroundThisTime(stands, at(2, 19), early);
  EXPECT_EQ(early.coupledCallsign2, "KLM1234");
}

}  // namespace
}  // namespace qhv::test
