// The learned file laid over a base file: merges, clamps and refusals with
// the figures of the learned-file rules; files that are not read are kept
// under a name no save reuses; and write, read, write again gives the same file
// for every kind of stand file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/text_files.h"
#include "foundation/user_errors.h"
#include "aircraft/park_airport_state.h"
#include "parking/learned_file.h"
#include "parking/learned_file_save.h"
#include "parking/park_airport_reading.h"
#include "parking/stand_file.h"
#include "parking/stand_file_choice.h"
#include "park_airport_fixture.h"
#include "shell/run_state.h"
#include "shell/status_line.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

// The block a stand file needs to be accepted; a case further down leaves it out to have its file
// refused.
const std::string meta =
    "<meta><info name=\"author\" value=\"t\"/><info name=\"version\" value=\"1.0.0\"/><info name=\"date\" value=\"d\"/></meta>\n";
// Relative to the temporary folder the fixture works in. It is the place that gf_learnedFilePath
// gives for EHAM with the publisher stock.
const fs::path ehamLearned = "airports/learned/stock/EHAM.xml";

// The value goes into the XML as it is, without escaping, so callers must pass text free of quotes
// and ampersands.
std::string parameter(const std::string& name, const std::string& value) {
  return "<parameter name=\"" + name + "\" value=\"" + value + "\"/>";
}

std::string learnedFile(const std::string& parameters, const std::string& parkpositions) {
  return meta + "<parameters>" + parameter("airport_name", "Schiphol") + parameters + "</parameters>\n<parkpositions>" +
         parkpositions + "</parkpositions>\n";
}

// Adds to the folder fixture a base airport in memory, so that a learned file can be laid over
// known stands without reading a base file first.
class LearnedFileTest : public ParkAirportFolderTest {
 protected:
  // EHAM's base stands: A1 with a real use of PH-BXA on Tuesday at 15,16, and B2.
  ParkAirportState baseEham() {
    ParkAirportState state = parkAirportAt("EHAM");
    state.parkAirportInfo.name = "Schiphol";
    StandOption base;
    base.registration = "PH-BXA";
    base.airline = "KLM";
    base.type = "B738";
    base.weekday = 2;
    base.slots = gf_hours2bitset("15,16");
    base.number = 1;
    // The mark that tells base uses from learned ones; the merge and the later save both depend on
    // it.
    base.source = OPTION_SOURCE_BASE;
    // The radius is given in metres but the stand keeps it in nautical miles, which is why the
    // tests compare with 20.0 / 1852.0.
    state.parkStands.emplace_back("A1", std::vector<StandOption>{base}, 52.30, 4.76, 0, 20, false, false, false);
    state.parkStands.emplace_back("B2", std::vector<StandOption>{}, 52.31, 4.77, 0, 20, false, false, false);
    return state;
  }
};

TEST_F(LearnedFileTest, LearnedUsesMergeWhenNewAndChangesApply) {
  const std::string opt = "<opt reg=\"PH-BXA\" airl=\"KLM\" type=\"B738\" day=\"2\" hh=\"{}\"/>";
  // The pattern is a run-time string, so fmt needs fmt::runtime to accept it; only the hours
  // differ between the uses made here.
  auto optAt = [&opt](const std::string& hours) { return fmt::format(fmt::runtime(opt), hours); };
  writeFile(ehamLearned,
            learnedFile("", "<parkpos id=\"A1\">" + optAt("14,15") + optAt("17,18") +
                                "<opt reg=\"PH-BXA\" airl=\"KLM\" type=\"B738\" soft=\"true\" day=\"2\" hh=\"15\"/>"
                                "</parkpos>"
                                "<parkpos id=\"B2\" radius_change=\"true\" radius=\"25.0\" cargo_change=\"true\" cargo=\"true\"/>"
                                "<parkpos id=\"Z9\"/>"));
  ParkAirportState state = baseEham();
  lf_readLearned(ehamLearned, state);

  const Stand& a1 = state.parkStands[0];
  // Three uses reach A1, which already holds 15,16 for the same aircraft and day. 14,15 collides
  // on slot 15, 17,18 shares no slot and is added, and the soft use at 15 is added although its
  // slot is taken, because it differs in real.
  ASSERT_EQ(a1.options.size(), 3u) << "14,15 shares 15 with the base use and is dropped";
  EXPECT_EQ(a1.options[1].slots, gf_hours2bitset("17,18"));
  // Numbering goes on from the base uses without a gap for the dropped one: base 1, then 2 and 3.
  EXPECT_EQ(a1.options[1].number, 2);
  EXPECT_EQ(a1.options[1].source, OPTION_SOURCE_LEARNED);
  EXPECT_EQ(a1.options[2].real, 0) << "a soft use is another use";
  EXPECT_EQ(a1.options[2].number, 3);
  const Stand& b2 = state.parkStands[1];
  // The file gives metres: 25.0 / 1852 is about 0.0135 nautical miles.
  EXPECT_NEAR(b2.radius, 25.0 / 1852.0, 1e-12);
  EXPECT_TRUE(b2.radiusChanged);
  EXPECT_TRUE(b2.cargo);
  EXPECT_TRUE(b2.cargoChanged);
  EXPECT_FALSE(state.handmadeAirport);
  const std::string text = log();
  EXPECT_NE(text.find("Read from learned airport file: 'airports/learned/stock/EHAM.xml'"), std::string::npos);
  // A learned stand that the base file lacks and that is not marked manual is reported in the log.
  EXPECT_NE(text.find("learned stand Z9 in airports/learned/stock/EHAM.xml not found?"), std::string::npos);
}

TEST_F(LearnedFileTest, ARadiusWithoutItsChangeMarkIsIgnored) {
  // The radius differs clearly from the base value of 20, so a value taken over by mistake would
  // show at once.
  writeFile(ehamLearned, learnedFile("", "<parkpos id=\"B2\" radius=\"99.0\"/>"));
  ParkAirportState state = baseEham();
  lf_readLearned(ehamLearned, state);
  EXPECT_NEAR(state.parkStands[1].radius, 20.0 / 1852.0, 1e-12);
  EXPECT_FALSE(state.parkStands[1].radiusChanged);
}

TEST_F(LearnedFileTest, SettingsAreSnappedAndClamped) {
  struct Case {
    const char* parameters;
    int32_t percentage;
    int32_t maxLive;
  };
  // A starting value that none of the cases expects, so the first case passes only if the reading
  // really changes it.
  MAX_LIVE_SEL.value = 75;
  const std::vector<Case> cases = {
      {"<parameter name=\"parking_percentage\" value=\"42\"/><parameter name=\"MAX_LIVE\" value=\"60\"/>", 40, 50},
      {"<parameter name=\"parking_percentage\" value=\"43\"/><parameter name=\"MAX_LIVE\" value=\"5\"/>", 45, 10},
      {"<parameter name=\"parking_percentage\" value=\"105\"/><parameter name=\"MAX_LIVE\" value=\"0\"/>", 100, 0},
      {"<parameter name=\"parking_percentage\" value=\"-3\"/><parameter name=\"MAX_LIVE\" value=\"1000\"/>", 0, 500},
      {"<parameter name=\"parking_percentage\" value=\"35\"/><parameter name=\"MAX_LIVE\" value=\"-1\"/>", 35, 500},
      // Absent: parking_percentage 30, MAX_LIVE_SEL as it was.
      {"", 30, 500},
  };
  // The settings are globals carried from one case to the next. The last case depends on this:
  // without a MAX_LIVE parameter it still finds the 500 of the case before, while the percentage
  // goes back to 30 instead of staying at 35.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    writeFile(ehamLearned, learnedFile(c.parameters, ""));
    ParkAirportState state = baseEham();
    lf_readLearned(ehamLearned, state);
    // Percentages go to the nearest multiple of five and are then held within 0 to 100: 42 gives
    // 40, 43 gives 45, 105 gives 100 and -3 gives 0.
    EXPECT_EQ(parking_percentage.value, c.percentage);
    // The nearest choice is taken, so 60 gives 50, and 5, halfway between 0 and 10, goes up to 10.
    // A negative value gives 500, the same as one that is too large.
    EXPECT_EQ(MAX_LIVE_SEL.value, c.maxLive);
  }
  // The values sit on both sides of the borders between choices. 300 is exactly halfway between
  // 100 and 500 and goes up, while 299 stays at 100; 37 and 38 lie around 37.5, the middle of 25
  // and 50.
  EXPECT_EQ(gf_snapLearnedMaxLive(88), 100);
  EXPECT_EQ(gf_snapLearnedMaxLive(299), 100);
  EXPECT_EQ(gf_snapLearnedMaxLive(300), 500);
  EXPECT_EQ(gf_snapLearnedMaxLive(37), 25);
  EXPECT_EQ(gf_snapLearnedMaxLive(38), 50);

  // The switches are written in three spellings, true, yes and 1, and all three must count as on.
  writeFile(ehamLearned, learnedFile(parameter("WEEK", "true") + parameter("PARK_SOFT", "yes") + parameter("MAX_FIT", "11") +
                                         parameter("LEARN_SOFT", "false") + parameter("LATERAL_RANGE", "33") +
                                         parameter("INITIAL_LOAD_ONLY", "1"),
                                     ""));
  ParkAirportState state = baseEham();
  lf_readLearned(ehamLearned, state);
  EXPECT_TRUE(WEEK.value);
  EXPECT_TRUE(PARK_SOFT.value);
  EXPECT_TRUE(INITIAL_LOAD_ONLY.value);
  EXPECT_FALSE(LEARN_SOFT.value);
  // One parameter sets two values: MAX_FIT keeps the 11 from the file and MAX_FIT_FL follows it
  // with 6.0.
  EXPECT_EQ(MAX_FIT.value, 11);
  EXPECT_EQ(MAX_FIT_FL.value, 6.0f);
  // The file's name for this setting is LATERAL_RANGE; 33 becomes 35.
  EXPECT_EQ(RANGE.value, 35) << "snapped to a RANGE choice";
}

TEST_F(LearnedFileTest, ManualStandsAreAddedOnlyWhenNewAndPlaced) {
  // Four manual stands, of which one is good. M2 lies practically at latitude and longitude zero,
  // which counts as having no position, M3 has no radius, and A1 repeats the name of a base stand.
  writeFile(ehamLearned,
            learnedFile("", "<parkpos id=\"M1\" latitude=\"52.32\" longitude=\"4.78\" heading=\"90.0\" radius=\"18.0\" cargo=\"false\" ramp=\"true\" manual=\"true\"/>"
                            "<parkpos id=\"M2\" latitude=\"0.00005\" longitude=\"0\" radius=\"18.0\" manual=\"true\"/>"
                            "<parkpos id=\"M3\" latitude=\"52.33\" longitude=\"4.79\" manual=\"true\"/>"
                            "<parkpos id=\"A1\" latitude=\"52.34\" longitude=\"4.80\" radius=\"18.0\" manual=\"true\"/>"));
  ParkAirportState state = baseEham();
  lf_readLearned(ehamLearned, state);
  // The two base stands and M1; the three refused ones leave no trace but their log lines.
  ASSERT_EQ(state.parkStands.size(), 3u);
  EXPECT_EQ(state.parkStands[2].name, "M1");
  EXPECT_TRUE(state.parkStands[2].manual);
  EXPECT_TRUE(state.parkStands[2].ramp);
  const std::string text = log();
  EXPECT_NE(text.find("manually created standid M2 misses correct attributes in airports/learned/stock/EHAM.xml"), std::string::npos);
  EXPECT_NE(text.find("manually created standid M3 misses correct attributes"), std::string::npos) << "no radius";
  EXPECT_NE(text.find("manually created standid A1 already exists in airports/learned/stock/EHAM.xml"), std::string::npos);
}

TEST_F(LearnedFileTest, AHandmadeFileReplacesTheStandsWhateverItsValue) {
  // The presence of the handmade parameter decides, not its value, so even "false" makes the file
  // a handmade one. H1 carries no manual mark, which would leave it out of an ordinary learned
  // file.
  writeFile(ehamLearned, learnedFile(parameter("handmade", "false"),
                                     "<parkpos id=\"H1\" latitude=\"52.3\" longitude=\"4.7\" radius=\"30.0\"/>"));
  ParkAirportState state = baseEham();
  lf_readLearned(ehamLearned, state);
  EXPECT_TRUE(state.handmadeAirport);
  // A1 and B2 are gone: a handmade list replaces the base stands instead of being merged with
  // them.
  ASSERT_EQ(state.parkStands.size(), 1u);
  EXPECT_EQ(state.parkStands[0].name, "H1");
}

// The files of FOLDER whose content is CONTENT.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& content) {
  std::vector<fs::path> found;
  // Compares the full text of each file, so a shortened or altered copy is not found.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && readFile(entry.path()) == content) found.push_back(entry.path());
  return found;
}

// Files the learned-file reading does not lay over the stands: the base
// stands stay, and the file outlives the saves at the next closes of the
// park airport under a name of its own that the status line names.
TEST_F(LearnedFileTest, AFileThatIsNotReadSurvivesTheNextSavesAndTheStatusLineSaysWhere) {
  struct Case {
    const char* what;
    std::string content;
    const char* reason;
  };
  // Three stages at which a reading can fail: the XML itself, the missing meta block, and the
  // content of a well-formed file. Each reason must reach the status line in the words given here.
  const std::vector<Case> cases = {
      {"not XML", "<parameters><oops></parameters>", "could not be loaded"},
      {"no meta block",
       "<parameters/><parkpositions><parkpos id=\"A1\" radius_change=\"true\" radius=\"50\"/></parkpositions>",
       "no meta block"},
      {"handmade with a repeated id",
       learnedFile(parameter("handmade", "true"),
                   "<parkpos id=\"H1\" latitude=\"52.3\" longitude=\"4.7\" radius=\"30.0\"/>"
                   "<parkpos id=\"H2\" latitude=\"52.4\" longitude=\"4.8\" radius=\"30.0\"/>"
                   "<parkpos id=\"H1\" latitude=\"52.5\" longitude=\"4.9\" radius=\"30.0\"/>"),
       "Parking position H1 appears more than once?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files kept or saved by the case before would otherwise be found again and blur the count at
    // the end.
    for (const fs::directory_entry& entry : fs::directory_iterator("airports/learned/stock")) fs::remove(entry.path());
    // Clears the text of the previous case, so that what is found below was reported by this
    // reading.
    gf_resetStatusLine();
    writeFile(ehamLearned, c.content);
    // Must be asked before the reading: the name comes from the file's own write time, and once
    // the file has been moved there is nothing to take it from and the result is empty.
    const fs::path kept = gf_unreadableLearnedPath(ehamLearned);
    ParkAirportState state = baseEham();
    // A bad learned file must not stop the airport from loading. A repeated stand id in a base
    // file throws a user error, whereas here it ends as a status text.
    ASSERT_NO_THROW(lf_readLearned(ehamLearned, state));
    EXPECT_FALSE(state.handmadeAirport);
    ASSERT_EQ(state.parkStands.size(), 2u) << "the base stands stay";
    EXPECT_EQ(state.parkStands[0].name, "A1");
    // The file without a meta block asks for a new radius on A1, so this shows that no part of a
    // refused file was applied.
    EXPECT_FALSE(state.parkStands[0].radiusChanged);
    const std::string status = gf_statusSnapshot().statusText;
    EXPECT_NE(status.find("airports/learned/stock/EHAM.xml could not be read, saved as '" + kept.string() + "'"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find(c.reason), std::string::npos) << status;
    EXPECT_NE(log().find(status), std::string::npos);

    // Two sessions' saves later the file is still there, whole.
    for (int session = 0; session < 2; ++session) {
      // Set anew in each round because saveLearnedFile sets the count back to zero.
      int32_t updates = 1;
      // The first save writes a new EHAM.xml and the second moves that one aside as the previous
      // generation. The kept file must bear neither name, or one of the two saves would replace
      // it.
      ASSERT_TRUE(saveLearnedFile(state.parkStands, "EHAM", state.parkAirportInfo, false, ehamLearned, updates, 0));
    }
    // Exactly one file holds the old text, and it has the name foretold before the reading.
    EXPECT_EQ(filesHolding("airports/learned/stock", c.content), std::vector<fs::path>{kept});
  }
  EXPECT_NE(log().find("lf_readLearned: airports/learned/stock/EHAM.xml: 94: Parking position H1 appears more than once?"),
            std::string::npos)
      << "the log names the file and the stand";
}

TEST_F(LearnedFileTest, TheKeptNameCarriesTheTimeTheFileWasWritten) {
  writeFile(ehamLearned, "damaged");
  // Tuesday 15 December 2026, 10:00:05 UTC.
  const auto written = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1797328805}});
  // Sets the write time by hand, so the expected name does not depend on when the test runs.
  fs::last_write_time(ehamLearned, written);
  // The stamp is the write time in UTC down to the second: 10:00:05 becomes 100005. A file that
  // does not exist has no write time and gives an empty path.
  EXPECT_EQ(gf_unreadableLearnedPath(ehamLearned), fs::path("airports/learned/stock/EHAM_unreadable_20261215-100005.xml"));
  EXPECT_TRUE(gf_unreadableLearnedPath("airports/learned/stock/LFPG.xml").empty()) << "no such file";
}

// ---- Write, read, write again.

class RoundTripTest : public LearnedFileTest {
 protected:
  // What the learned-file save keeps of STATE: every stand of a handmade
  // airport; else the stands the user made, changed or learned uses of, with
  // their learned uses only.
  static AirportFile learnedContent(const ParkAirportState& state) {
    AirportFile file;
    file.ident = state.currentParkAirport.code;
    file.name = state.parkAirportInfo.name;
    file.publisher = state.parkAirportInfo.publisher;
    file.altitude = state.parkAirportInfo.altitude;
    // A copy, because uses are erased from it below; the state passed in must stay as it was read.
    for (Stand stand : state.parkStands) {
      if (!state.handmadeAirport) {
        // Base uses come back from the base file at the next reading, so saving them too would
        // present them as learned.
        std::erase_if(stand.options, [](const StandOption& o) { return o.source == OPTION_SOURCE_BASE; });
        // Tested after the erasure: a stand whose uses were all base uses is empty by now and is
        // skipped unless the user made it or changed its radius or cargo flag.
        if (!stand.manual && stand.options.empty() && !stand.radiusChanged && !stand.cargoChanged) continue;
      }
      file.stands.push_back(std::move(stand));
    }
    // The quality factors are left for the caller to fill in, as the handmade test does.
    return file;
  }
};

TEST_F(RoundTripTest, AGeneratedFileReadsBackToTheSameFile) {
  ParkAirportState scanned = parkAirportAt("KLAX");
  // The fixture serves as the scan result; the generated file then takes its place under the same
  // path.
  fs::copy_file(parkingFixturePath("KLAX.xml"), "airports/my_thirdparty/KLAX.xml");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", scanned), "");
  AirportFile file;
  file.ident = "KLAX";
  file.name = scanned.parkAirportInfo.name;
  file.publisher = "Scanned Dev";
  file.altitude = scanned.parkAirportInfo.altitude;
  file.stands = scanned.parkStands;
  ASSERT_TRUE(file.gf_writeApf("airports/my_thirdparty/KLAX.xml", ApfWriteMode::generated));
  // The reference is the first written text, not the fixture, since the fixture contains uses that
  // a generated file leaves out.
  const std::string first = readFile("airports/my_thirdparty/KLAX.xml");

  ParkAirportState again = parkAirportAt("KLAX");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", again), "");
  // Stands, name and publisher now come from the second reading, so anything lost or altered on
  // the way changes the second text.
  file.stands = again.parkStands;
  file.name = again.parkAirportInfo.name;
  file.publisher = again.parkAirportInfo.publisher;
  ASSERT_TRUE(file.gf_writeApf("airports/my_thirdparty/KLAX.xml", ApfWriteMode::generated));
  EXPECT_EQ(readFile("airports/my_thirdparty/KLAX.xml"), first);
  EXPECT_EQ(first.find("<opt"), std::string::npos) << "a generated file holds no uses";
}

TEST_F(RoundTripTest, ALearnedFileReadsBackToTheSameFile) {
  fs::copy_file(parkingFixturePath("KLAX.xml"), "airports/my_thirdparty/KLAX.xml");
  ParkAirportState state = parkAirportAt("KLAX");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", state), "");
  // What a run learns: a widened stand, a cleared cargo flag, a learned use, a stand the user made.
  state.parkStands[0].radius = 20.0 / 1852.0;
  // Without this mark the new radius would be neither saved nor accepted when read back.
  state.parkStands[0].radiusChanged = true;
  state.parkStands[13].cargo = false;
  state.parkStands[13].cargoChanged = true;
  StandOption learned;
  learned.registration = "N988AL";
  learned.airline = "AAL";
  learned.type = "A321";
  learned.callsign = "AAL1331";
  learned.coupledCallsign = "AAL1330";
  learned.weekday = 6;
  learned.slots = gf_hours2bitset("27,28");
  learned.number = 2;
  // Marks the use as learned; with the base mark learnedContent would drop it and the saved file
  // would lack it.
  learned.source = OPTION_SOURCE_LEARNED;
  state.parkStands[6].options.push_back(learned);
  state.parkStands.emplace_back("U1", std::vector<StandOption>{}, 33.9450, -118.4050, 1.0, 21.0, false, true, false);
  // The mark that keeps U1 in the learned file although it has no uses and no changes.
  state.parkStands.back().manual = true;

  const fs::path path = gf_learnedFilePath("KLAX", state.parkAirportInfo.publisher, "airports/my_thirdparty/KLAX.xml");
  ASSERT_EQ(path.generic_string(), "airports/learned/stock/KLAX.xml");
  // The learned file must exist before the next reading, because gf_readApf looks for it itself
  // and lays it over the base stands.
  ASSERT_TRUE(learnedContent(state).gf_writeApf(path, ApfWriteMode::learned));
  const std::string first = readFile(path);

  ParkAirportState again = parkAirportAt("KLAX");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", again), "");
  // The 14 stands of the base file and U1, which exists only in the learned file.
  ASSERT_EQ(again.parkStands.size(), 15u);
  EXPECT_TRUE(again.parkStands[14].manual);
  // Writes what the second state holds, not the first: a use read back with the wrong source or a
  // lost change mark would alter the text.
  ASSERT_TRUE(learnedContent(again).gf_writeApf(path, ApfWriteMode::learned));
  EXPECT_EQ(readFile(path), first);
  // Both callsigns share one attribute, the use's own first and the coupled one after the colon.
  EXPECT_NE(first.find("cs=\"AAL1331:AAL1330\""), std::string::npos);
  EXPECT_NE(first.find("radius_change=\"true\""), std::string::npos);
}

TEST_F(RoundTripTest, AHandmadeFileReadsBackToTheSameFile) {
  writeFile("airports/my_thirdparty/KLAX.xml", readFile(parkingFixturePath("KLAX.xml")));
  ParkAirportState state = parkAirportAt("KLAX");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", state), "");
  // Three of the fourteen stands remain, so the count after reading back shows which of the two
  // files was followed.
  state.parkStands.erase(state.parkStands.begin() + 3, state.parkStands.end());
  gf_parkAirport().handmadeAirport = true;  // the writer's view of the park airport
  state.handmadeAirport = true;
  const fs::path path = gf_learnedFilePath("KLAX", "stock", "airports/my_thirdparty/KLAX.xml");
  AirportFile file = learnedContent(state);
  // Set by hand because learnedContent does not fill them in; they have to return from the file as
  // parkQualityFactors.
  file.qfReal = 63;
  file.qfSoft = 0;
  ASSERT_TRUE(file.gf_writeApf(path, ApfWriteMode::learned));
  const std::string first = readFile(path);

  ParkAirportState again = parkAirportAt("KLAX");
  ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", again), "");
  EXPECT_TRUE(again.handmadeAirport);
  ASSERT_EQ(again.parkStands.size(), 3u) << "the handmade file overrules the base file";
  AirportFile reread = learnedContent(again);
  // Taken from the reading instead of repeating 63 and 0, so factors lost in the file would make
  // the two texts differ.
  reread.qfReal = again.parkQualityFactors.real;
  reread.qfSoft = again.parkQualityFactors.soft;
  ASSERT_TRUE(reread.gf_writeApf(path, ApfWriteMode::learned));
  EXPECT_EQ(readFile(path), first);
  EXPECT_NE(log().find("A handmade airport file overruled the archived file!"), std::string::npos);
}

TEST_F(RoundTripTest, ALinkFileReadsBackToTheSameFile) {
  // The %20 has to survive reading and writing; a decoded space would change the text of the link.
  const std::string link = "archive/thirdparty/Some%20Dev/EHAM.xml";
  ASSERT_TRUE(gf_writeTextFile(link + "\n", "airports/my_thirdparty/EHAM.txt"));
  const std::string first = readFile("airports/my_thirdparty/EHAM.txt");
  std::string name;
  ASSERT_TRUE(readLinkFile("airports/my_thirdparty/EHAM.txt", name));
  ASSERT_TRUE(gf_writeTextFile(name + "\n", "airports/my_thirdparty/EHAM.txt"));
  EXPECT_EQ(readFile("airports/my_thirdparty/EHAM.txt"), first);
  // The name in the link is handed on as it stands, still encoded, as the airport's stand file.
  EXPECT_EQ(gf_standFileName("EHAM"), link);
}

}  // namespace
}  // namespace qhv::test
