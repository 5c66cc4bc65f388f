// Reading a park airport's stands: which stand file serves an airport and
// which link files are taken, where the learned file lies, the quality
// factors, the reading of the capture fixtures with the settings that follow
// from their quality, the overlaps of stands, and the failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/user_errors.h"
#include "parking/park_airport_reading.h"
#include "parking/quality_factors.h"
#include "parking/stand_file_choice.h"
#include "park_airport_fixture.h"
#include "shell/display_values.h"
#include "shell/run_state.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

// A stand file of the program's layout with PARAMETERS and PARKPOSITIONS.
std::string standFile(const std::string& parameters, const std::string& parkpositions, bool meta = true) {
  // Building the text with meta set to false gives a file that gf_readApf refuses, which the
  // failure test uses.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (meta)
    text += "<meta><info name=\"author\" value=\"t\"/><info name=\"version\" value=\"1.0.0\"/>"
            "<info name=\"date\" value=\"d\"/></meta>\n";
  return text + "<parameters>" + parameters + "</parameters>\n<parkpositions>" + parkpositions + "</parkpositions>\n";
}

// Inserts name and value without escaping, so both must be plain text.
std::string parameter(const std::string& name, const std::string& value) {
  return "<parameter name=\"" + name + "\" value=\"" + value + "\"/>";
}

using ReadingTest = ParkAirportFolderTest;

TEST_F(ReadingTest, TheStandFileOfAnAirportFirstMatchWins) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string code;
    std::string expected;
    bool available;
  };
  // Each row sets a stronger candidate against a weaker one. The order that results is the
  // my_thirdparty link, the generated file there, the same two in my_ORBX, and last the archive's
  // stock file if the airport is listed.
  const std::vector<Case> cases = {
      {"a my_thirdparty link before the archive's stock file", {{"airports/my_thirdparty/EHAM.txt", "archive/thirdparty/Some%20Dev/EHAM.xml\n"}},
       "EHAM", "archive/thirdparty/Some%20Dev/EHAM.xml", true},
      {"an unusable link gives way to the generated file",
       {{"airports/my_thirdparty/EHAM.txt", "../../secret.xml\n"}, {"airports/my_thirdparty/EHAM.xml", "x"}}, "EHAM",
       "airports/my_thirdparty/EHAM.xml", true},
      {"my_thirdparty before my_ORBX",
       {{"airports/my_ORBX/KLAX.txt", "archive/simaddon/KLAX.xml"}, {"airports/my_thirdparty/KLAX.xml", "x"}}, "KLAX",
       "airports/my_thirdparty/KLAX.xml", true},
      {"a my_ORBX link", {{"airports/my_ORBX/KLAX.txt", "archive/simaddon/KLAX.xml  \r\n"}}, "KLAX",
       "archive/simaddon/KLAX.xml", true},
      {"a my_ORBX generated file", {{"airports/my_ORBX/KLAX.xml", "x"}}, "KLAX", "airports/my_ORBX/KLAX.xml", true},
      {"the archive's stock file of a listed airport", {}, "EHAM", "archive/stock/EHAM.xml", true},
      {"no stand file", {}, "KLAX", "", false},
      {"an invalid link alone names no file but counts as available", {{"airports/my_ORBX/KLAX.txt", "x"}}, "KLAX", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, text] : c.files) writeFile(path, text);
    // The name and the availability are asked separately because they can differ: a my_ORBX link
    // holding just "x" gives an empty name and yet counts as available.
    EXPECT_EQ(gf_standFileName(c.code), c.expected);
    EXPECT_EQ(gf_isStandFileAvailable(c.code), c.available);
    // Removed again so that a leftover file does not win over the files of the next row.
    for (const auto& [path, text] : c.files) fs::remove(path);
  }
}

TEST_F(ReadingTest, ALinkFileNamesOnlyAnArchivedFile) {
  // A value means the link is accepted with that name, nullopt that it is refused. Trailing blanks
  // and whatever follows .xml are cut off. Encoded characters are allowed in the publisher's
  // folder, but an encoded ".." is not, nor is a percent sign without its digits. Airport codes of
  // three and four characters pass, those of two and five do not.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"archive/stock/EHAM.xml\n", "archive/stock/EHAM.xml"},
      {"archive/thirdparty/Some%20Dev/EHAM.xml \t\n", "archive/thirdparty/Some%20Dev/EHAM.xml"},
      {"archive/simaddon/EHAM.xml.bak\n", "archive/simaddon/EHAM.xml"},
      {"archive/thirdparty/../EHAM.xml", std::nullopt},
      {"archive/thirdparty/a/b/EHAM.xml", std::nullopt},
      {"archive/thirdparty/%2e%2e/EHAM.xml", std::nullopt},
      {"archive/thirdparty/Dev?x=1/EHAM.xml", std::nullopt},
      {"https://elsewhere.example/archive/stock/EHAM.xml", std::nullopt},
      {"archive/other/EHAM.xml", std::nullopt},
      {"archive/stock/../../EHAM.xml", std::nullopt},
      {".xml", std::nullopt},
      {"archive/stock/EHAM.txt", std::nullopt},
      {"", std::nullopt},
      {"archive/thirdparty/Dev%/EHAM.xml", std::nullopt},
      {"archive/thirdparty//EHAM.xml", std::nullopt},
      {"archive/stock/EH.xml", std::nullopt},
      {"archive/stock/EHAMX.xml", std::nullopt},
      {"archive/thirdparty/A.B_(c)&'+,-%20/K1X.xml", "archive/thirdparty/A.B_(c)&'+,-%20/K1X.xml"},
      // Lines of 1 MiB are read in one pass, whatever they hold.
      {"archive/thirdparty/" + std::string(1 << 20, 'P') + "/EHAM.xml", "archive/thirdparty/" + std::string(1 << 20, 'P') + "/EHAM.xml"},
      {"archive/thirdparty/" + std::string(1 << 20, '%') + "/EHAM.xml", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // Shortened because two of the texts are over a megabyte long and would flood the output of a
    // failure.
    SCOPED_TRACE(text.substr(0, 60));
    writeFile("link.txt", text);
    // A marker that must still be there after a refusal: readLinkFile may write to name only when
    // it returns true.
    std::string name = "untouched";
    EXPECT_EQ(readLinkFile("link.txt", name), expected.has_value());
    EXPECT_EQ(name, expected.value_or("untouched"));
  }
  std::string name;
  // A missing file is an ordinary refusal, not an exception.
  EXPECT_FALSE(readLinkFile("missing.txt", name));
}

// Works on path text alone, so it needs no folder fixture and no files.
TEST(LearnedFilePathTest, TheLearnedFileLiesWhereItIsSaved) {
  struct Case {
    std::string code, publisher, standFile, expected;
  };
  // The folder follows the publisher. When that is empty, it follows the place of the stand file,
  // where Some%20Dev is decoded to Some Dev. Characters that would act as separators or drive
  // marks become underscores, so "../../etc" ends as the single folder ".._.._etc", and ".." alone
  // becomes "_". Without a stand file there is no learned path.
  const std::vector<Case> cases = {
      {"EHAM", "stock", "archive/stock/EHAM.xml", "airports/learned/stock/EHAM.xml"},
      {"EHAM", "Some Dev", "archive/thirdparty/Some%20Dev/EHAM.xml", "airports/learned/thirdparty/Some Dev/EHAM.xml"},
      {"EHAM", "", "archive/thirdparty/Some%20Dev/EHAM.xml", "airports/learned/thirdparty/Some Dev/EHAM.xml"},
      {"KLAX", "simaddon", "airports/my_ORBX/KLAX.xml", "airports/learned/simaddon/KLAX.xml"},
      {"KLAX", "", "airports/my_ORBX/KLAX.xml", "airports/learned/simaddon/KLAX.xml"},
      {"KLAX", "Pub", "airports/my_thirdparty/KLAX.xml", "airports/learned/thirdparty/Pub/KLAX.xml"},
      {"KLAX", "../../etc", "airports/my_thirdparty/KLAX.xml", "airports/learned/thirdparty/.._.._etc/KLAX.xml"},
      {"KLAX", "..", "airports/my_thirdparty/KLAX.xml", "airports/learned/thirdparty/_/KLAX.xml"},
      {"KLAX", "C:\\Dev", "airports/my_thirdparty/KLAX.xml", "airports/learned/thirdparty/C__Dev/KLAX.xml"},
      {"KLAX", "stock", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.publisher + " " + c.standFile);
    // Compared in the generic form with forward slashes, so the result is the same on every
    // platform.
    EXPECT_EQ(gf_learnedFilePath(c.code, c.publisher, c.standFile).generic_string(), c.expected);
  }
}

// A use with just the fields that count for the score. The number defaults to 1 because a use
// numbered 0 scores nothing.
StandOption use(int32_t real, int32_t weekday, const std::string& hours, int32_t number = 1) {
  StandOption option;
  option.real = real;
  option.weekday = weekday;
  option.slots = gf_hours2bitset(hours);
  option.number = number;
  return option;
}

TEST(QualityFactorsTest, ThePartsFigures) {
  // 10 real uses on the 7 weekdays covering 60 half-hours in all: 200 + 10000 + 700 + 120 = 11020.
  std::vector<StandOption> busy;
  // The weekday runs 1 to 7 and then 1 to 3, which covers the whole week. The first six uses have
  // ten half-hours each and the other four none, which makes the 60.
  for (int32_t i = 0; i < 10; ++i) busy.push_back(use(1, i % 7 + 1, i < 6 ? "1,2,3,4,5,6,7,8,9,10" : ""));
  auto stand = [](std::vector<StandOption> options) { return Stand("S", std::move(options), 1, 1, 0, 20, false, false, false); };

  std::vector<Stand> one{stand(busy)};
  // 11020 x 0.00625 is 68.875, rounded to 69. There is no soft use, so soft is 0.
  EXPECT_EQ(gf_calcQualityFactors(one), (QualityFactors{69, 0}));
  std::vector<Stand> many{stand(busy)};
  // A hundred empty stands thin out the same uses: the score is an average over the stands, so it
  // falls from 69 to 1.
  for (int i = 0; i < 100; ++i) many.push_back(stand({}));
  EXPECT_EQ(gf_calcQualityFactors(many).real, 1) << "round(11020 / 101 x 0.00625)";

  std::vector<Stand> soft{stand({use(0, 3, "20"), use(0, 4, "21")})};
  const QualityFactors softOnly = gf_calcQualityFactors(soft);
  // Zero and not -1: the stand has uses, just no real ones.
  EXPECT_EQ(softOnly.real, 0);
  EXPECT_GT(softOnly.soft, 0);

  std::vector<Stand> numberedZero{stand({use(1, 3, "20", 0)})};
  EXPECT_EQ(gf_calcQualityFactors(numberedZero), (QualityFactors{0, 0})) << "an unnumbered use scores nothing";
  std::vector<Stand> none{stand({}), stand({})};
  // -1 stands for an airport without any uses, as distinct from uses that score zero.
  EXPECT_EQ(gf_calcQualityFactors(none), (QualityFactors{-1, -1}));

  // Each figure is padded to two places. With a real factor of 60 the soft one is left out, and
  // with no uses at all the text is two blanks, so the width stays the same.
  EXPECT_EQ(formatQualityFactors({7, 12}), " 7/12");
  EXPECT_EQ(formatQualityFactors({60, 3}), "60");
  EXPECT_EQ(formatQualityFactors({-1, -1}), "  ");
  EXPECT_EQ(formatQualityFactors({-1, 5}), "-1/ 5");
}

TEST_F(ReadingTest, TheKlaxCaptureFixtureIsReadNumberedAndShown) {
  fs::copy_file(parkingFixturePath("KLAX.xml"), "airports/my_thirdparty/KLAX.xml");
  ParkAirportState state = parkAirportAt("KLAX");
  // Both switches start on, so finding them off afterwards proves that the reading turned them
  // off.
  PARK_SOFT.value = true;
  WEEK.value = true;
  // Cleared first, so that the true below can come only from this reading.
  gf_run().parkAirportLoaded = false;

  const std::string name = gf_standFileName("KLAX");
  ASSERT_EQ(name, "airports/my_thirdparty/KLAX.xml");
  EXPECT_EQ(gf_readApf(name, state), "");

  ASSERT_EQ(state.parkStands.size(), 14u);
  // Numbers start at 1 and follow the order in the vector, so stand number n is found at index n -
  // 1.
  for (std::size_t i = 0; i < state.parkStands.size(); ++i) EXPECT_EQ(state.parkStands[i].number, static_cast<int32_t>(i + 1));
  EXPECT_EQ(state.parkAirportInfo.name, "Los Angeles International Airport");
  EXPECT_EQ(state.parkAirportInfo.altitude, 125);
  EXPECT_EQ(state.parkQualityFactors, (QualityFactors{63, 0}));
  EXPECT_FALSE(PARK_SOFT.value) << "Qf_real above 45";
  // WEEK follows the same rule as PARK_SOFT: 63 is above 45, so both go off.
  EXPECT_FALSE(WEEK.value);
  EXPECT_EQ(parking_percentage.value, 30) << "stands code 0";
  EXPECT_TRUE(gf_run().parkAirportLoaded);
  EXPECT_EQ(gf_display().parkStandCount, 14);
  EXPECT_EQ(gf_display().text(DisplayText::parkQualityText), "63");
  const Stand* s7 = state.findStandByName("S7");
  ASSERT_NE(s7, nullptr);
  EXPECT_EQ(s7->options.at(0).callsign, "AAL1331");
  const Stand* s14 = state.findStandByName("S14");
  ASSERT_NE(s14, nullptr);
  EXPECT_TRUE(s14->cargo) << "a freighter stood there";
  const std::string text = log();
  EXPECT_NE(text.find("Airport file read from 'airports/my_thirdparty/KLAX.xml' for Los Angeles International Airport"),
            std::string::npos);
  EXPECT_NE(text.find("          num_parkpos             : 14"), std::string::npos);
  EXPECT_NE(text.find("          quality factor          : 63"), std::string::npos);
  // The run state is global and outlives the fixture, so the flag is cleared for the tests that
  // follow.
  gf_run().parkAirportLoaded = false;
}

TEST_F(ReadingTest, AnAirportWithoutStandsIsNoLoadedParkAirport) {
  // The KPTK capture has no aircraft standing at KPTK: its fixture has no stand.
  fs::copy_file(parkingFixturePath("KPTK.xml"), "airports/my_thirdparty/KPTK.xml");
  ParkAirportState state = parkAirportAt("KPTK");
  gf_run().parkAirportLoaded = false;
  // The lack of stands is reported as the returned text, although the file itself is well formed
  // and its parameters have been taken over.
  EXPECT_EQ(gf_readApf("airports/my_thirdparty/KPTK.xml", state), "no stands found");
  EXPECT_EQ(state.parkAirportInfo.altitude, 980) << "everything else is read";
  // The flag must stay down even though the altitude was read, as there is nothing to park on.
  EXPECT_FALSE(gf_run().parkAirportLoaded);
}

TEST_F(ReadingTest, FailuresOfTheReading) {
  ParkAirportState none;
  // The path is checked before the airport: with both missing, the empty path is what gets
  // reported.
  EXPECT_EQ(gf_readApf("", none), "gf_readApf: xml is empty");
  EXPECT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", none), "gf_readApf: no park airport set");

  ParkAirportState state = parkAirportAt("KLAX");
  EXPECT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", state),
            "airports/my_thirdparty/KLAX.xml: could not load file: airports/my_thirdparty/KLAX.xml");
  // The last argument leaves out the meta block, and the file is refused although its altitude is
  // given.
  writeFile("airports/my_thirdparty/KLAX.xml", standFile(parameter("altitude", "125"), "", false));
  EXPECT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", state),
            "airports/my_thirdparty/KLAX.xml: refused to load (copyright)");

  // From here on the failures lie in the content of the file and arrive as exceptions with a code,
  // not as a returned text.
  writeFile("airports/my_thirdparty/KLAX.xml", standFile(parameter("airport_name", "x"), ""));
  try {
    gf_readApf("airports/my_thirdparty/KLAX.xml", state);
    // Reached only when nothing was thrown; without it a reading that wrongly succeeds would pass
    // unnoticed.
    ADD_FAILURE() << "no altitude";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 65);
    EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
  }
  const std::string twice = "<parkpos id=\"A1\" latitude=\"1\" longitude=\"1\"/><parkpos id=\"A1\" latitude=\"2\" longitude=\"2\"/>";
  // The altitude is present this time, so that its absence cannot be the error that is caught.
  writeFile("airports/my_thirdparty/KLAX.xml", standFile(parameter("altitude", "1"), twice));
  try {
    gf_readApf("airports/my_thirdparty/KLAX.xml", state);
    ADD_FAILURE() << "a repeated stand id";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 94);
  }

  // An archived file with no download server: no request at all.
  DOWNLOAD_URL.value = std::string();
  ParkAirportState eham = parkAirportAt("EHAM");
  // The returned text names the file and the reason, and no exception is thrown.
  EXPECT_EQ(gf_readApf("archive/stock/EHAM.xml", eham), "failed to download: 'archive/stock/EHAM.xml' (no download server set)");
}

TEST_F(ReadingTest, SettingsFromTheQualityOfABaseFileWithoutLearnedFile) {
  struct Case {
    const char* what;
    std::string code;
    std::string factors;
    bool soft;  // PARK_SOFT and WEEK after the reading, both starting as START
    bool start;
    float maxFitHours;
    int32_t percentage;
  };
  // Taken from the parameter's own default, so the rows that expect no change hold whatever that
  // default is.
  const float fit = MAX_FIT_FL.defaultValue;
  // Both start values are used, because "left alone" shows only if on stays on and off stays off.
  // A real factor of 30 lies in the range where nothing is switched, even with a soft factor
  // beside it. The percentage depends on the airport's stands code: 30 for code 0, 50 for code 2
  // and 100 for code 1.
  const std::vector<Case> cases = {
      {"Qf_real 50 switches them off", "KLAX", parameter("Qf_real", "50"), false, true, fit, 30},
      {"no Qf_real and Qf_soft 10 switch them on for 24 hours", "KLAX", parameter("Qf_soft", "10"), true, false, 24.0f, 30},
      {"Qf_real 30 leaves them", "KLAX", parameter("Qf_real", "30") + parameter("Qf_soft", "10"), true, true, fit, 30},
      {"Qf_real 30 leaves them off", "KLAX", parameter("Qf_real", "30"), false, false, fit, 30},
      {"stands code 2", "LFPG", "", false, false, fit, 50},
      {"stands code 1", "EHAM", "", true, true, fit, 100},
  };
  // One stand is enough; with none the reading would end with "no stands found".
  const std::string stand = "<parkpos id=\"A1\" latitude=\"1\" longitude=\"1\" radius=\"20\"/>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reading changes these globals, so each row sets its own starting point.
    PARK_SOFT.value = c.start;
    WEEK.value = c.start;
    MAX_FIT_FL.value = fit;
    const std::string path = "airports/my_thirdparty/" + c.code + ".xml";
    writeFile(path, standFile(parameter("altitude", "10") + c.factors, stand));
    ParkAirportState state = parkAirportAt(c.code);
    ASSERT_EQ(gf_readApf(path, state), "");
    EXPECT_EQ(PARK_SOFT.value, c.soft);
    EXPECT_EQ(WEEK.value, c.soft);
    // Changes in one row only: 24 hours when there is a soft factor and no real one.
    EXPECT_EQ(MAX_FIT_FL.value, c.maxFitHours);
    EXPECT_EQ(parking_percentage.value, c.percentage);
    // The next row may use another airport code, so the file is removed instead of being
    // overwritten.
    fs::remove(path);
  }
  gf_run().parkAirportLoaded = false;
}

TEST(NumberStandsTest, StandsOverlapWhenTheirRadiiExceed11TimesTheirDistance) {
  // Two stands of 0.02 nm radius: at 0.035 nm apart 0.04 > 0.0385; at 0.037 nm 0.04 < 0.0407.
  for (const auto& [apartNm, adjacent] : {std::pair{0.035, true}, std::pair{0.037, false}}) {
    SCOPED_TRACE(apartNm);
    std::vector<Stand> stands;
    // The constructor takes metres, so the 0.02 nautical miles are converted here and back again
    // inside the stand.
    stands.emplace_back("A", std::vector<StandOption>{}, 52.0, 4.0, 0, 0.02 * M_PER_NM, false, false, false);
    // One minute of latitude is one nautical mile, so dividing by 60 turns the distance into
    // degrees.
    stands.emplace_back("B", std::vector<StandOption>{}, 52.0 + apartNm / 60.0, 4.0, 0, 0.02 * M_PER_NM, false, false, false);
    stands.emplace_back("C", std::vector<StandOption>{}, 53.0, 4.0, 0, 0.02 * M_PER_NM, false, false, false);
    gf_numberStands(stands);
    // The lists hold stand numbers, not indexes: A, number 1, names B as 2, and B names A as 1.
    EXPECT_EQ(stands[0].adjacent, adjacent ? std::vector<int32_t>{2} : std::vector<int32_t>{});
    EXPECT_EQ(stands[1].adjacent, adjacent ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    // C lies a whole degree, about 60 nautical miles, to the north, so it overlaps neither of the
    // others.
    EXPECT_TRUE(stands[2].adjacent.empty());
    EXPECT_EQ(stands[2].number, 3);
  }
}

TEST(NumberStandsTest, TheLatitudeShortcutFindsWhatTheFullComparisonFinds) {
  // Stands on a grid across longitudes too, where the latitude test alone decides nothing.
  std::vector<Stand> stands;
  // Five rows about 44 m apart and four columns about 39 m apart, as a degree of longitude is half
  // as long at 60 degrees north. The radii grow from 15 to 34 m. G0 and G1 stay apart, with 31 m
  // against 1.1 x 44, about 49 m, while G18 and G19 overlap with 67 m.
  for (int i = 0; i < 20; ++i)
    stands.emplace_back("G" + std::to_string(i), std::vector<StandOption>{}, 60.0 + (i % 5) * 0.0004,
                        10.0 + (i / 5) * 0.0007, 0, 15.0 + i, false, false, false);
  gf_numberStands(stands);
  for (const Stand& q : stands) {
    std::vector<int32_t> expected;
    for (const Stand& r : stands) {
      // Compared by address, since a stand is at distance zero from itself and would count as its
      // own neighbour.
      if (&q == &r) continue;
      // The plain comparison of every pair, with the same strict limit as the rule above; it
      // serves as the yardstick for the shortcut.
      if (q.radius + r.radius > 1.1 * gf_distanceNm({q.latitude, q.longitude}, {r.latitude, r.longitude}))
        expected.push_back(r.number);
    }
    // The order counts as well: neighbours must be listed by rising number, as this double loop
    // finds them.
    EXPECT_EQ(q.adjacent, expected) << q.name;
  }
}

}  // namespace
}  // namespace qhv::test
