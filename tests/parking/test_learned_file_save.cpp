// The learned stand file's save: what it holds for an ordinary and for a
// handmade airport, the folder made for it, the previous file kept as one
// generation, and the status line of a save and of a failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/text_files.h"
#include "aircraft/park_airport_state.h"
#include "parking/learned_file_save.h"
#include "parking/quality_factors.h"
#include "parking/stand_file.h"
#include "parking/stand_file_choice.h"
#include "parking_test_support.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

// Tuesday 15 December 2026, 10:00:05 UTC.
constexpr double SAVE_TIME_S = 1797328805.0;

// All stands share one position and one radius, so the tests tell them apart by name, options and
// the flags that SetUp sets afterwards.
Stand stand(const std::string& name, std::vector<StandOption> options) {
  Stand s(name, std::move(options), 33.94, -118.40, 0.5, 20.0, false, false, false);
  return s;
}

class LearnedFileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    gf_openLogAt(dir_ / "Log.txt");
    gf_parkAirport().handmadeAirport = false;
    // G1: only base uses; G2: a learned use; G3: widened; G4: made by the user.
    stands.push_back(stand("G1", {makeUse("PH-BXA", 2, "20", 1)}));
    stands.push_back(stand("G2", {makeUse("PH-BXA", 2, "20", 1), makeUse("PH-BXB", 3, "5,6", 2, OPTION_SOURCE_LEARNED)}));
    stands.push_back(stand("G3", {}));
    stands.back().radiusChanged = true;
    stands.push_back(stand("G4", {}));
    stands.back().manual = true;
    for (std::size_t i = 0; i < stands.size(); ++i) stands[i].number = static_cast<int32_t>(i + 1);
    info.name = "Some Field";
    info.publisher = "Some Dev";
    info.altitude = 125;
  }
  void TearDown() override {
    gf_closeLog();
    cwd_.reset();
  }
  std::string log() const {
    gf_flushLog();
    return readFile(dir_ / "Log.txt");
  }

  std::vector<Stand> stands;
  ParkAirportInfo info;

 private:
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

TEST_F(LearnedFileSaveTest, AnOrdinaryAirportKeepsWhatWasLearnedOnly) {
  // G1 drops out because its one use is a base use. G2 stays but loses its base use PH-BXA, so
  // that PH-BXB is option 0.
  const AirportFile file = gf_learnedFileContent(stands, "KXYZ", info, false);
  ASSERT_EQ(file.stands.size(), 3u);
  EXPECT_EQ(file.stands[0].name, "G2");
  ASSERT_EQ(file.stands[0].options.size(), 1u);
  EXPECT_EQ(file.stands[0].options[0].registration, "PH-BXB");
  EXPECT_EQ(file.stands[1].name, "G3");
  EXPECT_EQ(file.stands[2].name, "G4");
  EXPECT_EQ(file.ident, "KXYZ");
  EXPECT_EQ(file.publisher, "Some Dev");
  EXPECT_EQ(file.qfReal, 0);
  EXPECT_TRUE(file.bglPath.empty());
}

TEST_F(LearnedFileSaveTest, AHandmadeAirportKeepsEveryStandAndItsQuality) {
  const AirportFile file = gf_learnedFileContent(stands, "KXYZ", info, true);
  EXPECT_EQ(file.stands.size(), 4u);
  EXPECT_EQ(file.stands[1].options.size(), 2u);
  // The expected figure is taken from the same four stands, while the file of an ordinary airport
  // carries 0 here.
  EXPECT_EQ(file.qfReal, gf_calcQualityFactors(stands).real);
  EXPECT_GT(file.qfReal, 0);
}

// Years of learning: a use is dated when it was last recorded and is no
// longer saved once uses of the airport were recorded on more than
// LEARNED_USE_KEEP_DAYS later days without it; the days nobody watched the
// airport do not count, and what the user made stays.
TEST_F(LearnedFileSaveTest, UsesNotRecordedOnManyLaterDaysOfLearningAreNoLongerSaved) {
  const int32_t today = 20458;  // 2026-01-05
  auto learned = [](const std::string& reg, int32_t seenDay) {
    StandOption option = makeUse(reg, 2, "20", 1, OPTION_SOURCE_LEARNED);
    option.seenDay = seenDay;
    return option;
  };
  // Watched every day: one use recorded on each of the last 200 days, and one today.
  std::vector<Stand> daily;
  daily.push_back(stand("D1", {learned("TODAY", 0)}));
  for (int32_t day = today - 200; day < today; ++day)
    daily.back().options.push_back(learned(fmt::format("D{}", today - day), day));
  daily.push_back(stand("L2", {learned("OLD", today - 150)}));
  daily.push_back(stand("M1", {learned("OLD", today - 150)}));
  daily.back().manual = true;
  daily.push_back(stand("W1", {learned("OLD", today - 150)}));
  daily.back().radiusChanged = true;

  const AirportFile file = gf_learnedFileContent(daily, "KXYZ", info, false, today);
  ASSERT_EQ(file.stands.size(), 3u) << "L2 kept nothing";
  const std::vector<StandOption>& d1 = file.stands[0].options;
  ASSERT_EQ(d1.size(), 1u + LEARNED_USE_KEEP_DAYS);
  EXPECT_EQ(d1.front().registration, "TODAY");
  EXPECT_EQ(d1.front().seenDay, today) << "recorded in this session";
  EXPECT_EQ(d1[1].seenDay, today - LEARNED_USE_KEEP_DAYS) << "the oldest kept: 120 later days; 121 are too many";
  EXPECT_EQ(file.stands[1].name, "M1") << "a stand the user made stays";
  EXPECT_TRUE(file.stands[1].options.empty());
  EXPECT_EQ(file.stands[2].name, "W1");

  const AirportFile handmade = gf_learnedFileContent(daily, "KXYZ", info, true, today);
  EXPECT_EQ(handmade.stands[0].options.size(), 201u) << "a handmade file is the user's";

  // Visited now and then: a year without a visit ages nothing.
  const std::vector<Stand> rare = {stand("R1", {learned("LAST-YEAR", today - 400), learned("TODAY", 0)})};
  EXPECT_EQ(gf_learnedFileContent(rare, "KXYZ", info, false, today).stands[0].options.size(), 2u);
}

TEST_F(LearnedFileSaveTest, TheDateOfTheLastRecordIsWrittenAndReadBack) {
  const fs::path path = gf_learnedFilePath("KXYZ", info.publisher, "airports/my_thirdparty/KXYZ.xml");
  stands[1].options[1].seenDay = 20790;  // twelve days before the save
  int32_t updates = 0;
  ASSERT_TRUE(saveLearnedFile(stands, "KXYZ", info, false, path, updates, SAVE_TIME_S));
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(path.c_str()));
  const pugi::xml_node opt = document.select_node("//parkpos[@id='G2']/opt").node();
  EXPECT_STREQ(opt.attribute("seen").value(), "2026-12-03");
  EXPECT_EQ(readStandOption(opt, 1, OPTION_SOURCE_LEARNED).seenDay, 20790);

  EXPECT_EQ(gf_seenDateText(gf_seenDay("2026-12-15")), "2026-12-15");
  for (const char* text : {"", "2026-02-30", "2026-1-5", "1969-12-31", "2026-01-05x", "yesterday"})
    EXPECT_EQ(gf_seenDay(text), 0) << text << ": no date, a use recorded now";
}

TEST_F(LearnedFileSaveTest, SavingCreatesTheFolderKeepsOneGenerationAndReportsTheUpdates) {
  const fs::path path = gf_learnedFilePath("KXYZ", info.publisher, "airports/my_thirdparty/KXYZ.xml");
  int32_t updates = 3;
  ASSERT_TRUE(saveLearnedFile(stands, "KXYZ", info, false, path, updates, SAVE_TIME_S));
  // The counter is passed by reference and set back to 0, so the next save reports new updates
  // alone.
  EXPECT_EQ(updates, 0);
  EXPECT_NE(log().find("10:00:05 'airports/learned/thirdparty/Some Dev/KXYZ.xml' saved with 3 updates"), std::string::npos);

  pugi::xml_document first;
  ASSERT_TRUE(first.load_file(path.c_str()));
  EXPECT_EQ(std::string(first.select_node("//parkpos[@id='G2']/opt").node().attribute("reg").value()), "PH-BXB");

  // The second save keeps the first file as KXYZ0.xml.
  stands[0].options.push_back(makeUse("PH-NEW", 4, "1", 2, OPTION_SOURCE_LEARNED));
  updates = 1;
  ASSERT_TRUE(saveLearnedFile(stands, "KXYZ", info, false, path, updates, SAVE_TIME_S));
  // The line break in the searched text proves the singular, since 'updates' would not match it.
  EXPECT_NE(log().find("saved with 1 update\n"), std::string::npos);
  const fs::path previous = path.parent_path() / "KXYZ0.xml";
  ASSERT_TRUE(fs::exists(previous));
  pugi::xml_document kept;
  ASSERT_TRUE(kept.load_file(previous.c_str()));
  // G1 had no learned use at the first save, so its absence shows that KXYZ0.xml holds the older
  // content and not a copy of the new one.
  EXPECT_FALSE(kept.select_node("//parkpos[@id='G1']"));
  pugi::xml_document second;
  ASSERT_TRUE(second.load_file(path.c_str()));
  EXPECT_TRUE(second.select_node("//parkpos[@id='G1']/opt[@reg='PH-NEW']"));
}

TEST_F(LearnedFileSaveTest, AFailedSaveLeavesTheFileAndIsReported) {
  const fs::path path = gf_learnedFilePath("KXYZ", info.publisher, "airports/my_thirdparty/KXYZ.xml");
  fs::create_directories(path);  // a folder where the file should be
  int32_t updates = 2;
  EXPECT_FALSE(saveLearnedFile(stands, "KXYZ", info, false, path, updates, SAVE_TIME_S));
  // The counter goes back to 0 after a failed save as well, so these 2 updates are not reported by
  // a later one.
  EXPECT_EQ(updates, 0);
  EXPECT_NE(log().find("10:00:05 saving 'airports/learned/thirdparty/Some Dev/KXYZ.xml' did not succeed"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace
}  // namespace qhv::test
