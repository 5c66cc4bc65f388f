// The airports scan over a user's add-on scenery tree: the real LEAR files
// beside generated airports of a thirdparty publisher, a simaddon publisher
// and an unknown one, statics, an extension the scan does not take and the
// simulator's stock scenery. The scan writes link files, generated stand
// files, AirportsScanLog.txt and tblo.zip, unticks SCAN_AIRPORTS and shows
// what it did; the folder settings' gaps and errors 42 and 49.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/settings_store.h"
#include "foundation/user_errors.h"
#include "foundation/zip_archive.h"
#include "parking/stand_file.h"
#include "scan_tree.h"
#include "shell/display_values.h"
#include "shell/status_line.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::AirportScanTest;
using test::readFile;

// Puts a planted scenery tree on top of the base fixture. There is no TearDown here because the
// base one empties afolder0 to afolder9, which keeps the folders named below out of the next test.
class UsersTree : public AirportScanTest {
 protected:
  void SetUp() override {
    AirportScanTest::SetUp();
    const fs::path addons = root() / "Addon Scenery";
    test::copyReal("LEAR_ADEX_ARV187.bgl", addons / "ARV187 LEAR" / "scenery" / "LEAR_ADEX_ARV187.bgl");
    test::copyReal("LEAR_ADEX_ARV187_GA.bgl", addons / "ARV187 LEAR" / "scenery" / "LEAR_ADEX_ARV187_GA.BGL");
    const fs::path eddf = addons / "Aerosoft" / "EDDF Frankfurt";
    // 43 parking entries and 2 helipads make 45 positions, more than the 40 that scanDbaseXml
    // gives for EDDF under Aerosoft. That surplus is why the scan writes a stand file besides the
    // link.
    test::writeBytes(eddf / "scenery" / "EDDF_ADEX.bgl", test::airportBgl("EDDF", 43, 2));
    test::writeBytes(eddf / "scenery" / "EDDF_CVX.bgl", test::otherBgl());
    test::writeBytes(eddf / "scenery" / "EHAM_extra.Bgl", test::airportBgl("EHAM", 5, 0));
    // KSFO is in scanAirportsXml, so its absence from the results cannot come from an unknown
    // code; the statics folder has to be the reason.
    test::writeBytes(eddf / "statics" / "KSFO_statics.bgl", test::airportBgl("KSFO", 5, 0));
    test::writeBytes(addons / "ORBX" / "FTX EGLC" / "scenery" / "EGLC_ORBX.bgl", test::airportBgl("EGLC", 30, 0));
    // The last argument asks for an 0x00AB record. Its entries have 4 bytes more than the plain 36
    // and two airline codes of 4 bytes, 48 in all, so a reader that stepped by 36 would misplace
    // the second and third stand.
    test::writeBytes(addons / "Misc" / "EGLL" / "scenery" / "EGLL.bgl", test::airportBgl("EGLL", 3, 2, true));
    // An airport RealTraffic does not support.
    test::writeBytes(addons / "Misc" / "XXXX" / "XXXX.bgl", test::airportBgl("XXXX", 3, 0));
    test::writeFile(addons / "Misc" / "readme.txt", "not scenery");
    // The simulator's installation with its stock airports.
    test::writeBytes(simulator() / "Scenery" / "World" / "scenery" / "KSAN.bgl", test::airportBgl("KSAN", 5, 0));

    // Three settings with gaps between them: the empty ones must be passed over without ending the
    // search for folders. The folder of afolder7 is never created.
    afolder3.value = addons.string();
    afolder5.value = simulator().string();
    afolder7.value = (root() / "Removed Scenery").string();
  }
  fs::path simulator() const { return root() / "Prepar3D v5"; }
  fs::path stock() const { return simulator() / "Scenery"; }
};

TEST_F(UsersTree, LinksGeneratesReportsAndPacksTheThirdpartyFiles) {
  // A leftover for an airport that this scan does not take. It must be gone afterwards, which the
  // exact folder listing and the exists check for KSFO both test.
  test::writeFile("airports/my_thirdparty/KSFO.xml", "from an older scan");
  scan(stock());

  // Linked to the archive: EDDF (thirdparty, 45 stands where the archive has
  // 40, so also generated) and EGLC (simaddon, never regenerated). Generated:
  // the airports of an unknown publisher.
  EXPECT_EQ(test::fileNames("airports/my_ORBX"), (std::vector<std::string>{"EGLC.txt"}));
  EXPECT_EQ(test::fileNames("airports/my_thirdparty"),
            (std::vector<std::string>{"EDDF.txt", "EGLL.xml", "LEAR.xml", "LEAV.xml"}));
  EXPECT_EQ(readFile("airports/my_ORBX/EGLC.txt"), "archive/simaddon/EGLC.xml\n");
  EXPECT_EQ(readFile("airports/my_thirdparty/EDDF.txt"), "archive/thirdparty/Aerosoft/EDDF.xml\n");

  const std::string addons = (root() / "Addon Scenery").string();
  // reportHas compares whole lines, so the double space in the first text and the trailing space
  // in the last one count. The elements are all std::string because a braced list in a range-based
  // for needs a single type.
  for (const std::string& line : {
           "Scanning for addon  airports in " + addons,
           std::string("thirdparty airport EDDF linked to archive/thirdparty/Aerosoft/EDDF.xml"),
           std::string("===> EDDF has 45 parkpos while archived one has 40"),
           std::string("Generated EDDF.xml: 45 positions, of which 2 helipads"),
           std::string("from filename => publisher simaddon"),
           std::string("simaddon airport EGLC linked to archive/simaddon/EGLC.xml"),
           std::string("Generated EGLL.xml: 5 positions, of which 2 helipads"),
           std::string("Generated LEAR.xml: 21 positions, of which 1 helipad"),
           std::string("XXXX is not an airport supported by RealTraffic "),
       }) {
    EXPECT_TRUE(reportHas(line)) << line << "\n" << reportText();
  }
  // Not scanned: statics, ".Bgl", the stock scenery; other files and
  // sections give nothing.
  for (const char* icao : {"KSFO", "EHAM", "KSAN"}) {
    EXPECT_EQ(reportText().find(icao), std::string::npos) << icao;
    EXPECT_FALSE(fs::exists(fmt::format("airports/my_thirdparty/{}.xml", icao))) << icao;
  }
  // The simulator's folder is walked, its stock scenery passed over.
  EXPECT_TRUE(reportHas("Scanning for addon  airports in " + simulator().string()));

  // tblo: every generated thirdparty file, packed and read back; the copies
  // are gone, and EDDF's generated file left my_thirdparty for it.
  EXPECT_EQ(test::fileNames("tblo"), std::vector<std::string>{"tblo.zip"});
  ZipReader zip("tblo/tblo.zip");
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < zip.entryCount(); ++i) entries.push_back(zip.entryName(i));
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"EDDF.xml", "EGLL.xml", "LEAR.xml", "LEAV.xml"}));
  EXPECT_TRUE(tbloReady);
  EXPECT_EQ(gf_display().tbloAirportCount, 4);

  const std::string log = logText();
  EXPECT_NE(log.find("From parameter afolder3: " + addons), std::string::npos);
  EXPECT_EQ(log.find("From parameter afolder0"), std::string::npos);
  EXPECT_NE(log.find("The scan will search 3 folders"), std::string::npos);
  EXPECT_NE(log.find((root() / "Removed Scenery").string() + " does not exist, skipped!"), std::string::npos);
  EXPECT_NE(log.find("[zip] Added 4 files, ok_close=true, exists=true"), std::string::npos);
  // EDDF counts on both sides: EDDF and EGLC are linked, while EDDF, EGLL, LEAR and LEAV are
  // generated.
  EXPECT_NE(log.find("Airports scan: 2 airports linked, 4 stand files generated"), std::string::npos);
  EXPECT_NE(log.find("Airports scan successful"), std::string::npos);

  // Done: SCAN_AIRPORTS is unticked in parameters.xml too.
  EXPECT_FALSE(SCAN_AIRPORTS.value);
  EXPECT_NE(readFile(root() / "user" / "parameters.xml").find(R"(name="SCAN_AIRPORTS" value="false")"),
            std::string::npos);
}

TEST_F(UsersTree, TheGeneratedLearFileReadsBackWithItsStands) {
  scan(stock());
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file("airports/my_thirdparty/LEAR.xml"));
  EXPECT_EQ(readStringParameter(doc, apf::airportName), "Aerodromo de Argavirtual");
  EXPECT_EQ(readStringParameter(doc, apf::publisher), "unknown");
  EXPECT_EQ(readIntParameter(doc, apf::altitude), 2461);
  EXPECT_EQ(readIntParameter(doc, apf::numParkpos), 21);
  EXPECT_EQ(readStringParameter(doc, apf::bglPath),
            (root() / "Addon Scenery" / "ARV187 LEAR" / "scenery" / "LEAR_ADEX_ARV187.bgl").string());

  std::vector<Stand> stands;
  readParkpositions(doc, stands);
  // 20 parking spots (the fuel and vehicle entries are not stands) and the
  // helipad, sorted by name.
  ASSERT_EQ(stands.size(), 21u);
  // Names compare as text, so g10 belongs before g2.
  EXPECT_TRUE(std::is_sorted(stands.begin(), stands.end(),
                             [](const Stand& a, const Stand& b) { return a.name < b.name; }));
  const auto find = [&stands](const std::string& name) -> const Stand& {
    const auto it = std::find_if(stands.begin(), stands.end(), [&](const Stand& s) { return s.name == name; });
    EXPECT_NE(it, stands.end()) << name;
    return *it;
  };
  const Stand& g1 = find("g1");
  // The stand holds its radius in nautical miles and its heading in radians: the product is about
  // 40.1 metres, and 177.4 degrees are about 3.096.
  EXPECT_NEAR(g1.radius * M_PER_NM, 40.1, 0.05);
  EXPECT_NEAR(g1.heading, 177.4 * std::numbers::pi / 180.0, 0.001);
  EXPECT_NEAR(g1.latitude, 40.254745, 1e-6);
  EXPECT_FALSE(g1.ramp);
  EXPECT_TRUE(find("r9").cargo);
  // A heading of 360 degrees stays a full turn, about 6.283; reading it back as 0 would fail here.
  EXPECT_NEAR(find("r16").heading, 2.0 * std::numbers::pi, 1e-3);  // written as 360.0
  EXPECT_TRUE(find("helipad1").heli);

  // LEAV's name is Windows-1252 in its file and UTF-8 in the stand file.
  pugi::xml_document leav;
  // pugixml hands out UTF-8 whatever encoding the file was stored in, so the parsed name alone
  // would not show how it was written. The raw bytes are searched for that reason.
  ASSERT_TRUE(leav.load_file("airports/my_thirdparty/LEAV.xml"));
  EXPECT_EQ(readStringParameter(leav, apf::airportName), "Pista de aviaci\xC3\xB3n general de Argavirtual");
  EXPECT_NE(readFile("airports/my_thirdparty/LEAV.xml").find("aviaci\xC3\xB3n"), std::string::npos);
}

// Publishers ship an airport as one BGL file per simulator version, side by
// side. Both versions once wrote the same files and the task that finished
// last won. Here the earlier file of each pair is the larger one, so that
// its task tends to finish last.
TEST_F(AirportScanTest, OfTwoVersionsOfAnAirportInOneFolderTheLaterFileIsTakenEveryScan) {
  maxScanTasks = 8;
  const fs::path twins = root() / "addons" / "Twins" / "scenery";
  const std::vector<std::string> generated{"EDDM", "EGLL", "EHAM", "KSFO", "LEAR", "LEAV"};
  for (const std::string& icao : generated) {
    test::writeBytes(twins / (icao + "_ADEP4.bgl"), test::airportBgl(icao, 1500, 0));
    test::writeBytes(twins / (icao + "_ADEP5.bgl"), test::airportBgl(icao, 10, 1, true));
  }
  // Archived with 40 stands: the earlier version has more and is generated,
  // the later one is only linked.
  const fs::path eddf = root() / "addons" / "Aerosoft EDDF" / "scenery";
  test::writeBytes(eddf / "EDDF_ADEP4.bgl", test::airportBgl("EDDF", 45, 0));
  test::writeBytes(eddf / "EDDF_ADEP5.bgl", test::airportBgl("EDDF", 38, 0));
  afolder0.value = (root() / "addons").string();

  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(fmt::format("scan {}", run));
    scan();
    for (const std::string& icao : generated) {
      const fs::path taken = twins / (icao + "_ADEP5.bgl");
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_file(("airports/my_thirdparty/" + icao + ".xml").c_str())) << icao;
      EXPECT_EQ(readStringParameter(doc, apf::bglPath), taken.string());
      EXPECT_EQ(readIntParameter(doc, apf::numParkpos), 11) << icao;
      EXPECT_TRUE(reportHas(fmt::format("{} from {} replaces the one from {}", icao, taken.string(),
                                        (twins / (icao + "_ADEP4.bgl")).string())))
          << reportText();
    }
    EXPECT_EQ(readFile("airports/my_thirdparty/EDDF.txt"), "archive/thirdparty/Aerosoft/EDDF.xml\n");
    EXPECT_TRUE(reportHas(fmt::format("EDDF from {} replaces the one from {}", (eddf / "EDDF_ADEP5.bgl").string(),
                                      (eddf / "EDDF_ADEP4.bgl").string())));
    // The earlier version's stand file is no file of this scan, not even in tblo.
    ZipReader zip("tblo/tblo.zip");
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < zip.entryCount(); ++i) entries.push_back(zip.entryName(i));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"EDDM.xml", "EGLL.xml", "EHAM.xml", "KSFO.xml", "LEAR.xml",
                                                 "LEAV.xml"}));
    // Counted as files, not as BGL files.
    EXPECT_EQ(gf_statusSnapshot().statusText, "Airports scan: 1 airport linked, 6 stand files generated");
  }
}

// The base tree already names the parent of the stock scenery in afolder5, and that is allowed. A
// setting that points inside the stock scenery, as afolder4 does here, must end the scan with an
// error.
TEST_F(UsersTree, AFolderNamingTheStockSceneryIsErrorFortyTwo) {
  afolder4.value = (stock() / "World").string();
  try {
    scan(stock());
    // Reached when scan() returns normally. A try block is used instead of EXPECT_THROW because
    // the code and the text are checked too, and the text has to name the offending setting.
    ADD_FAILURE() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 42);
    EXPECT_STREQ(e.what(), "42: parameter afolder4 points to stock airports instead of add-on airports!");
  }
  EXPECT_TRUE(SCAN_AIRPORTS.value);
}

TEST_F(AirportScanTest, NoFolderNamedIsErrorFortyNineAndShowsWhereToSetThem) {
  test::FakeOpener opener(root());
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (root() / "config").string());
  test::writeFile(root() / "config" / "Quillhaven_P3D" / "parameters.xml", "<parameters/>");
  try {
    scan();
    ADD_FAILURE() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 49);
    EXPECT_EQ(e.what(),
              "49: Exit first! Then set afolder0 in " + gf_parametersPathUtf8() + " to your add-on airports, see README");
  }
  EXPECT_EQ(opener.recordedArgs(), (root() / "config" / "Quillhaven_P3D").string() + "\n");
  EXPECT_TRUE(SCAN_AIRPORTS.value);
}

// Starts with leftovers in tblo and my_ORBX to show that they are cleared even when the scan finds
// nothing.
TEST_F(AirportScanTest, AScanThatFindsNothingSaysSoAndRemovesTblo) {
  test::writeBytes(root() / "empty" / "other.bgl", test::otherBgl());
  test::writeFile("tblo/EDDF.xml", "from an older scan");
  test::writeFile("airports/my_ORBX/EGLC.txt", "archive/simaddon/EGLC.xml");
  afolder0.value = (root() / "empty").string();
  afolder1.value = (root() / "empty" / "other.bgl").string();
  scan();
  EXPECT_FALSE(fs::exists("tblo"));
  EXPECT_TRUE(test::fileNames("airports/my_ORBX").empty());
  EXPECT_FALSE(tbloReady);
  const std::string log = logText();
  EXPECT_NE(log.find("Warning: Scan has not found any add-on airports"), std::string::npos);
  EXPECT_NE(log.find((root() / "empty" / "other.bgl").string() + " is not a folder name, skipped!"), std::string::npos);
  EXPECT_NE(log.find("All your third party airports are recognised, no off line learning needed."), std::string::npos);
  EXPECT_EQ(log.find("Airports scan successful"), std::string::npos);
  EXPECT_EQ(gf_statusSnapshot().statusText, "Warning: Scan has not found any add-on airports");
  // Finding nothing still counts as a finished scan, so the setting is cleared, unlike after an
  // error or a stop.
  EXPECT_FALSE(SCAN_AIRPORTS.value);
}

TEST_F(AirportScanTest, AStoppedScanStaysTickedForTheNextStart) {
  test::writeBytes(root() / "addons" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  afolder0.value = (root() / "addons").string();
  // Set before the scan starts, so the stop is already pending; otherwise EGLL would be generated.
  // The base TearDown clears the flag again.
  closeRequested = true;
  scan();
  EXPECT_TRUE(SCAN_AIRPORTS.value);
  EXPECT_FALSE(fs::exists("airports/my_thirdparty/EGLL.xml"));
  EXPECT_NE(logText().find("The airports scan was stopped before its end"), std::string::npos);
}

}  // namespace
}  // namespace qhv
