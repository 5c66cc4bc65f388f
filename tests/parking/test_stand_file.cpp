// Stand records and stand files: the writer's three forms of a stand and its
// parameters in learned and generated mode, reading a base file back, the
// refused repeated stand id, the parameter readers and a failed save.
#include <gtest/gtest.h>

#include "support/sync_recorder.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/user_errors.h"
#include "foundation/xml_meta.h"
#include "aircraft/park_airport_state.h"
#include "parking/stand_file.h"
#include "aircraft/stand_records.h"
#include "refdata/aircraft_database.h"
#include "support/testsupport.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

// The path starts from sourceDir() because SetUp moves the working directory into a temporary
// folder, where a path relative to the source tree would find nothing.
fs::path parkingFixture(const std::string& name) { return sourceDir() / "tests" / "fixtures" / "parking" / name; }

// The key is parsed once, on the first call, and handed out by reference. SetUp encrypts the
// database and reads it back with it, so both steps must use the same key.
const DataFileKey& testKey() {
  static const DataFileKey key =
      gf_parseDataFileKey("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  return key;
}

// Builds a use with all the fields the writer tests need. The hours pass through a bitset, so
// their order in the text is lost: "16,14,15" gives the same slots as "14,15,16". Pass number 0
// for a use that the writer has to leave out.
StandOption makeOption(std::string reg, std::string airline, std::string type, std::string callsign,
                       std::string coupled, int32_t weekday, std::string hours, int32_t number, int32_t real) {
  StandOption option;
  option.registration = std::move(reg);
  option.airline = std::move(airline);
  option.type = std::move(type);
  option.callsign = std::move(callsign);
  option.coupledCallsign = std::move(coupled);
  option.weekday = weekday;
  option.slots = gf_hours2bitset(hours);
  option.number = number;
  option.real = real;
  return option;
}

// The names of an element's attributes, in order.
std::vector<std::string> attributeNames(pugi::xml_node element) {
  std::vector<std::string> names;
  for (pugi::xml_attribute attribute : element.attributes()) names.emplace_back(attribute.name());
  return names;
}

// Works on a document as well as on an element, since a pugixml document is itself a node. Text
// and other non-element nodes are skipped, so the compared list depends on the elements alone.
std::vector<std::string> childNames(pugi::xml_node node) {
  std::vector<std::string> names;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) names.emplace_back(child.name());
  }
  return names;
}

// Keeps file order and repeated names, so the tests compare the exact sequence. Without a
// top-level parameters element the result is an empty list, because pugixml lets a null node be
// iterated.
std::vector<std::string> parameterNames(const pugi::xml_document& document) {
  std::vector<std::string> names;
  for (pugi::xml_node parameter : document.child("parameters").children("parameter")) {
    names.emplace_back(parameter.attribute("name").value());
  }
  return names;
}

// Each test works in its own temporary directory, so plain names such as "learned.xml" cannot
// collide. The park airport and the settings are globals outside this fixture, so a test has to
// set the values it depends on.
class StandFileTest : public ::testing::Test {
 protected:
  // The order matters: the directory is entered first because "input" is a relative path, the
  // folder must exist before the encrypted database is written into it, and the database is read
  // last.
  void SetUp() override {
    cwd_.emplace(dir_.path());
    gf_openLogAt(dir_ / "Log.txt");
    fs::create_directories("input");
    gf_encryptStream(testKey(), parkingFixture("dbase-parking.xml").string(), "input/dbase.enc");
    gf_readDbase(testKey());
    // The park airport outlives a single test and some tests turn this flag on. Without the reset
    // the parameter list of a learned file would depend on which test ran before.
    gf_parkAirport().handmadeAirport = false;
  }

  // The log lies in the temporary directory, so it is closed, and the old working directory
  // restored, before the directory itself goes away.
  void TearDown() override {
    gf_closeLog();
    cwd_.reset();
  }

  // Three stands: G1 untouched with a real option of a database registration
  // (coupled callsigns), a soft option of an unknown one without callsign,
  // and an option numbered 0; W2 widened and made cargo; M3 made by the user.
  AirportFile threeStands() const {
    AirportFile file;
    file.ident = "EHXX";
    file.name = "Test Field";
    file.publisher = "stock";
    file.qfReal = 7;
    file.qfSoft = 12;
    file.altitude = -11;
    std::vector<StandOption> options;
    options.push_back(makeOption("PH-BXA", "KLM", "B738", "KLM12", "KLM13", 3, "16,14,15", 1, 1));
    options.push_back(makeOption("XX-UNK", "ABC", "A321", "", "", 7, "", 2, 0));
    options.push_back(makeOption("XX-ZERO", "ABC", "A321", "ABC1", "", 1, "1", 0, 1));
    file.stands.emplace_back("G1", std::move(options), 52.3000014, 4.7600026, 0.5, 18.52, false, true, false);
    file.stands.emplace_back("W2", std::vector<StandOption>{}, 52.301, 4.761, 1.0, 30.0, false, false, false);
    // Set directly in nautical miles, replacing the 30 metres given to the constructor: 0.02 x
    // 1852 = 37.04 metres, which the learned file shows as "37.0".
    file.stands.back().radius = 0.02;
    file.stands.back().radiusChanged = true;
    file.stands.back().cargo = true;
    file.stands.back().cargoChanged = true;
    file.stands.emplace_back("M3", std::vector<StandOption>{}, -33.5, -70.25, 0.0, 40.0, true, false, false);
    file.stands.back().manual = true;
    return file;
  }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed load
  // the caller gets a document without the expected elements, so its own checks fail too.
  pugi::xml_document load(const fs::path& path) const {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(path.c_str())) << path;
    return document;
  }

  // Must stay declared before cwd_: members are destroyed in reverse order, so the working
  // directory is left before the temporary one is removed.
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

TEST(StandRecordsTest, ConstructionConvertsTheRadiusAndStartsUnnumbered) {
  const Stand stand("A1", {}, 52.0, 4.0, 1.5, 18.52, true, false, true);
  // The constructor takes metres and the field holds nautical miles: 18.52 / 1852 = 0.01.
  EXPECT_NEAR(stand.radius, 0.01, 1e-12);
  EXPECT_EQ(stand.number, 0);
  EXPECT_TRUE(stand.cargo);
  EXPECT_TRUE(stand.heli);
  EXPECT_FALSE(stand.ramp || stand.manual || stand.radiusChanged || stand.cargoChanged || stand.chosen ||
               stand.occupied || stand.reserved || stand.blocked);
  EXPECT_TRUE(stand.adjacent.empty());
  EXPECT_GE(stand.adjacent.capacity(), 8u);
  EXPECT_EQ(QualityFactors{}, (QualityFactors{-1, -1}));
}

// The second text must equal the first plus exactly one star. Equal texts, two stars or another
// stem do not count, while an empty text does have "*" as its twin.
TEST(StandRecordsTest, StarredTwin) {
  struct Case {
    const char* text;
    const char* other;
    bool twin;
  };
  for (const Case& c : {Case{"KLM12", "KLM12*", true}, Case{"KLM12", "KLM12", false}, Case{"KLM12", "KLM1*", false},
                        Case{"KLM12", "KLM12**", false}, Case{"KLM12", "KLM13*", false}, Case{"", "*", true}}) {
    EXPECT_EQ(gf_isStarredTwin(c.text, c.other), c.twin) << c.text << " / " << c.other;
  }
}

TEST_F(StandFileTest, LearnedFileWritesTheThreeFormsOfAStand) {
  // These settings are globals that the writer picks up by itself; threeStands() does not carry
  // them. They are set before the save so that the values read back below are known.
  RANGE.value = 25;
  AUTO_RANGE.value = false;
  WEEK.value = true;
  MAX_FIT_FL.value = 21.0f;
  MAX_LIVE_SEL.value = 75;
  parking_percentage.value = 45;
  ASSERT_TRUE(threeStands().gf_writeApf("learned.xml", ApfWriteMode::learned));

  const std::string text = readFile("learned.xml");
  // rfind with position 0 tests whether the text starts with this string. The raw text is compared
  // because parsing would hide the declaration and the indentation.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<meta>\n  <info", 0), 0u) << text;
  const pugi::xml_document document = load("learned.xml");
  // The file has three top-level elements and no common root. The readers look for their element
  // directly under the document, as the nested case in PositionsAndMissingParts shows.
  EXPECT_EQ(childNames(document), (std::vector<std::string>{"meta", "parameters", "parkpositions"}));
  EXPECT_TRUE(gf_metaAccepted(document));

  EXPECT_EQ(parameterNames(document),
            (std::vector<std::string>{"airport_name", "publisher", "LATERAL_RANGE", "AUTO_RANGE", "WEEK", "PARK_SOFT",
                                      "parking_percentage", "INITIAL_LOAD_ONLY", "MAX_FIT", "MAX_LIVE", "LEARN_SOFT"}));
  // The readers return an optional, so comparing with a plain value also checks that the parameter
  // is present.
  EXPECT_EQ(readIntParameter(document, "LATERAL_RANGE"), 25);
  EXPECT_EQ(readBoolParameter(document, "AUTO_RANGE"), false);
  EXPECT_EQ(readBoolParameter(document, "WEEK"), true);
  EXPECT_EQ(readIntParameter(document, "parking_percentage"), 45);
  EXPECT_EQ(readIntParameter(document, "MAX_FIT"), 41);
  EXPECT_EQ(readIntParameter(document, "MAX_LIVE"), 75);
  EXPECT_EQ(readStringParameter(document, "airport_name"), "Test Field");

  const pugi::xml_node parkpositions = document.child("parkpositions");
  const pugi::xml_node g1 = parkpositions.find_child_by_attribute("parkpos", "id", "G1");
  const pugi::xml_node w2 = parkpositions.find_child_by_attribute("parkpos", "id", "W2");
  const pugi::xml_node m3 = parkpositions.find_child_by_attribute("parkpos", "id", "M3");
  EXPECT_EQ(childNames(parkpositions), (std::vector<std::string>{"parkpos", "parkpos", "parkpos"}));
  // An unchanged stand is reduced to its id and its uses. Its position is absent here, so a
  // learned file alone cannot place such a stand.
  EXPECT_EQ(attributeNames(g1), (std::vector<std::string>{"id"}));
  // Each changed property is written as a pair, a marker followed by the new value; the position
  // is still left out.
  EXPECT_EQ(attributeNames(w2), (std::vector<std::string>{"id", "radius_change", "radius", "cargo_change", "cargo"}));
  EXPECT_STREQ(w2.attribute("radius").value(), "37.0");
  EXPECT_STREQ(w2.attribute("cargo").value(), "true");
  // A stand made by the user carries its full description even in a learned file, plus the manual
  // mark.
  EXPECT_EQ(attributeNames(m3), (std::vector<std::string>{"id", "latitude", "longitude", "heading", "radius", "cargo",
                                                          "ramp", "manual"}));
  EXPECT_STREQ(m3.attribute("latitude").value(), "-33.500000");
  EXPECT_STREQ(m3.attribute("manual").value(), "true");

  // Options: the number-0 option stays out; a known registration carries no
  // airline and type; a soft use says so; no callsign, no cs.
  std::vector<pugi::xml_node> opts(g1.children("opt").begin(), g1.children("opt").end());
  // Stops the test here on a wrong count, since the lines below index both elements.
  ASSERT_EQ(opts.size(), 2u);
  EXPECT_EQ(attributeNames(opts[0]), (std::vector<std::string>{"reg", "day", "hh", "cs"}));
  // The slots were given as "16,14,15" and come out ascending, because they are written from the
  // bitset.
  EXPECT_STREQ(opts[0].attribute("hh").value(), "14,15,16");
  EXPECT_STREQ(opts[0].attribute("cs").value(), "KLM12:KLM13");
  EXPECT_EQ(attributeNames(opts[1]), (std::vector<std::string>{"reg", "airl", "type", "soft", "day", "hh"}));
  EXPECT_STREQ(opts[1].attribute("soft").value(), "true");
  // A use without slots still gets the hh attribute, with an empty value, and reads back as having
  // none.
  EXPECT_STREQ(opts[1].attribute("hh").value(), "");
}

TEST_F(StandFileTest, HandmadeFileRoundTrip) {
  // The mode stays learned, yet this flag changes the output: the handmade, altitude and quality
  // parameters are added, and G1 now has its heading and radius written although it is unchanged.
  gf_parkAirport().handmadeAirport = true;
  const AirportFile written = threeStands();
  ASSERT_TRUE(written.gf_writeApf("handmade.xml", ApfWriteMode::learned));
  const pugi::xml_document document = load("handmade.xml");

  EXPECT_EQ(parameterNames(document),
            (std::vector<std::string>{"airport_name", "publisher", "handmade", "altitude", "Qf_real", "Qf_soft",
                                      "LATERAL_RANGE", "AUTO_RANGE", "WEEK", "PARK_SOFT", "parking_percentage",
                                      "INITIAL_LOAD_ONLY", "MAX_FIT", "MAX_LIVE", "LEARN_SOFT"}));
  EXPECT_EQ(readBoolParameter(document, "handmade"), true);
  EXPECT_EQ(readIntParameter(document, "altitude"), -11);
  EXPECT_EQ(readIntParameter(document, "Qf_real"), 7);
  EXPECT_EQ(readIntParameter(document, "Qf_soft"), 12);
  const pugi::xml_node g1 = document.child("parkpositions").child("parkpos");
  // 0.5 radians is 28.648 degrees, written with one decimal. The radius below goes the same way:
  // 0.01 nautical miles is 18.52 metres, written as "18.5".
  EXPECT_STREQ(g1.attribute("heading").value(), "28.6");
  EXPECT_STREQ(g1.attribute("radius").value(), "18.5");

  std::vector<Stand> stands;
  readParkpositions(document, stands);
  ASSERT_EQ(stands.size(), 3u);
  for (std::size_t i = 0; i < stands.size(); ++i) {
    const Stand& in = written.stands[i];
    const Stand& out = stands[i];
    SCOPED_TRACE(in.name);
    EXPECT_EQ(out.name, in.name);
    // The tolerances are half of the last written digit: six decimals for the position, one for
    // degrees and metres. G1's latitude 52.3000014 comes back as 52.300001, which is 4e-7 off and
    // just passes.
    EXPECT_NEAR(out.latitude, in.latitude, 5e-7);
    EXPECT_NEAR(out.longitude, in.longitude, 5e-7);
    EXPECT_NEAR(out.heading, in.heading, 0.05 * DEG_TO_RAD);
    EXPECT_NEAR(out.radius, in.radius, 0.05 * NM_PER_M);
    EXPECT_EQ(out.cargo, in.cargo);
    EXPECT_EQ(out.ramp, in.ramp);
    // A stand's number is not restored from the file; stands come back unnumbered, unlike their
    // uses, which are numbered from 1 in file order.
    EXPECT_EQ(out.number, 0);
  }

  const std::vector<StandOption>& options = stands[0].options;
  // Two of G1's three uses return, since the one numbered 0 was not written.
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].registration, "PH-BXA");
  EXPECT_EQ(options[0].airline, "KLM");
  EXPECT_EQ(options[0].type, "B738");
  EXPECT_EQ(options[0].callsign, "KLM12");
  EXPECT_EQ(options[0].coupledCallsign, "KLM13");
  EXPECT_EQ(options[0].slots, gf_hours2bitset("14,15,16"));
  EXPECT_EQ(options[0].weekday, 3);
  EXPECT_EQ(options[0].real, 1);
  EXPECT_EQ(options[1].registration, "XX-UNK");
  EXPECT_EQ(options[1].airline, "ABC");
  EXPECT_EQ(options[1].type, "A321");
  EXPECT_EQ(options[1].callsign, "");
  EXPECT_TRUE(options[1].slots.none());
  EXPECT_EQ(options[1].weekday, 7);
  EXPECT_EQ(options[1].real, 0);
  for (std::size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(options[i].number, static_cast<int32_t>(i) + 1);
    EXPECT_EQ(options[i].source, OPTION_SOURCE_BASE);
  }
}

TEST_F(StandFileTest, GeneratedFileHoldsAllStandsWithoutUses) {
  gf_parkAirport().handmadeAirport = true;  // the park airport's state never reaches a generated file
  AirportFile file = threeStands();
  file.publisher = "unknown";
  file.bglPath = "Scenery/World/EHXX.bgl";
  // This stand is both cargo and heli. Heli wins: the file gets no cargo attribute, so the stand
  // reads back with cargo false.
  file.stands.emplace_back("H4", std::vector<StandOption>{}, 52.2, 4.7, 0.0, 10.0, true, false, true);
  ASSERT_TRUE(file.gf_writeApf("EHXX.xml", ApfWriteMode::generated));
  const pugi::xml_document document = load("EHXX.xml");

  EXPECT_EQ(childNames(document), (std::vector<std::string>{"meta", "parameters", "parkpositions"}));
  EXPECT_EQ(parameterNames(document),
            (std::vector<std::string>{"airport_name", "publisher", "altitude", "num_parkpos", "BGLpath"}));
  EXPECT_EQ(readIntParameter(document, "num_parkpos"), 4);
  EXPECT_EQ(readStringParameter(document, "BGLpath"), "Scenery/World/EHXX.bgl");
  // G1 does have uses in memory, so an empty search result shows that this mode drops them.
  EXPECT_TRUE(document.select_node("//opt").node().empty());
  for (pugi::xml_node parkpos : document.child("parkpositions").children("parkpos")) {
    // A pugixml attribute converts to true when it exists, so this checks that even the unchanged
    // stands carry a position.
    EXPECT_TRUE(parkpos.attribute("latitude")) << parkpos.attribute("id").value();
  }
  const pugi::xml_node h4 = document.child("parkpositions").last_child();
  EXPECT_EQ(attributeNames(h4),
            (std::vector<std::string>{"id", "latitude", "longitude", "heading", "radius", "heli", "ramp"}));

  std::vector<Stand> stands;
  readParkpositions(document, stands);
  ASSERT_EQ(stands.size(), 4u);
  EXPECT_TRUE(stands[0].options.empty());
  EXPECT_TRUE(stands[3].heli);
  EXPECT_FALSE(stands[3].cargo);
}

TEST_F(StandFileTest, ReadsAHandmadeFileAsUsersWriteIt) {
  const pugi::xml_document document = load(parkingFixture("EHXX-handmade.xml"));
  EXPECT_EQ(readBoolParameter(document, "handmade"), true);
  // A parameter that is present without a value reads as 0, while one that is absent, like Qf_soft
  // on the next line, gives nullopt.
  EXPECT_EQ(readIntParameter(document, "Qf_real"), 0);  // no value
  EXPECT_EQ(readIntParameter(document, "Qf_soft"), std::nullopt);

  std::vector<Stand> stands;
  readParkpositions(document, stands);
  ASSERT_EQ(stands.size(), 2u);  // NOPOS has no position
  const Stand& g1 = stands[0];
  EXPECT_EQ(g1.name, "G1");
  EXPECT_NEAR(g1.heading, 270.0 * DEG_TO_RAD, 1e-12);
  EXPECT_NEAR(g1.radius, 30.0 / 1852.0, 1e-12);
  EXPECT_TRUE(g1.cargo);
  EXPECT_FALSE(g1.ramp);
  ASSERT_EQ(g1.options.size(), 2u);

  // DAIPA is found as D-AIPA: type and airline (operator first) come from
  // the database, not from the file.
  const DbaseRecord* record = gf_findDbaseRecord("D-AIPA");
  ASSERT_NE(record, nullptr);
  const StandOption& known = g1.options[0];
  // The lookup tolerates the missing hyphen, but the registration keeps the spelling of the file.
  EXPECT_EQ(known.registration, "DAIPA");
  EXPECT_EQ(known.type, record->type);
  // The operator is preferred; the airline field of the record serves when the operator is empty.
  EXPECT_EQ(known.airline, record->opr.empty() ? record->airl : record->opr);
  EXPECT_NE(known.airline, "XXX");
  EXPECT_EQ(known.callsign, "DLH4");
  EXPECT_EQ(known.coupledCallsign, "");
  EXPECT_TRUE(known.slots.none());

  const StandOption& soft = g1.options[1];
  EXPECT_EQ(soft.airline, "EZY");
  EXPECT_EQ(soft.type, "A319");
  EXPECT_EQ(soft.real, 0);
  // Slots are half-hours of the day, so 0 and 47 test both ends: 00:00 and 23:30.
  EXPECT_EQ(soft.slots, gf_hours2bitset("0,47"));

  EXPECT_EQ(stands[1].name, "H1");
  EXPECT_TRUE(stands[1].heli);
}

// The repeated A1 is neither next to the first one nor has a position. It is still refused, so the
// id check also covers entries that would otherwise be dropped for lack of coordinates.
TEST_F(StandFileTest, RepeatedStandIdIsRefused) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<meta/><parameters/><parkpositions>"
      "<parkpos id=\"A1\" latitude=\"1\" longitude=\"1\"/><parkpos id=\"B1\" latitude=\"2\" longitude=\"2\"/>"
      "<parkpos id=\"A1\"/></parkpositions>"));
  std::vector<Stand> stands;
  try {
    readParkpositions(document, stands);
    // Reached when nothing was thrown; without it the test would pass silently in that case.
    FAIL() << "no exception";
  } catch (const UserErrorException& error) {
    EXPECT_EQ(error.code(), 94);
    EXPECT_STREQ(error.what(), "94: Parking position A1 appears more than once?");
  }
}

TEST_F(StandFileTest, PositionsAndMissingParts) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<parkpositions>"
      "<parkpos id=\"ZERO\" latitude=\"0\" longitude=\"0\" radius=\"20\"/>"
      "<parkpos id=\"NAN\" latitude=\"nan\" longitude=\"0\" radius=\"20\"/>"
      "<parkpos id=\"EQUATOR\" latitude=\"0\" longitude=\"12.5\"/>"
      "<parkpos id=\"BADHOURS\" latitude=\"1\" longitude=\"1\"><opt hh=\"3,x,60,5\"/></parkpos>"
      "</parkpositions>"));
  std::vector<Stand> stands;
  readParkpositions(document, stands);
  // Latitude and longitude both zero count as no position, and so does a value that is not a
  // number. A single zero is valid, so EQUATOR stays, with radius and heading defaulting to 0.
  ASSERT_EQ(stands.size(), 2u);
  EXPECT_EQ(stands[0].name, "EQUATOR");
  EXPECT_EQ(stands[0].radius, 0.0);
  EXPECT_EQ(stands[0].heading, 0.0);
  ASSERT_EQ(stands[1].options.size(), 1u);
  const StandOption& option = stands[1].options[0];
  // The bad entries "x" and 60 are skipped one by one, without losing the valid 3 and 5 around
  // them.
  EXPECT_EQ(option.slots, gf_hours2bitset("3,5"));
  EXPECT_EQ(option.weekday, 0);
  EXPECT_EQ(option.registration, "");
  // A use counts as real unless the file marks it as soft.
  EXPECT_EQ(option.real, 1);

  pugi::xml_document nested;
  ASSERT_TRUE(nested.load_string("<root><parkpositions><parkpos id=\"A\" latitude=\"1\" longitude=\"1\"/>"
                                 "</parkpositions><parameters><parameter name=\"altitude\" value=\"5\"/></parameters>"
                                 "</root>"));
  readParkpositions(nested, stands);
  // Nothing is found below the extra root, and the vector keeps its two earlier stands: a document
  // without stand positions leaves the caller's list as it was.
  EXPECT_EQ(stands.size(), 2u);
  EXPECT_EQ(readIntParameter(nested, "altitude"), std::nullopt);
}

TEST_F(StandFileTest, ParameterValues) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<parameters>"
      "<parameter name=\"b1\" value=\"1\"/><parameter name=\"b2\" value=\"Yes\"/><parameter name=\"b3\" value=\"tRUE\"/>"
      "<parameter name=\"b4\" value=\"false\"/><parameter name=\"b5\" value=\"0\"/><parameter name=\"b6\" value=\"\"/>"
      "<parameter name=\"none\"/><parameter name=\"n\" value=\"-42\"/><parameter name=\"t\" value=\"a b\"/>"
      "<parameter name=\"n\" value=\"7\"/>"
      "</parameters>"));
  struct BoolCase {
    const char* name;
    std::optional<bool> value;
  };
  // "1", "yes" and "true" are accepted in mixed case. An empty or missing value is false, which
  // differs from a missing parameter, where the caller gets nullopt and can keep its own default.
  for (const BoolCase& c : {BoolCase{"b1", true}, BoolCase{"b2", true}, BoolCase{"b3", true}, BoolCase{"b4", false},
                            BoolCase{"b5", false}, BoolCase{"b6", false}, BoolCase{"none", false},
                            BoolCase{"missing", std::nullopt}}) {
    EXPECT_EQ(readBoolParameter(document, c.name), c.value) << c.name;
  }
  EXPECT_EQ(readIntParameter(document, "n"), -42);  // the first of two
  EXPECT_EQ(readIntParameter(document, "none"), 0);
  EXPECT_EQ(readStringParameter(document, "t"), "a b");
  EXPECT_EQ(readStringParameter(document, "none"), "");
  EXPECT_EQ(readStringParameter(document, "missing"), std::nullopt);
}

TEST_F(StandFileTest, ASavedFileIsFlushedToTheDiskBeforeItReplacesThePreviousOne) {
  const AirportFile file = threeStands();
  // Must exist before the save, so that the syncs made during it are recorded.
  const SyncRecorder recorder;
  // The expected order is the temporary file first, then its directory. The first puts the
  // contents on disk, the second makes the renamed directory entry itself last through a crash.
  EXPECT_TRUE(file.gf_writeApf("EHXX.xml", ApfWriteMode::generated));
  EXPECT_EQ(recorder.synced(),
            (std::vector<fs::path>{canonicalPath("EHXX.xml.tmp"), canonicalPath(fs::current_path())}));
}

TEST_F(StandFileTest, FailedSaveKeepsThePreviousFile) {
  const AirportFile file = threeStands();
  // A missing folder makes the save return false; the writer does not create the folder.
  EXPECT_FALSE(file.gf_writeApf(dir_ / "missing" / "EHXX.xml", ApfWriteMode::generated));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  writeFile("EHXX.xml", "previous");
  // A directory holding the temporary name makes opening that file for writing fail, whatever
  // rights the test runs with.
  fs::create_directory("EHXX.xml.tmp");  // the save beside the file cannot be written
  EXPECT_FALSE(file.gf_writeApf("EHXX.xml", ApfWriteMode::learned));
  EXPECT_EQ(readFile("EHXX.xml"), "previous");

  // With the obstacle gone the same save succeeds, which shows that the temporary name caused the
  // failure. The temporary file must not remain afterwards.
  fs::remove("EHXX.xml.tmp");
  EXPECT_TRUE(file.gf_writeApf("EHXX.xml", ApfWriteMode::learned));
  EXPECT_FALSE(fs::exists("EHXX.xml.tmp"));
  EXPECT_NE(readFile("EHXX.xml"), "previous");
}

}  // namespace
}  // namespace qhv::test
