// The park airport: my_park_airports.txt read (doubles, wrong syntax, unknown
// airports) and written (replaced or new line, sorted); the choice on the
// ground and in the air (range, height, out of sight, the nearer of two,
// DESTINATION's fixed order); the reading of its stands with the reserved
// stand and soft learning; and the retries after a failed reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/text_files.h"
#include "feed/feed_state.h"
#include "feed/traffic_reader.h"
#include "parking/park_airports.h"
#include "park_airport_fixture.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "support/full_disk.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

// One nautical mile in feet, 1852 m / 0.3048 m. The distances handed to gf_destinationPoint are in
// feet, so every distance in nm below is multiplied by it.
constexpr double FT_PER_NM = 6076.115485564304;

// Each test drives the park airport functions with hand-made user views and its own
// ParkAirportState. The work those functions would start is replaced by steps that only write
// their name into calls, so a test can check which steps ran and in what order.
class ParkAirportsTest : public ParkAirportFolderTest {
 protected:
  void SetUp() override {
    ParkAirportFolderTest::SetUp();
    gf_setSavedMaxLive(MAX_LIVE_SEL.value);
  }

  // The lambdas are matched by position, so their order has to follow that of ParkAirportSteps.
  // The second one just answers true and leaves no entry in calls, and limitLive drops its number.
  // They hold this, so the steps must not outlive the test object.
  ParkAirportSteps steps() {
    return {[this] { calls.push_back("calc"); },
            [] { return true; },
            [this] { calls.push_back("save"); },
            [this] { calls.push_back("removeStatic"); },
            [this] { calls.push_back("removeGroundLive"); },
            [this](int32_t) { calls.push_back("limitLive"); },
            [this] { calls.push_back("collect"); },
            [this] { calls.push_back("clearReserved"); }};
  }

  // In the air NM from the airport CODE (to the north), FT above ground.
  static UserView flying(const std::string& code, double nm, double ft) {
    // CODE has to be an airport that gf_findAirport knows, because the pointer is used at once.
    const Airport* airport = gf_findAirport(code);
    return {gf_destinationPoint(airport->position(), 0.0, nm * FT_PER_NM), true, false, ft};
  }
  // Differs from flying() in the third value, which is true on the ground, and in the height of 0.
  static UserView onGroundAt(const LatLon& position) { return {position, true, true, 0}; }

  static std::string status() { return gf_statusSnapshot().statusText; }

  // Grows over the whole test. A test that compares the full sequence of a later check has to
  // clear it first; the others look at back() only.
  std::vector<std::string> calls;
};

TEST_F(ParkAirportsTest, TheListFileIsReadLineByLine) {
  // Seven lines, of which three are kept: EHAM, LFPG and KLAX. The blank line is passed over, and
  // the blanks and the carriage return around A12 are trimmed. EHAM,D4,x is reported for its
  // syntax although EHAM is also a double, so the syntax is judged first.
  writeFile(myParkAirportsPath, "EHAM\nEHAM,D4\n\nLFPG, A12 \r\nEHAM,D4,x\nZZZZ\nKLAX,S7\n");
  ParkAirportState state;
  // An unknown airport makes the result false but does not end the reading: KLAX, which stands
  // after ZZZZ, still gets into the list.
  EXPECT_FALSE(lf_readMyParkAirports(state)) << "ZZZZ is not in the airport list";
  ASSERT_EQ(state.parkAirports.size(), 3u);
  EXPECT_EQ(state.parkAirports[0].code, "EHAM");
  // The first line of an airport wins. The later EHAM,D4 is skipped as a double, so its stand is
  // not taken over.
  EXPECT_EQ(state.parkAirports[0].reservedStand, "");
  EXPECT_EQ(state.parkAirports[1].code, "LFPG");
  EXPECT_EQ(state.parkAirports[1].reservedStand, "A12");
  EXPECT_EQ(state.parkAirports[2].reservedStand, "S7");
  // The file holds only code and stand; the position is filled in from the airport list.
  EXPECT_NEAR(state.parkAirports[2].latitude, 33.942501, 1e-6);
  EXPECT_EQ(status(), "airport ZZZZ is unknown");
  const std::string text = log();
  EXPECT_NE(text.find("my_park_airports.txt:EHAM double, skipped"), std::string::npos);
  EXPECT_NE(text.find("my_park_airports.txt:EHAM,D4,x wrong syntax, skipped"), std::string::npos);
  EXPECT_NE(text.find("3 park airports read from 'my_park_airports.txt'"), std::string::npos);
}

TEST_F(ParkAirportsTest, AScannedAirportJoinsTheListAndAMissingFileIsNoError) {
  // The content "x" is enough because only the file names count at this stage. Both .xml and .txt
  // files name an airport. NOPE is not a known airport and is left out, but unlike an unknown code
  // in the list file it does not turn the result false.
  writeFile("airports/my_thirdparty/KLAS.xml", "x");
  writeFile("airports/my_thirdparty/KLAX.txt", "archive/stock/KLAX.xml");
  writeFile("airports/my_thirdparty/NOPE.xml", "x");
  ParkAirportState state;
  EXPECT_TRUE(lf_readMyParkAirports(state));
  ASSERT_EQ(state.parkAirports.size(), 2u);
  EXPECT_EQ(state.parkAirports[0].code, "KLAS");
  EXPECT_EQ(state.parkAirports[1].code, "KLAX");
  const std::string text = log();
  EXPECT_NE(text.find("airports/my_park_airports.txt not found"), std::string::npos);
  EXPECT_NE(text.find("2 park airports added from my_thirdparty folder(-s)"), std::string::npos);
}

TEST_F(ParkAirportsTest, WritingReplacesTheAirportsLineOrAddsItSorted) {
  writeFile(myParkAirportsPath, "LFPG\nEHAM\n");
  ParkAirportState state;
  // EHAM is missing from the state on purpose: its line in the file has to survive the writing,
  // which replaces just the LFPG line and then sorts.
  state.parkAirports.push_back({"LFPG", "A12", 49.0, 2.5, 0});
  writeMyParkAirports(state);
  EXPECT_EQ(readFile(myParkAirportsPath), "EHAM\nLFPG,A12\n");
  // Put at the front because the front entry is the one that is written. LFPG stays in the state
  // behind it.
  state.parkAirports.insert(state.parkAirports.begin(), {"EDDF", "", 50.0, 8.5, 0});
  writeMyParkAirports(state);
  EXPECT_EQ(readFile(myParkAirportsPath), "EDDF\nEHAM\nLFPG,A12\n");
  const std::string text = log();
  EXPECT_NE(text.find("my_park_airports.txt:LFPG,A12 updated stand"), std::string::npos);
  EXPECT_NE(text.find("my_park_airports.txt:EDDF new entry"), std::string::npos);

  fs::remove(myParkAirportsPath);
  writeMyParkAirports(state);
  // The new file gets EDDF alone although the state also holds LFPG with A12, so a lost file is
  // not rebuilt from the whole list.
  EXPECT_EQ(readFile(myParkAirportsPath), "EDDF\n");
  EXPECT_NE(log().find("my_park_airports.txt created with EDDF"), std::string::npos);
}

TEST_F(ParkAirportsTest, AFullDiskLeavesTheWholeListAsItWas) {
  std::string list;
  // The numbers are padded to three digits so that the list is already in sorted order; otherwise
  // the sorting would move lines and the comparison at the end would fail.
  for (int i = 1; i <= 300; ++i) list += fmt::format("A{:03},S{}\n", i, i);
  writeFile(myParkAirportsPath, list);
  ParkAirportState state;
  state.parkAirports.push_back({"ZZZZ", "D4", 52.3, 4.7, 0});
  {
    // Room for the old list, not for the new one with its added line.
    const FullDisk full(list.size() + 4);
    // The list is 2892 bytes long (9 lines of 8, 90 of 9 and 201 of 10). With ZZZZ,D4 and its line
    // end it needs 2900, but there is room for 2896, so the writing runs out of space within the
    // last line.
    writeMyParkAirports(state);
  }
  EXPECT_TRUE(readFile(myParkAirportsPath) == list) << "the list changed";
  // Four entries are what the folder holds with nothing left over, the list file among them. A
  // fixture that puts more into airports needs a new number here.
  EXPECT_EQ(std::distance(fs::directory_iterator("airports"), fs::directory_iterator()), 4) << "a temporary file is left";

  writeMyParkAirports(state);
  // ZZZZ sorts behind A300, so the new line comes last and the rest is unchanged.
  EXPECT_TRUE(readFile(myParkAirportsPath) == list + "ZZZZ,D4\n");
}

// Lines of the list reach the log and the status line as printable text of
// a readable length, however the file was damaged.
TEST_F(ParkAirportsTest, TheListsTextsAreEchoedPrintableAndCut) {
  const std::string longLine = std::string(100000, 'X') + ",a,b";
  // Four lines, one for each kind of message: two with three fields are wrong syntax, the third is
  // an unknown airport, and the fourth repeats its code. The repeat is reported as a double, so a
  // code is remembered even when the airport is unknown.
  writeFile(myParkAirportsPath, "EHAM,D4,\x1b[2J\xff\n" + longLine + "\n\x01ZZ\x7f\n\x01ZZ\x7f,B1\n");
  ParkAirportState state;
  EXPECT_FALSE(lf_readMyParkAirports(state));
  EXPECT_EQ(status(), "airport ?ZZ? is unknown");
  state.parkAirports.push_back({"EHAM", "\x1b[31mD4", 52.3, 4.7, 0});
  // The only EHAM line in the file is the one the reader refused. It is still found by its code
  // and replaced, which is why the log below says "updated stand" and not "new entry".
  writeMyParkAirports(state);

  const std::string text = log();
  EXPECT_NE(text.find("my_park_airports.txt:EHAM,D4,?[2J? wrong syntax, skipped"), std::string::npos);
  EXPECT_NE(text.find("my_park_airports.txt:" + std::string(200, 'X') + "... wrong syntax, skipped"), std::string::npos);
  EXPECT_NE(text.find("my_park_airports.txt:?ZZ? double, skipped"), std::string::npos);
  EXPECT_NE(text.find("my_park_airports.txt:EHAM,?[31mD4 updated stand"), std::string::npos);
  for (const char bad : {'\x1b', '\x01', '\x7f', '\xff'}) EXPECT_EQ(text.find(bad), std::string::npos) << int(bad);
  std::size_t longest = 0;
  std::vector<std::string> lines;
  splitLines(text, lines);
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // The longest message is 246 characters: 21 for the file name and colon, 200 for the cut text, 3
  // for the dots and 22 for the reason. The rest up to 400 is room for what the log puts before
  // it.
  EXPECT_LT(longest, 400u);
}

TEST_F(ParkAirportsTest, InTheAirTheFirstAirportWithinRangeAndHeight) {
  writeFile("airports/my_thirdparty/KLAX.xml", readFile(parkingFixturePath("KLAX.xml")));
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  ASSERT_EQ(state.parkAirports.size(), 1u);

  updateStaticParking(state, false, flying("KLAX", 21, 17000), steps());
  EXPECT_FALSE(state.hasParkAirport()) << "21 nm is beyond AIRP_RANGE 20";
  updateStaticParking(state, false, flying("KLAX", 19, 18500), steps());
  EXPECT_FALSE(state.hasParkAirport()) << "above AIRP_HEIGHT";

  // Only now do both conditions hold. This check just chooses the airport and starts the
  // collecting; the stands are still unread when it returns.
  updateStaticParking(state, false, flying("KLAX", 19, 17000), steps());
  EXPECT_EQ(state.currentParkAirport.code, "KLAX");
  EXPECT_TRUE(state.parkAirportChanged);
  EXPECT_EQ(status(), "KLAX in sight at 19.0 nm");
  EXPECT_EQ(calls, std::vector<std::string>{"collect"});
  EXPECT_TRUE(gf_run().parkingBusy);

  // The next check reads the stands and starts the calculation.
  updateStaticParking(state, false, flying("KLAX", 18, 17000), steps());
  EXPECT_EQ(state.parkStands.size(), 14u);
  EXPECT_TRUE(state.standsReadOk);
  EXPECT_EQ(calls.back(), "calc");
  EXPECT_EQ(gf_run().parkingCountdown_MIN, 20);
  EXPECT_EQ(gf_display().text(DisplayText::parkFileText), "Los Angeles International Airport");
  EXPECT_EQ(gf_display().text(DisplayText::parkAirportText), "KLAX (LAX)");

  // Climbing above AIRP_HEIGHT clears it, saving what was learned.
  calls.clear();
  // 10 nm is well within the range, so the height alone ends the park airport here, though the log
  // line gives the distance.
  updateStaticParking(state, false, flying("KLAX", 10, 19000), steps());
  EXPECT_FALSE(state.hasParkAirport());
  EXPECT_TRUE(state.parkStands.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"removeStatic", "removeGroundLive", "save"}));
  EXPECT_NE(log().find("KLAX (LAX) is out of sight (10.0 nm), parked aircraft will be removed"), std::string::npos);
}

TEST_F(ParkAirportsTest, TheNearerOfTwoAirportsIsTakenAfterTheFartherIsCleared) {
  // Both airports get the KLAX content, since the file name decides which airport a file belongs
  // to.
  for (const char* code : {"KLAX", "KSMO"}) writeFile(std::string("airports/my_thirdparty/") + code + ".xml", readFile(parkingFixturePath("KLAX.xml")));
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  // From above KLAX's south, KLAX is the nearer one: it comes first.
  const LatLon south = gf_destinationPoint(gf_findAirport("KLAX")->position(), 3.14159, 12 * FT_PER_NM);
  updateStaticParking(state, false, {south, true, false, 5000}, steps());
  EXPECT_EQ(state.parkAirports.front().code, "KLAX");
  EXPECT_EQ(state.currentParkAirport.code, "KLAX");
  updateStaticParking(state, false, {south, true, false, 5000}, steps());
  ASSERT_TRUE(state.standsReadOk);

  // Flying on to the north-west, KSMO (6 nm from KLAX) becomes the nearer one.
  const LatLon nearSmo = gf_destinationPoint(gf_findAirport("KSMO")->position(), 0.0, 2 * FT_PER_NM);
  // KLAX is at most about 8 nm away and still in range, so it is cleared because KSMO is nearer,
  // not because it is out of sight. The change takes two checks: this one clears, the next one
  // sets KSMO.
  updateStaticParking(state, false, {nearSmo, true, false, 5000}, steps());
  EXPECT_EQ(state.parkAirports.front().code, "KSMO");
  EXPECT_FALSE(state.hasParkAirport()) << "the current one is cleared first";
  EXPECT_NE(log().find("KSMO is in sight"), std::string::npos);
  updateStaticParking(state, false, {nearSmo, true, false, 5000}, steps());
  EXPECT_EQ(state.currentParkAirport.code, "KSMO");
}

TEST_F(ParkAirportsTest, WithADestinationTheListKeepsItsOrder) {
  writeFile(myParkAirportsPath, "KSMO\nKLAX\n");
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  DESTINATION.value = std::string("KSMO");
  const LatLon overLax = gf_findAirport("KLAX")->position();
  // Right above KLAX, sorting by distance would put KLAX first. With DESTINATION set, KSMO keeps
  // its place at the front. At 30000 ft neither airport is low enough to be taken.
  updateStaticParking(state, false, {overLax, true, false, 30000}, steps());
  EXPECT_EQ(state.parkAirports.front().code, "KSMO");
  EXPECT_GT(state.parkAirports.front().distanceNm, 4.0);
  EXPECT_EQ(state.parkAirports.back().distanceNm, 0.0) << "only the first is measured";
}

TEST_F(ParkAirportsTest, OnTheGroundTheAirportUnderTheUserWithItsStandReserved) {
  writeFile("airports/my_thirdparty/KLAX.xml", readFile(parkingFixturePath("KLAX.xml")));
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  const LatLon onS4{33.941650, -118.407400};
  gf_run().userOnGround = true;
  updateStaticParking(state, true, onGroundAt(onS4), steps());
  EXPECT_EQ(state.currentParkAirport.code, "KLAX");
  EXPECT_EQ(status(), "Calculating static parked aircraft ...");
  updateStaticParking(state, true, onGroundAt(onS4), steps());
  ASSERT_TRUE(state.standsReadOk);
  EXPECT_EQ(state.reservedStandName, "S4") << "the user's stand becomes the reserved one";
  EXPECT_TRUE(state.reservedStandFound);
  // There was no list file before: the stand found under the user is saved as well as kept in the
  // state.
  EXPECT_EQ(readFile(myParkAirportsPath), "KLAX,S4\n");
  EXPECT_EQ(gf_display().text(DisplayText::reservedStandText), "S4");
  EXPECT_TRUE(state.learnSoftAllowed) << "Qf_real 63 but fewer than 20 stands";
  gf_run().userOnGround = false;
}

// The traffic reader keeps ground traffic only near the park airport, so it
// must know the park airport from the moment it is set until it is closed.
TEST_F(ParkAirportsTest, TheTrafficReaderFollowsTheParkAirport) {
  writeFile("airports/my_thirdparty/KLAX.xml",
            "<meta><info name=\"author\" value=\"a\"/><info name=\"version\" value=\"1\"/><info name=\"date\" "
            "value=\"d\"/></meta><parameters><parameter name=\"altitude\" value=\"131\"/></parameters>"
            "<parkpositions><parkpos id=\"P1\" latitude=\"33.94\" longitude=\"-118.40\" radius=\"20\"/>"
            "</parkpositions>");
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  const LatLon klax = gf_findAirport("KLAX")->position();
  gf_run().userOnGround = true;
  updateStaticParking(state, false, onGroundAt(klax), steps());
  auto seen = gf_trafficReader().parkAirport();
  ASSERT_TRUE(seen.has_value()) << "set with the park airport, before its stands are read";
  EXPECT_NEAR(seen->position.lat, klax.lat, 1e-9);
  EXPECT_NEAR(seen->position.lon, klax.lon, 1e-9);
  // The elevation from the airport list, used until the stand file has been read. The file above
  // says 131, so the two sources can be told apart.
  EXPECT_EQ(seen->elevation_FT, 125);

  updateStaticParking(state, false, onGroundAt(klax), steps());
  ASSERT_TRUE(state.standsReadOk);
  seen = gf_trafficReader().parkAirport();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->elevation_FT, 131) << "the stand file's altitude is the park airport's elevation";

  closeParkAirport(state, steps());
  EXPECT_FALSE(gf_trafficReader().parkAirport().has_value());
  gf_run().userOnGround = false;
}

TEST_F(ParkAirportsTest, OnTheGroundWithoutStandFileNoParkAirport) {
  ParkAirportState state;
  const LatLon atKsmo = gf_findAirport("KSMO")->position();
  for (int check = 0; check < 2; ++check) {
    updateStaticParking(state, false, onGroundAt(atKsmo), steps());
    EXPECT_FALSE(state.hasParkAirport());
    EXPECT_EQ(status(), "User aircraft on the ground at KSMO, no airport file found");
  }
  updateStaticParking(state, false, onGroundAt({0.0, 0.0}), steps());
  // Covers all three checks: without a park airport there is nothing to clear, collect or
  // calculate.
  EXPECT_TRUE(calls.empty()) << "an unknown position changes nothing";
}

TEST_F(ParkAirportsTest, SoftLearningIsRefusedAtAWellKnownBigAirport) {
  for (const auto& [stands, allowed] : {std::pair{300, false}, std::pair{19, true}}) {
    SCOPED_TRACE(stands);
    std::string positions;
    // Every stand gets its own name and latitude, from P0 at 33.9 to P299 at 34.199.
    for (int i = 0; i < stands; ++i)
      positions += "<parkpos id=\"P" + std::to_string(i) + "\" latitude=\"" + std::to_string(33.9 + i * 0.001) +
                   "\" longitude=\"-118.4\" radius=\"20\"/>";
    writeFile("airports/my_thirdparty/KLAX.xml",
              "<meta><info name=\"author\" value=\"a\"/><info name=\"version\" value=\"1\"/><info name=\"date\" "
              "value=\"d\"/></meta><parameters><parameter name=\"altitude\" value=\"1\"/><parameter name=\"Qf_real\" "
              "value=\"50\"/></parameters><parkpositions>" + positions + "</parkpositions>");
    // Set anew in each pass, because a refusal switches the setting itself off: after the pass
    // with 300 stands it is false, and the pass with 19 could not show that learning stays
    // allowed.
    LEARN_SOFT.value = true;
    ParkAirportState state = parkAirportAt("KLAX");
    EXPECT_EQ(lf_readParkedFile(state, {}), "");
    EXPECT_EQ(state.learnSoftAllowed, allowed);
    EXPECT_EQ(LEARN_SOFT.value, allowed);
    gf_run().parkAirportLoaded = false;
  }
}

TEST_F(ParkAirportsTest, AFailedReadingIsRetriedLessAndLessOften) {
  // A generated file that cannot be loaded.
  writeFile("airports/my_thirdparty/KLAX.xml", "<parameters>");
  ParkAirportState state;
  const UserView atLax = onGroundAt(gf_findAirport("KLAX")->position());
  int readings = 0;
  for (int check = 0; check < 24; ++check) {
    updateStaticParking(state, false, atLax, steps());
    // The flag is set by the check that chooses the airport, so this counts the attempts. The gaps
    // between them are 2, 3, 5 and 9 checks; a retry at every second check would give 12 attempts
    // in 24 checks.
    if (state.parkAirportChanged) ++readings;
  }
  // Checks 1, 3, 6, 11, 20: every failure doubles the wait.
  EXPECT_EQ(readings, 5);
  EXPECT_NE(log().find("The stand file of KLAX could not be read again; it is tried less often now"), std::string::npos);
  EXPECT_EQ(gf_standReadBackoffChecks(1), 0);
  EXPECT_EQ(gf_standReadBackoffChecks(2), 1);
  // The wait has an upper limit. Doubling on from 1 at two failures would reach 2^28 checks at
  // thirty, and the file would in effect never be tried again.
  EXPECT_EQ(gf_standReadBackoffChecks(30), 64);
}

TEST_F(ParkAirportsTest, ReReadAppliesAChangedReservedStand) {
  writeFile("airports/my_thirdparty/KLAX.xml", readFile(parkingFixturePath("KLAX.xml")));
  writeFile(myParkAirportsPath, "KLAX,S4\n");
  ParkAirportState state;
  ASSERT_TRUE(lf_readMyParkAirports(state));
  // Half a mile from the airport's position, so that the reserved stand comes from the list file
  // and not from a stand under the user.
  const UserView away{gf_destinationPoint(gf_findAirport("KLAX")->position(), 0.0, 0.5 * FT_PER_NM), true, true, 0};
  updateStaticParking(state, false, away, steps());
  updateStaticParking(state, false, away, steps());
  ASSERT_EQ(state.reservedStandName, "S4");

  writeFile(myParkAirportsPath, "KLAX,S7\n");
  std::string message;
  // The checks above set the flag, and the calc step here only records its call, so no calculation
  // runs that could end. The test clears it by hand.
  gf_run().parkingBusy = false;
  ASSERT_TRUE(checkReservedStand(state, message, true, away, steps()));
  EXPECT_EQ(message, "reserved stand changed from 'S4' to 'S7'");
  EXPECT_EQ(state.reservedStandName, "S7");
  EXPECT_TRUE(state.findStandByName("S7")->reserved);
  // The mark has to move, not just be added, or both stands would be held free.
  EXPECT_FALSE(state.findStandByName("S4")->reserved);
  EXPECT_EQ(calls.back(), "clearReserved");

  message.clear();
  // The file has not changed since the last call, so reading it again finds the same stand and
  // reports no change.
  ASSERT_TRUE(checkReservedStand(state, message, true, away, steps()));
  EXPECT_EQ(message, "park airports and stands are okay");
}

}  // namespace
}  // namespace qhv::test
