// The encrypted data files: the shipped input/*.enc decrypt with the default
// key and load with the expected counts, and the readers of the process-wide
// tables handle missing, foreign and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/user_errors.h"
#include "aircraft/size_class.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "refdata/regcodes.h"
#include "refdata_test_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::refdataFixture;

// What the shipped files hold; update together with data/.
// Every designator of data/tools/icao_aircraft_types_pd.tsv.
constexpr std::size_t SHIPPED_TYPES = 2709;
constexpr std::size_t SHIPPED_AIRLINES = 5778;
constexpr std::size_t SHIPPED_PUBLISHERS = 16;
constexpr std::size_t SHIPPED_REGISTRATIONS = 36;
constexpr std::size_t SHIPPED_AIRPORTS = 4887;
constexpr std::size_t SHIPPED_AIG_ENTRIES = 17;
// These two are among the 17 entries above, not on top of them: they are the entries whose regs is
// empty.
constexpr std::size_t SHIPPED_AIG_DONT_USE = 2;

const DataFileKey defaultKey = gf_parseDataFileKey(defaultDataFileKeyHex);
// Differs from the default key, so a file encrypted with it stands for a foreign one when read
// with defaultKey. Read with testKey itself, the same file gets past decryption and brings the
// later checks into play.
const DataFileKey testKey = gf_parseDataFileKey("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

fs::path lf_shipped(const std::string& name) { return test::sourceDir() / "input" / name; }

// A working folder with an input folder, made current for the test.
class WorkingFolder {
 public:
  // The comma expression creates the input folder before cwd_ is constructed from the path, so the
  // relative input/ paths that the readers use resolve from the first line of a test.
  WorkingFolder() : cwd_((fs::create_directories(dir_ / "input"), dir_.path())) {}
  const fs::path& path() const { return dir_.path(); }
  void copyShipped(const std::string& name) const {
    // Without overwrite_existing, copy_file fails on an existing target. The airports test relies
    // on it when the shipped file replaces the one that encrypt() wrote last.
    fs::copy_file(lf_shipped(name), dir_ / ("input/" + name), fs::copy_options::overwrite_existing);
  }
  void encrypt(const std::string& plain, const std::string& name, const DataFileKey& key) const {
    // The plain text goes beside the input folder, not into it, so it can't be mistaken for the
    // decrypted XML whose removal the tests check. Both files are written over by the next call.
    test::writeFile(dir_ / "plain.xml", plain);
    gf_encryptStream(key, (dir_ / "plain.xml").string(), (dir_ / ("input/" + name)).string());
  }

 private:
  // dir_ has to stay declared before cwd_: the initialiser of cwd_ uses it, and members are
  // destroyed in reverse order, so cwd_ goes first.
  test::TempDir dir_;
  test::ScopedCwd cwd_;
};

TEST(ShippedData, DbaseDecryptsAndLoads) {
  LogCapture log;
  WorkingFolder work;
  work.copyShipped("dbase.enc");
  // Looks for input/dbase.enc under the current folder and fills the process-wide tables that
  // gf_dbase() and the free functions below look into.
  gf_readDbase(defaultKey);
  EXPECT_FALSE(fs::exists("input/dbase.xml"));
  EXPECT_EQ(log.countContaining("==> "), 0u) << "the shipped database reads without warnings";
  EXPECT_TRUE(log.has(fmt::format("{} publishers read", SHIPPED_PUBLISHERS)));
  EXPECT_TRUE(log.has(fmt::format("{} dbase records read", SHIPPED_REGISTRATIONS)));

  const AircraftDatabase& db = gf_dbase();
  EXPECT_EQ(db.aircraftTypeSet.size(), SHIPPED_TYPES);
  EXPECT_EQ(db.halfSpanByType.size(), SHIPPED_TYPES) << "every type has its wing span";
  EXPECT_EQ(db.icaoAirlineSet.size(), SHIPPED_AIRLINES);
  EXPECT_EQ(db.registrationRecords.size(), SHIPPED_REGISTRATIONS);
  EXPECT_FALSE(db.cargoTypeSet.empty());
  EXPECT_FALSE(db.cargoOperatorSet.empty());
  EXPECT_FALSE(db.simaddonAirportSet.empty());
  EXPECT_FALSE(db.typeFixes.empty());
  EXPECT_FALSE(db.similarGroups.empty());
  for (const TextSet* set : {&db.highPerfSet, &db.heavySet, &db.largeSet, &db.buzjetSet, &db.rotorcraftSet,
                             &db.cargoTypeSet}) {
    // An empty set would pass the loop below without checking anything.
    EXPECT_FALSE(set->empty());
    for (const std::string& type : *set) EXPECT_TRUE(db.isKnownType(type)) << type;
  }
  for (const auto& group : db.similarGroups) {
    for (const std::string& type : group) EXPECT_TRUE(db.isKnownType(type)) << type;
  }
  for (const std::string& code : db.cargoOperatorSet) EXPECT_TRUE(db.isIcaoAirline(code)) << code;

  const std::vector<std::pair<std::string, SizeClass>> classes = {
      {"A320", SizeClass::Large},     {"A20N", SizeClass::Large},   {"B738", SizeClass::Large},
      {"B38M", SizeClass::Large},     {"E190", SizeClass::Large},   {"CRJ9", SizeClass::Large},
      {"DH8D", SizeClass::Large},     {"AT76", SizeClass::Large},   {"BCS3", SizeClass::Large},
      {"A359", SizeClass::Heavy},     {"A388", SizeClass::Heavy},   {"B77W", SizeClass::Heavy},
      {"B789", SizeClass::Heavy},     {"B744", SizeClass::Heavy},   {"MD11", SizeClass::Heavy},
      {"CL60", SizeClass::Buzjets},   {"GLF6", SizeClass::Buzjets}, {"C172", SizeClass::Light},
      {"PC12", SizeClass::Light},     {"F16", SizeClass::HighPerf}, {"EC35", SizeClass::Rotorcraft},
      {"S76", SizeClass::Rotorcraft}, {"E75L", SizeClass::Large},   {"F18H", SizeClass::HighPerf},
      // Classes of the converter's rule.
      {"PA32", SizeClass::Light},     {"LJ31", SizeClass::Buzjets}, {"EC55", SizeClass::Rotorcraft},
      {"F5", SizeClass::HighPerf},    {"A225", SizeClass::Heavy},
  };
  for (const auto& [type, sizeClass] : classes) EXPECT_EQ(gf_getSizeClass(type), sizeClass) << type;
  // The table gives full spans in metres and the function returns half spans in nautical miles:
  // 35.80 m is 17.90 m to each side, and 17.90 / 1852 is about 0.00967 NM.
  EXPECT_DOUBLE_EQ(gf_getHalfWingSpan("A320"), 35.80 * 0.5 / 1852.0);
  // The project's span where the type list's differs, else the list's, else
  // the class's typical one.
  EXPECT_DOUBLE_EQ(gf_getHalfWingSpan("B744"), 64.44 * 0.5 / 1852.0);
  EXPECT_DOUBLE_EQ(gf_getHalfWingSpan("PA32"), 11.03 * 0.5 / 1852.0);
  // EC55 is expected to be Rotorcraft above, so row 5 of sizeClassTable has to be the rotorcraft
  // row; reordering that table breaks this line.
  EXPECT_DOUBLE_EQ(gf_getHalfWingSpan("EC55"), sizeClassTable[5].typicalHalfSpanNm());
  // Codes that are no designators, and model names, are fixes.
  const std::vector<std::pair<std::string, std::string>> fixes = {
      {"E175", "E75L"}, {"F18", "F18H"}, {"Typhoon", "EUFI"}, {"Eurofighter", "EUFI"}, {"A320-200", "A320"},
  };
  for (const auto& [wrong, correct] : fixes) {
    // A code to be fixed must not also be a known type, or it would be both right and wrong.
    EXPECT_FALSE(db.isKnownType(wrong)) << wrong;
    // ASSERT ends the test here on a missing fix; at() on the next line would throw instead.
    ASSERT_TRUE(db.typeFixes.contains(wrong)) << wrong;
    EXPECT_EQ(db.typeFixes.at(wrong), correct);
  }
  EXPECT_DOUBLE_EQ(db.maxHalfSpan, 79.75 * 0.5 / 1852.0);  // A388
  EXPECT_TRUE(gf_isIcaoAirline("DLH"));
  EXPECT_TRUE(gf_isIcaoAirline("FDX"));
  ASSERT_NE(gf_findDbaseRecord("DAIPA"), nullptr);
  EXPECT_EQ(gf_findDbaseRecord("DAIPA")->airl, "DLH");
  EXPECT_EQ(gf_getPublisherFromFilename("C:\\Addons\\FlyTampa\\KBOS\\scenery\\KBOS.bgl"), "FlyTampa");
}

// The shipped file is the encrypted data/dbase.xml, not an older build of it.
TEST(ShippedData, DbaseIsBuiltFromItsSource) {
  test::TempDir dir;
  // Decrypts straight into a folder of its own, so neither input/ nor the process-wide tables are
  // touched.
  ASSERT_TRUE(gf_streamDecrypt(lf_shipped("dbase.enc"), dir / "dbase.xml", defaultKey));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole files on a mismatch.
  EXPECT_TRUE(test::readFile(dir / "dbase.xml") == test::readFile(test::sourceDir() / "data" / "dbase.xml"))
      << "run scripts/make-data-files after changing data/dbase.xml";
}

// The type of every aircraft in the real traffic captures is a type the
// shipped database knows, or a code it fixes into one.
TEST(ShippedData, EveryTypeOfTheCapturesIsKnown) {
  LogCapture log;
  WorkingFolder work;
  work.copyShipped("dbase.enc");
  // Loaded again here, because the tables hold whatever the last successful read in this process
  // left, which may be the small fixture.
  gf_readDbase(defaultKey);
  const AircraftDatabase& db = gf_dbase();

  std::set<std::string> types;
  for (const fs::directory_entry& entry : fs::directory_iterator(test::sourceDir() / "data" / "realtraffic")) {
    if (entry.path().extension() != ".txt") continue;
    std::istringstream lines(test::readFile(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t start = line.find(" : AITFC,");
      if (start == std::string::npos) continue;
      std::vector<std::string> fields;
      // Skipping the three characters " : " makes AITFC itself field 0, so the aircraft type is
      // field 10, the eleventh.
      std::istringstream datagram(line.substr(start + 3));
      for (std::string field; std::getline(datagram, field, ',');) fields.push_back(field);
      // Short lines have no field 10, and the size check keeps them from being indexed. Lines with
      // an empty type are passed over, and the set keeps each type once.
      if (fields.size() > 10 && !fields[10].empty()) types.insert(fields[10]);
    }
  }
  // Guards against an empty pass: if no line matched, the loop below would have nothing to check
  // and the test would succeed.
  EXPECT_GT(types.size(), 100u);
  for (const std::string& type : types) {
    const auto fix = db.typeFixes.find(type);
    // A fix counts only if it leads to a known type: E175 passes through E75L because E75L is
    // itself in the type set. The end() test has to come before fix->second is read.
    EXPECT_TRUE(db.isKnownType(type) || (fix != db.typeFixes.end() && db.isKnownType(fix->second))) << type;
  }
}

TEST(ShippedData, AigRegcodesDecryptAndLoad) {
  LogCapture log;
  test::TempDir dir;
  // Unlike gf_readDbase, this reader takes the path of plain XML and fills the caller's vector, so
  // the test does the decryption itself.
  ASSERT_TRUE(gf_streamDecrypt(lf_shipped("AIG-regcodes.enc"), dir / "AIG-regcodes.xml", defaultKey));
  std::vector<RegcodeEntry> entries;
  EXPECT_TRUE(gf_readAigRegcodes(entries, dir / "AIG-regcodes.xml"));
  EXPECT_EQ(entries.size(), SHIPPED_AIG_ENTRIES);
  // count_if returns a signed number; the cast makes it comparable with the unsigned constant.
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                   [](const RegcodeEntry& E) { return E.regs.empty(); })),
            SHIPPED_AIG_DONT_USE);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const RegcodeEntry& E) { return E.special; }));
  EXPECT_TRUE(log.has(fmt::format("{} liveries read from AIG-regcodes", SHIPPED_AIG_ENTRIES)));
}

// The cases go from the earliest failure to the latest: no file, wrong key, broken XML, missing
// sections, and then a good file. Each encrypt() replaces the dbase.enc of the case before.
TEST(ReadDbase, MissingForeignAndBrokenFiles) {
  LogCapture log;
  WorkingFolder work;
  // Taken from the tables as they are, since an earlier test may have filled them: 36 records
  // after the shipped file, 0 if this test runs alone.
  const std::size_t recordsBefore = gf_dbase().registrationRecords.size();

  // A missing or undecryptable file is named with its full path.
  const std::string encPath = fs::absolute("input/dbase.enc").string();
  // The exception is caught by hand because its text and advice are checked; ADD_FAILURE is
  // reached only when nothing is thrown.
  try {
    gf_readDbase(defaultKey);
    ADD_FAILURE();
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.what(), fmt::format("60: {} is missing", encPath));
    EXPECT_NE(gf_whatToDo(e.error()).find("scripts/make-data-files"), std::string::npos);
  }

  // The content is valid and only the key is wrong, so the error has to come from the decryption.
  work.encrypt(test::readFile(refdataFixture("dbase-small.xml")), "dbase.enc", testKey);
  try {
    gf_readDbase(defaultKey);
    ADD_FAILURE();
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.what(),
              fmt::format("60: {} could not be decrypted (damaged, or not a data file of this program)", encPath));
  }
  EXPECT_FALSE(fs::exists("input/dbase.xml"));

  // Written and read with the same key, so decryption succeeds and the unclosed aircraft element
  // is what fails. The code is 60 again.
  work.encrypt("<aircrafts><aircraft types=\"A320\"></aircrafts>", "dbase.enc", testKey);
  try {
    gf_readDbase(testKey);
    ADD_FAILURE();
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 60);
  }
  EXPECT_FALSE(fs::exists("input/dbase.xml")) << "the decrypted file does not outlive a failed read";

  // Well-formed this time, but the aircrafts section stands alone, which gives 61 instead of 60.
  work.encrypt("<aircrafts><aircraft types=\"A320\"/></aircrafts>", "dbase.enc", testKey);
  try {
    gf_readDbase(testKey);
    ADD_FAILURE();
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 61);
  }
  EXPECT_FALSE(fs::exists("input/dbase.xml"));
  // Four reads have failed by now, and the count must still be the one taken at the start.
  EXPECT_EQ(gf_dbase().registrationRecords.size(), recordsBefore) << "a failed read changes no table";

  work.encrypt(test::readFile(refdataFixture("dbase-small.xml")), "dbase.enc", testKey);
  // This read succeeds and leaves the fixture in the process-wide tables, so a test that needs the
  // shipped data must read it itself.
  gf_readDbase(testKey);
  EXPECT_FALSE(fs::exists("input/dbase.xml"));
  EXPECT_EQ(gf_getSizeClass("DUAL"), SizeClass::Large);
  EXPECT_TRUE(log.has("7 dbase records read"));
}

// A successful read lasts for the whole process, so the failures must come first, and no earlier
// test in the same process may have loaded the airports.
TEST(ReadAirports, FailuresThenTheShippedListOncePerProcess) {
  LogCapture log;
  WorkingFolder work;

  // Missing, then bytes that do not decrypt: the file is named with its full
  // path.
  const std::string encPath = fs::absolute("input/airports.enc").string();
  for (const bool present : {false, true}) {
    // The second pass leaves the file in place, so the order false, true matters.
    if (present) test::writeFile("input/airports.enc", std::string(100, 'x'));
    try {
      gf_readAirports(defaultKey);
      ADD_FAILURE();
    } catch (const UserErrorException& e) {
      EXPECT_EQ(e.what(), fmt::format("88: {} {}", encPath,
                                      present ? "could not be decrypted (damaged, or not a data file of this program)"
                                              : "is missing"));
      EXPECT_NE(gf_whatToDo(e.error()).find("scripts/make-data-files"), std::string::npos);
    }
  }
  EXPECT_FALSE(fs::exists("input/airports.xml"));

  // A file that decrypts to broken XML: the decrypted file is removed too.
  work.encrypt("<airports><airport code=\"A\"></airports>", "airports.enc", defaultKey);
  EXPECT_THROW(gf_readAirports(defaultKey), UserErrorException);
  EXPECT_FALSE(fs::exists("input/airports.xml"));
  // Well-formed XML with the wrong root element: the code stays 88, but the message names the
  // decrypted file by its relative path.
  work.encrypt("<airfields/>", "airports.enc", defaultKey);
  try {
    gf_readAirports(defaultKey);
    ADD_FAILURE();
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 88);
    EXPECT_NE(std::string(e.what()).find("Missing <airports> root in: input/airports.xml"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists("input/airports.xml"));
  // After four failed reads the list is still empty, so the next call really reads.
  EXPECT_TRUE(gf_airportList().empty());

  // The shipped list, read once.
  work.copyShipped("airports.enc");
  EXPECT_TRUE(gf_readAirports(defaultKey));
  EXPECT_FALSE(fs::exists("input/airports.xml"));
  EXPECT_TRUE(log.has(fmt::format("{} airports read", SHIPPED_AIRPORTS)));
  EXPECT_EQ(gf_airportList().size(), SHIPPED_AIRPORTS);

  const Airport* lax = gf_findClosestAirport({33.9425, -118.4081});
  ASSERT_NE(lax, nullptr);
  EXPECT_EQ(lax->code, "KLAX");
  EXPECT_EQ(lax->displayCodes(), "KLAX (LAX)");
  // On the south runways, 1.5 km from the reference point.
  ASSERT_NE(gf_findClosestAirport({33.9300, -118.4150}), nullptr);
  EXPECT_EQ(gf_findClosestAirport({33.9300, -118.4150})->code, "KLAX");
  // The search has a distance limit: far from any airport it returns null, not the nearest one
  // however remote.
  EXPECT_EQ(gf_findClosestAirport({35.0, -140.0}), nullptr);  // the open Pacific
  ASSERT_NE(gf_findAirport("EDDF"), nullptr);
  EXPECT_EQ(gf_findAirport("EDDF")->iata, "FRA");
  EXPECT_TRUE(gf_isKnownAirport("EGLL"));
  EXPECT_FALSE(gf_isKnownAirport("ZZZZ"));
  // ASSERT stops at the first bad airport instead of reporting up to 4887 of them.
  for (const Airport& airport : gf_airportList().airports()) {
    ASSERT_EQ(airport.stands, 0) << airport.code;
    ASSERT_EQ(airport.code.size(), 4u);
  }

  // A second call reads nothing and gives the same answer.
  fs::remove("input/airports.enc");
  // With the file gone, a real read would throw error 88 as in the first case, so returning true
  // shows that the loaded list is reused. The single log line below confirms it.
  EXPECT_TRUE(gf_readAirports(defaultKey));
  EXPECT_EQ(log.countContaining("airports read"), 1u);
  EXPECT_EQ(gf_airportList().size(), SHIPPED_AIRPORTS);
}

}  // namespace
}  // namespace qhv
