// The start-up read with its version migration: what each stored version
// does to parameters.xml and the working folder, the conversion of the older
// integers into choices, the rerun of a migration that failed, and the
// snapping tables.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "foundation/version.h"
#include "test_settings_support.h"

namespace qhv {
namespace {

using test::readFile;
using test::writeFile;

// The working folder of an older installation: the folders and files that
// the migration removes, and some that look alike but stay.
class SettingsMigrationTest : public test::SettingsFolderTest {
 protected:
  // The base class goes first because work lies in its temporary folder. The working folder is
  // changed last, once everything in it exists.
  void SetUp() override {
    SettingsFolderTest::SetUp();
    std::filesystem::create_directories(work);
    writeFile(work / "TO_BE_LEARNED_OFFLINE/EGLL.xml", "x");
    writeFile(work / "versions.json", "{}");
    writeFile(work / "input/airports_p3d.xml", "<airports/>");
    writeFile(work / "new_version/install_new_version.exe", "x");
    // Only EHAM.xml has the form that is removed: four letters and a lower-case extension. The
    // others miss it by the case of the extension, by three or five letters, or by another name.
    // The two EHAM files need a file system that tells case apart.
    for (const char* name : {"EHAM.xml", "EHAM.XML", "ABC.xml", "notes.txt", "EDDFX.xml"}) writeFile(work / name, "x");
    // A folder whose name fits the pattern; it must stay, since only files are removed.
    std::filesystem::create_directories(work / "LFPG.xml");
    cwd.emplace(work);
  }
  void TearDown() override {
    // Ends the change of working folder before the base class cleans up the folder that holds it.
    cwd.reset();
    SettingsFolderTest::TearDown();
  }

  // The older parameters.xml with PROGRAM_VERSION set to version, or without
  // that parameter when version is empty.
  void writeOlderParameters(const std::string& version) {
    std::string xml = readFile(test::sourceDir() / "tests/fixtures/settings/older_parameters.xml");
    const std::string mark = "@PROGRAM_VERSION@";
    const auto at = xml.find(mark);
    if (version.empty()) {
      // The line starts behind the newline before the mark. The erase below runs through the
      // newline at its end, so no blank line is left. Without an earlier newline, npos + 1 wraps
      // to 0, the start of the text.
      const auto lineStart = xml.rfind('\n', at) + 1;
      xml.erase(lineStart, xml.find('\n', at) + 1 - lineStart);
    } else {
      xml.replace(at, mark.size(), version);
    }
    writeParameters(xml);
  }

  bool inWork(const char* name) const { return std::filesystem::exists(work / name); }

  // Built from dir, which belongs to the base class and therefore exists before this member is
  // initialised.
  std::filesystem::path work = dir.path() / "work";
  // Optional because the folder can be entered only after SetUp has created it.
  std::optional<test::ScopedCwd> cwd;
};

// One stored version and what it calls for. migrates covers the removals and the new scans,
// converts the change of the older integers into choices. They are separate because 11.0.2 and
// 11.6.1 migrate without converting.
struct VersionCase {
  const char* label;
  const char* stored;  // "" = no PROGRAM_VERSION in the file
  bool migrates;
  bool converts;
};

class MigrationByVersion : public SettingsMigrationTest, public ::testing::WithParamInterface<VersionCase> {};

// The integers that a conversion takes out of the file; without one they stay there.
const char* const olderIntegers[] = {"CUSTOM_MAX_PARK", "MAX_LIVE", "LATERAL_RANGE", "AIRPORT_RANGE",
                                     "AUTO_RANGE_ABOVE_HEIGHT", "AIRPORT_HEIGHT"};
const char* const obsoleteParameters[] = {"CALLSIGN_OBJECTIDS", "PARK_FAKE", "PROGRAM_INSTALL_PATH"};

TEST_P(MigrationByVersion, GivesTheValuesAndRemovesWhatTheVersionCalls) {
  const VersionCase& c = GetParam();
  writeOlderParameters(c.stored);
  gf_loadParameters();

  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "11.7.0");
  EXPECT_EQ(PROGRAM_VERSION.value.get(), "11.7.0");
  EXPECT_FALSE(LOG.value) << "a setting no step touches";
  EXPECT_EQ(fileValue("lfolder0"), "/liveries");

  // Obsolete parameters, old files and folders, the scans.
  for (const char* name : obsoleteParameters) EXPECT_EQ(fileValue(name).has_value(), !c.migrates) << name;
  // The inputs from SetUp that a migration removes. Of the input folder only airports_p3d.xml
  // goes; the folder itself is in the list of things that stay.
  for (const char* name : {"TO_BE_LEARNED_OFFLINE", "versions.json", "input/airports_p3d.xml", "new_version", "EHAM.xml"})
    EXPECT_EQ(inWork(name), !c.migrates) << name;
  for (const char* name : {"EHAM.XML", "ABC.xml", "notes.txt", "EDDFX.xml", "LFPG.xml", "input"})
    EXPECT_TRUE(inWork(name)) << name;
  // A migration switches both scans on and stores that, so the file has to agree with the values
  // in memory.
  EXPECT_EQ(SCAN_LIVERIES.value.load(), c.migrates);
  EXPECT_EQ(SCAN_AIRPORTS.value.load(), c.migrates);
  EXPECT_EQ(fileValue("SCAN_LIVERIES"), c.migrates ? "true" : "false");
  // The line shows the version as VersionData reads it, not the stored text, so the expected text
  // for garbage is built the same way.
  EXPECT_EQ(logHasLine(fmt::format("This is a version update from {} -> 11.7.0", VersionData(c.stored).toString())),
            c.migrates);

  // The older integers become choices, or stay as they were.
  struct Expected {
    ComboParameter* choice;
    int32_t converted;
    int32_t kept;
  };
  const Expected choices[] = {{&MAX_PARK_SEL, 50, 100}, {&MAX_LIVE_SEL, 500, 25},       {&RANGE, 20, 30},
                              {&AIRP_RANGE, 10, 15},    {&AR_ABOVE_HEIGHT, 36000, 24000}, {&AIRP_HEIGHT, 10000, 6000}};
  // Memory and file are checked together, since a converted choice that was not saved would be
  // lost at the next start.
  for (const Expected& e : choices) {
    const int32_t expected = c.converts ? e.converted : e.kept;
    EXPECT_EQ(e.choice->value, expected) << e.choice->name;
    EXPECT_EQ(fileValue(e.choice->name), std::to_string(expected)) << e.choice->name;
  }
  for (const char* name : olderIntegers) EXPECT_EQ(fileValue(name).has_value(), !c.converts) << name;
  EXPECT_EQ(rangeNm.load(), c.converts ? 20.0 : 30.0);
  // Follows from RANGE at 1852 metres to the nautical mile: 20 gives 37040 and 30 gives 55560.
  EXPECT_EQ(rangeMeters.load(), c.converts ? 20 * 1852 : 30 * 1852);
  EXPECT_EQ(MAX_FIT_FL.value.load(), 3.5f);
}

// A missing version runs no migration, while one that cannot be parsed is treated like an old one.
// The labels become part of the test names, so they hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(StoredVersions, MigrationByVersion,
                         ::testing::Values(VersionCase{"v10_9_0", "10.9.0", true, true},
                                           VersionCase{"v11_0_2_exempt", "11.0.2", true, false},
                                           VersionCase{"v11_6_1_exempt", "11.6.1", true, false},
                                           VersionCase{"v12_0_0_newer", "12.0.0", false, false},
                                           VersionCase{"same_version", "11.7.0", false, false},
                                           VersionCase{"missing_version", "", false, false},
                                           VersionCase{"unparsable_version", "garbage", true, true}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST_F(SettingsMigrationTest, OnlyOlderIntegersPresentInTheFileAreConverted) {
  // LATERAL_RANGE is the only older integer in this file: 7 snaps to 8 and becomes RANGE. The
  // other two entries are choices already and must come through unchanged.
  writeParameters(test::parametersXml({{"PROGRAM_VERSION", "10.9.0"},
                                       {"LATERAL_RANGE", "7"},
                                       {"MAX_LIVE_SEL", "25"},
                                       {"AIRP_HEIGHT", "4000"}}));
  gf_loadParameters();
  EXPECT_EQ(RANGE.value, 8);
  EXPECT_EQ(fileValue("RANGE"), "8");
  EXPECT_EQ(MAX_LIVE_SEL.value, 25) << "the default of MAX_LIVE must not overwrite the user's choice";
  EXPECT_EQ(AIRP_HEIGHT.value, 4000);
  EXPECT_EQ(fileValue("MAX_LIVE_SEL"), "25");
  for (const char* name : olderIntegers) EXPECT_EQ(fileValue(name), std::nullopt) << name;
}

TEST_F(SettingsMigrationTest, FirstStartCreatesTheFileAndRunsNoMigrationStep) {
  gf_loadParameters();
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "11.7.0");
  // A migration would have removed these two files, so their presence shows that none ran.
  EXPECT_TRUE(inWork("versions.json"));
  EXPECT_TRUE(inWork("EHAM.xml"));
  // The range in metres is worked out even without a file: the default of 40 gives 74080.
  EXPECT_EQ(rangeMeters.load(), 40 * 1852);
}

TEST_F(SettingsMigrationTest, MigrationThatFailsOnTheWayRunsAgainAtTheNextStart) {
  // A folder entry whose status cannot be queried (a link to itself).
  std::filesystem::remove_all(work / "TO_BE_LEARNED_OFFLINE");
  // Following a link to itself cannot end, so asking whether the entry exists is an error rather
  // than a plain no.
  std::filesystem::create_symlink("TO_BE_LEARNED_OFFLINE", work / "TO_BE_LEARNED_OFFLINE");
  writeOlderParameters("10.9.0");
  try {
    gf_loadParameters();
    FAIL() << "no exception";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
  }
  // The old version must still be stored after the failure, because it is what makes the next
  // start migrate again.
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "10.9.0");

  std::filesystem::remove(work / "TO_BE_LEARNED_OFFLINE");
  gf_loadParameters();
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "11.7.0");
  // The older integers were not lost in the failed run: the second one still arrives at the
  // converted value.
  EXPECT_EQ(fileValue("MAX_PARK_SEL"), "50");
  EXPECT_FALSE(inWork("versions.json"));
}

TEST(SettingsSnapping, TablesAtTheirBoundaries) {
  // Pairs on both sides of a switch, such as 22 to 20 and 23 to 25. This is not plain rounding to
  // the nearest choice: 57 goes to 65 although 50 is nearer, so the limits have to be kept as
  // listed.
  const std::pair<int32_t, int32_t> range[] = {{-5, 2}, {2, 2},   {3, 3},   {6, 6},   {7, 8},    {9, 10},
                                               {22, 20}, {23, 25}, {27, 25}, {28, 30}, {44, 40},  {45, 50},
                                               {56, 50}, {57, 65}, {72, 65}, {73, 80}, {89, 80},  {90, 100}};
  for (const auto& [in, out] : range) EXPECT_EQ(gf_snapRange(in), out) << in;
  // The switch from 36000 to 48000 lies at 47000, not at the midpoint 42000, so 46999 still gives
  // 36000.
  const std::pair<int32_t, int32_t> height[] = {{0, 2000},      {2999, 2000},  {3000, 4000},  {16999, 16000},
                                                {17000, 18000}, {26999, 18000}, {27000, 36000}, {46999, 36000},
                                                {47000, 48000}, {49000, 48000}};
  for (const auto& [in, out] : height) EXPECT_EQ(gf_snapHeight(in), out) << in;
  // A negative count becomes 500 and zero stays zero, but 1 already goes up to 10.
  const std::pair<int32_t, int32_t> count[] = {{-1, 500}, {-300, 500}, {0, 0},   {1, 10},   {17, 10},  {18, 25},
                                               {62, 50},  {63, 75},    {87, 75}, {88, 100}, {299, 100}, {300, 500}};
  for (const auto& [in, out] : count) EXPECT_EQ(gf_snapCount(in), out) << in;
  // Above the last switch the limit is 27, not the midpoint 27.5: 26 gives 25 and 27 gives 30.
  const std::pair<int32_t, int32_t> airportRange[] = {{7, 5}, {8, 10}, {12, 10}, {13, 15}, {22, 20}, {23, 25}, {26, 25}, {27, 30}};
  for (const auto& [in, out] : airportRange) EXPECT_EQ(gf_snapAirportRange(in), out) << in;
  // Index n means (n + 1) / 2 hours, and some results move to a coarser step: 9 gives 5.0, while
  // 10 would be 5.5 and gives 6.0, and 25 would be 13.0 and gives 12.0. Anything below 0 gives
  // 0.5.
  const std::pair<int32_t, float> fit[] = {{-3, 0.5f}, {0, 0.5f},  {1, 1.0f},   {9, 5.0f},   {10, 6.0f},  {11, 6.0f},
                                           {20, 11.0f}, {21, 11.0f}, {22, 12.0f}, {25, 12.0f}, {26, 15.0f}, {43, 21.0f},
                                           {44, 24.0f}, {47, 24.0f}};
  for (const auto& [in, out] : fit) EXPECT_EQ(gf_fitIndexToHours(in), out) << in;
}

class SettingsDerivedTest : public test::SettingsFolderTest {};

TEST_F(SettingsDerivedTest, MaxFitAndRangeAreSelectedOnlyWhenTheyAreChoices) {
  test::RecordingControls controls;
  controls.created = {MAX_FIT_FL.controlId, RANGE.controlId};
  gf_setSettingControls(&controls);

  // Index 6 means (6 + 1) / 2 = 3.5 hours, which is a choice, so the list selects it.
  gf_logMaxFit(6, true);
  EXPECT_EQ(MAX_FIT_FL.value.load(), 3.5f);
  EXPECT_EQ(controls.selected.at(MAX_FIT_FL.controlId), MAX_FIT_FL.choiceIndex(3.5f));
  gf_logMaxFit(20, true);  // 11 hours is no choice: the list keeps its selection
  EXPECT_EQ(MAX_FIT_FL.value.load(), 11.0f);
  EXPECT_EQ(controls.selected.at(MAX_FIT_FL.controlId), MAX_FIT_FL.choiceIndex(3.5f));
  // 99 is limited to 47, and (47 + 1) / 2 gives the 24.0 hours of the log line.
  gf_logMaxFit(99, false);
  EXPECT_EQ(MAX_FIT.value, 47);
  EXPECT_TRUE(logHasLine("          MAX_FIT                 : 47 (max number of half hours, is 24.0 hrs decimal)"));

  // One call updates the setting, the range in miles and the selected entry, and returns the range
  // in metres, here 46300.
  EXPECT_EQ(gf_setRange(25), 25 * 1852);
  EXPECT_EQ(RANGE.value, 25);
  EXPECT_EQ(rangeNm.load(), 25.0);
  EXPECT_EQ(controls.selected.at(RANGE.controlId), RANGE.choiceIndex(25));
}

}  // namespace
}  // namespace qhv
