// The aircraft database read from a small dbase document: size classes, type
// lists, wing spans and their class averages, similar types, airlines, fixes,
// publishers, archived airports, registrations, and the required sections.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "foundation/user_errors.h"
#include "refdata/aircraft_database.h"
#include "refdata_test_support.h"

namespace qhv {
namespace {

using test::LogCapture;
using test::refdataFixture;

// Loads a small dbase document into an AircraftDatabase and checks the lookups, the fallbacks for
// missing or refused entries, and the log lines left by the load. Tests on the fixture class share
// one way of loading: the log is opened first, then the file is read, so warnings can be checked
// afterwards. Tests about missing sections instead parse their own copy of the document, remove
// parts of it and load the rest. Spans are given in metres and kept as half spans in nautical
// miles, hence this factor.
constexpr double NM_PER_M = 1.0 / 1852.0;

// Each call parses the file anew, so a caller can remove sections without affecting other tests.
// The check is an EXPECT because the ASSERT macros return without a value and do not compile in a
// function that returns one.
pugi::xml_document lf_fixtureDocument() {
  pugi::xml_document doc;
  const auto result = doc.load_file(refdataFixture("dbase-small.xml").c_str());
  EXPECT_TRUE(result) << result.description();
  return doc;
}

class AircraftDatabaseTest : public ::testing::Test {
 protected:
  // Must stay declared before db: members are initialised in this order, and the warnings of the
  // load are only caught if the log is already open.
  LogCapture log;
  // GoogleTest builds a new fixture object for each test, so the database is loaded afresh every
  // time.
  AircraftDatabase db = gf_loadDbaseXmlFile(refdataFixture("dbase-small.xml"));
};

TEST_F(AircraftDatabaseTest, SizeClassIsTheFirstClassSetInFixedOrder) {
  // The lookup has no failure result: an unlisted type and the empty type both give Light. The
  // wing span fallback depends on this.
  const std::vector<std::pair<std::string, SizeClass>> cases = {
      {"A320", SizeClass::Large},    {"DUAL", SizeClass::Large},     {"B744", SizeClass::Heavy},
      {"CL60", SizeClass::Buzjets},  {"EC35", SizeClass::Rotorcraft}, {"F16", SizeClass::HighPerf},
      {"C172", SizeClass::Light},    {"X1", SizeClass::Light},        {"NOT_IN_DB", SizeClass::Light},
      {"", SizeClass::Light},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(db.getSizeClass(type), expected) << type;
}

TEST_F(AircraftDatabaseTest, TypeListsAreSplitAtEveryCommaAndTrimmed) {
  // " A320 ,A321,,A20N " gives A320, A321, an empty text and A20N.
  for (const char* type : {"A320", "A321", "", "A20N", "MD11"}) {
    EXPECT_TRUE(db.aircraftTypeSet.contains(type)) << "'" << type << "'";
  }
  // Only the trimmed form is stored, so a caller has to look up a type without its surrounding
  // spaces.
  EXPECT_FALSE(db.aircraftTypeSet.contains(" A320 "));
  // The empty text counts as one of the 14.
  EXPECT_EQ(db.aircraftTypeSet.size(), 14u);
  EXPECT_TRUE(db.isKnownType("A320"));
  EXPECT_FALSE(db.isKnownType(""));  // in the set, but the empty type is never known
  EXPECT_FALSE(db.isKnownType("ZZZZ"));
  EXPECT_EQ(db.cargoTypeSet, (TextSet{"MD11"}));
}

TEST_F(AircraftDatabaseTest, WingspansGiveHalfSpansInNauticalMiles) {
  // 35.8 m gives 35.8 x 0.5 / 1852 nm; the first element of a type wins.
  EXPECT_NEAR(db.getHalfWingSpan("A320"), 0.009665, 1e-6);
  // The value above is worked out by hand and would expose a wrong factor; this one checks the
  // same entry to full precision.
  EXPECT_DOUBLE_EQ(db.halfSpanByType.at("A320"), 35.8 * 0.5 * NM_PER_M);
  // The repeated A320 element of 80 m still raised the largest half span.
  EXPECT_DOUBLE_EQ(db.maxHalfSpan, 80.0 * 0.5 * NM_PER_M);
  EXPECT_EQ(db.halfSpanByType.size(), 5u);  // A320, A321, B744, CL60, C172

  // A refused element leaves a warning and no entry, so the type later gets a class average. For
  // the empty type the message has two spaces in a row after "model".
  for (const char* type : {"ZZZZ", "", "B77W", "MD11"}) {
    EXPECT_TRUE(log.hasWarning(std::string("wingspan model ") + type + " is not valid, skipped")) << type;
  }
}

TEST_F(AircraftDatabaseTest, TypesWithoutWingspanTakeTheirClassAverage) {
  // The mean of 35.8 m and 44.2 m is 40 m, so the half span is 20 m, about 0.0108 nm. The repeated
  // A320 of 80 m stays out of it; with it the mean would be 53.3 m.
  const double largeAverage = (35.8 + 44.2) / 2.0 * 0.5 * NM_PER_M;
  EXPECT_DOUBLE_EQ(db.sizeClassHalfSpan[static_cast<int>(SizeClass::Large)], largeAverage);
  // A20N, B738 and DUAL have no entry of their own.
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("A20N"), largeAverage);
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("DUAL"), largeAverage);
  // B77W's and MD11's spans were refused: the Heavy average is B744 alone.
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("B77W"), 64.4 * 0.5 * NM_PER_M);
  // Unknown and empty types are Light: the average of C172.
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("NOT_IN_DB"), 11.0 * 0.5 * NM_PER_M);
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan(""), 11.0 * 0.5 * NM_PER_M);
}

TEST_F(AircraftDatabaseTest, ClassWithoutAnyWingspanUsesItsTypicalSpan) {
  // No rotorcraft or high-performance type has a span: never 0/0.
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("EC35"), sizeClassTable[5].typicalHalfSpanNm());
  // The table is indexed by the enum's value: 4 is HighPerf and 5 is Rotorcraft.
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("F16"), sizeClassTable[4].typicalHalfSpanNm());
  // The expected values above come from the same table, so equality alone would also hold if both
  // were zero.
  EXPECT_GT(db.getHalfWingSpan("EC35"), 0.0);
}

TEST(AircraftDatabaseNoWingspans, EveryClassUsesItsTypicalSpan) {
  LogCapture log;
  pugi::xml_document doc = lf_fixtureDocument();
  doc.remove_child("wingspans");
  const AircraftDatabase db = gf_loadDbaseDocument(doc);
  // Only spans read from the document raise maxHalfSpan. It stays 0 here although getHalfWingSpan
  // still answers with typical spans, so it is no upper bound for those.
  EXPECT_EQ(db.maxHalfSpan, 0.0);
  EXPECT_TRUE(db.halfSpanByType.empty());
  for (const SizeClassConstants& column : sizeClassTable) {
    EXPECT_DOUBLE_EQ(db.sizeClassHalfSpan[static_cast<int>(column.sizeClass)], column.typicalHalfSpanNm())
        << column.name;
  }
  EXPECT_DOUBLE_EQ(db.getHalfWingSpan("A320"), sizeClassTable[2].typicalHalfSpanNm());
}

TEST_F(AircraftDatabaseTest, SimilarGroupsAreSortedAscending) {
  // Sorting applies to the types inside a group. The groups themselves are not in alphabetical
  // order: the one starting with B744 comes before the one starting with A20N.
  const std::vector<std::vector<std::string>> expected = {{"B744", "B77W"}, {"A20N", "A320", "A321"}};
  EXPECT_EQ(db.similarGroups, expected);
}

TEST_F(AircraftDatabaseTest, AirlinesAndCargoOperators) {
  EXPECT_EQ(db.icaoAirlineSet, (TextSet{"BAW", "DLH", "KLM"}));
  EXPECT_TRUE(db.isIcaoAirline("KLM"));
  EXPECT_FALSE(db.isIcaoAirline(""));
  EXPECT_FALSE(db.isIcaoAirline("dlh"));
  // Airlines and cargo operators are kept in separate sets, and this lookup consults only the
  // first.
  EXPECT_FALSE(db.isIcaoAirline("FDX"));  // a cargo operator only
  EXPECT_EQ(db.cargoOperatorSet, (TextSet{"FDX"}));
}

TEST_F(AircraftDatabaseTest, FixesNeedAKnownCorrectionAndKeepTheFirst) {
  // Of the fixes in the document just one is kept. A fix is dropped with a warning if its target
  // is not a known type (B74X), if it has no target (B7X7, hence the gap before the comma), or if
  // its wrong name already has a fix.
  ASSERT_EQ(db.typeFixes.size(), 1u);
  EXPECT_EQ(db.typeFixes.at("A320N"), "A20N");
  EXPECT_TRUE(log.hasWarning("wrong fix B74F -> B74X, the latter is not valid"));
  EXPECT_TRUE(log.hasWarning("wrong fix B7X7 -> , the latter is not valid"));
  EXPECT_TRUE(log.hasWarning("wrong part of fix: 'A320N', already exists, skipped"));
}

TEST_F(AircraftDatabaseTest, PublisherGroupsAreSortedAndUnique) {
  // The groups are in order of their names, but the names inside a group are not: FlyTampa stands
  // before Fly Tampa, although a space sorts before a T.
  const std::vector<std::vector<std::string>> expected = {
      {"Aerosoft"}, {"Alpha Sim", "Tampa"}, {"FlyTampa", "Fly Tampa"}};
  EXPECT_EQ(db.publisherGroups, expected);
  // The count is of groups, not of the five names in them.
  EXPECT_TRUE(log.has("3 publishers read"));
}

TEST_F(AircraftDatabaseTest, PublisherFromFilename) {
  struct Case {
    std::string path;
    std::string publisher;
    bool scanLogLine;
  };
  // The orbx test comes before the publisher groups, as the second path shows: it contains
  // FlyTampa too and still gives simaddon. Upper and lower case are treated alike. A name matches
  // anywhere in the path, so "Tampa" is found within "FlyTampa-KBOS", and the result is the first
  // name of the matching group, Alpha Sim, not the name that matched.
  const std::vector<Case> cases = {
      {"C:\\P3D\\ORBX\\EGLC\\scenery\\EGLC.bgl", "simaddon", true},
      {"/scenery/orbx/FlyTampa/x.bgl", "simaddon", true},
      {"C:\\Addons\\AEROSOFT\\EDDF\\scenery\\ap.bgl", "Aerosoft", false},
      // Matches both Tampa groups: the group whose names text sorts first decides.
      {"C:\\Addons\\FlyTampa-KBOS\\scenery\\ap.bgl", "Alpha Sim", false},
      {"C:\\Addons\\alpha sim\\x.bgl", "Alpha Sim", false},
      {"C:\\Addons\\Somebody\\x.bgl", "unknown", false},
  };
  for (const Case& c : cases) {
    // Made anew for each path, so that a line from one case cannot satisfy the next.
    std::vector<std::string> scanLog;
    EXPECT_EQ(db.getPublisherFromFilename(c.path, [&](const std::string& L) { scanLog.push_back(L); }), c.publisher)
        << c.path;
    EXPECT_EQ(scanLog, c.scanLogLine ? std::vector<std::string>{"from filename => publisher simaddon"}
                                     : std::vector<std::string>{})
        << c.path;
  }
  EXPECT_EQ(db.getPublisherFromFilename("x/orbx/y"), "simaddon");  // no scan log to write to
}

TEST_F(AircraftDatabaseTest, ArchivedAirports) {
  EXPECT_EQ(db.simaddonAirportSet, (TextSet{"EGLC", "KPSP"}));
  // An assertion, since the lines below index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(db.thirdpartyList.size(), 2u);
  EXPECT_EQ(db.thirdpartyList[0].pub, "Fly Tampa");
  EXPECT_EQ(db.thirdpartyList[0].arpts, (std::vector<std::string>{"KBOS 120", "EKCH 80"}));
  EXPECT_EQ(db.thirdpartyList[1].pub, "Other");
  // A publisher without airports keeps its entry, so readers of the list must cope with an empty
  // arpts.
  EXPECT_TRUE(db.thirdpartyList[1].arpts.empty());
}

TEST(RegcodeVariants, FormsToLookUp) {
  // A registration written without its hyphen is tried with one after the second character, then
  // after the first, then as given. One that already has a hyphen is left alone, as are N12345 and
  // ABCD. The result has at least one form, even for an empty text.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"DAIPA", {"DA-IPA", "D-AIPA", "DAIPA"}},
      {"PHBXA", {"PH-BXA", "P-HBXA", "PHBXA"}},
      {"N12345", {"N12345"}},
      {"D-AIPA", {"D-AIPA"}},
      {"ABCD", {"ABCD"}},
      {"", {""}},
  };
  for (const auto& [registration, variants] : cases) EXPECT_EQ(gf_getRegcodeVariants(registration), variants);
}

TEST_F(AircraftDatabaseTest, RegistrationRecordsAreFoundByTheirForms) {
  // Found by its second form: DA-IPA has no record, D-AIPA has.
  const DbaseRecord* record = db.findDbaseRecord("DAIPA");
  ASSERT_NE(record, nullptr);
  // The first of the two D-AIPA records stays.
  EXPECT_EQ(record->airl, "DLH");
  EXPECT_EQ(record->type, "A320");
  EXPECT_EQ(record->opr, "CLH");
  EXPECT_FALSE(record->cargo);
  EXPECT_TRUE(log.hasWarning("regcode D-AIPA already exists"));

  ASSERT_NE(db.findDbaseRecord("PHBXA"), nullptr);
  EXPECT_EQ(db.findDbaseRecord("PHBXA")->airl, "KLM");
  ASSERT_NE(db.findDbaseRecord("N12345"), nullptr);
  EXPECT_TRUE(db.findDbaseRecord("N12345")->cargo);
  // The lookup may add a hyphen but does not take one away, so N-12345 misses the record of
  // N12345.
  EXPECT_EQ(db.findDbaseRecord("N-12345"), nullptr);
  // An element with an empty reg was stored, but the empty registration finds nothing.
  EXPECT_TRUE(db.registrationRecords.contains(""));
  EXPECT_EQ(db.findDbaseRecord(""), nullptr);

  EXPECT_EQ(db.getRegcodeOperator("D-AIPA"), "CLH");
  EXPECT_EQ(db.getRegcodeOperator("PH-BXA"), "");
  EXPECT_EQ(db.getRegcodeAirline("DAIPA"), "DLH");
  // An unknown registration gives an empty text rather than an error, so callers need no null
  // check as they do with findDbaseRecord.
  EXPECT_EQ(db.getRegcodeAirline("UNKNOWN"), "");
  EXPECT_EQ(db.getRegcodeAirline(""), "");
  EXPECT_TRUE(log.has("7 dbase records read"));
}

TEST_F(AircraftDatabaseTest, ShortRegistrationInTitle) {
  // The search goes through the short registrations in file order and takes the first that occurs
  // in the title, wherever it stands there. It does not ask for a word boundary: G-ABCX yields
  // G-ABC. D-AIPA has a record but is too long to be considered.
  EXPECT_EQ(db.findRegcodeInTitle("Cathay Pacific B-KPA 2019"), "B-KPA");
  EXPECT_EQ(db.findRegcodeInTitle("Private G-ABCX"), "G-ABC");
  EXPECT_EQ(db.findRegcodeInTitle("ABCD and B-KPA"), "B-KPA");  // file order: B-KPA comes first
  EXPECT_EQ(db.findRegcodeInTitle("Lufthansa D-AIPA"), std::nullopt);  // 6 characters
  EXPECT_EQ(db.findRegcodeInTitle("cathay b-kpa"), std::nullopt);      // case-sensitive
  EXPECT_EQ(db.findRegcodeInTitle("no registration here"), std::nullopt);
}

TEST(DbaseSections, RequiredSetSectionThatYieldsNothingIsRefused) {
  LogCapture log;
  const std::vector<std::tuple<const char*, const char*, const char*>> required = {
      {"aircrafts", "aircraft", "types"},       {"high_performance", "hpf", "types"},
      {"heavy", "hvy", "types"},                {"large", "lar", "types"},
      {"buzjet", "bzj", "types"},               {"rotorcraft", "rot", "types"},
      {"cargo_types", "cargo_type", "types"},   {"ICAO_airlines", "ICAO", "codes"},
      {"cargo_operators", "ICAO", "codes"},     {"simaddonsP3D", "simaddonP3D", "arpts"},
  };
  for (const auto& [section, element, attribute] : required) {
    // A fresh copy for each round, so that exactly one section is missing and the error can only
    // name that one.
    pugi::xml_document doc = lf_fixtureDocument();
    doc.remove_child(section);
    // Caught by hand because both the code and the text are checked. ADD_FAILURE records a failure
    // without throwing, so the handler below does not swallow it.
    try {
      gf_loadDbaseDocument(doc);
      ADD_FAILURE() << section << " missing was accepted";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(e.code(), 61);
      EXPECT_NE(std::string(e.what()).find(fmt::format(
                    "In XML file section [{}], element [{}], attribute [{}] is empty.", section, element, attribute)),
                std::string::npos)
          << e.what();
    }
  }

  // A section whose attributes are all empty yields nothing either.
  pugi::xml_document doc = lf_fixtureDocument();
  // The elements stay and only their attributes are emptied, which must be refused just like a
  // missing section.
  for (pugi::xml_node hvy : doc.child("heavy").children("hvy")) hvy.attribute("types").set_value("");
  EXPECT_THROW(gf_loadDbaseDocument(doc), UserErrorException);
}

TEST(DbaseSections, OptionalSectionsMayBeMissing) {
  LogCapture log;
  pugi::xml_document doc = lf_fixtureDocument();
  // Unlike the sections in the test above, these may be absent: the load succeeds and the lookups
  // give their usual "nothing found" answers.
  for (const char* section : {"similar_types", "publishers", "wingspans", "fixes", "thirdpartiesP3D", "dbase"}) {
    doc.remove_child(section);
  }
  const AircraftDatabase db = gf_loadDbaseDocument(doc);
  EXPECT_TRUE(db.registrationRecords.empty());
  EXPECT_EQ(db.findDbaseRecord("D-AIPA"), nullptr);
  EXPECT_TRUE(db.publisherGroups.empty());
  EXPECT_EQ(db.getPublisherFromFilename("C:\\Aerosoft\\x.bgl"), "unknown");
  // The counts are logged even when they are zero.
  EXPECT_TRUE(log.has("0 dbase records read"));
  EXPECT_TRUE(log.has("0 publishers read"));
}

TEST(DbaseSections, UnparsableFileIsAUserError) {
  LogCapture log;
  test::TempDir dir;
  // The inner aircraft element is not closed, so the closing tag does not match it.
  test::writeFile(dir / "dbase.xml", "<aircrafts><aircraft types=\"A320\"></aircrafts>");
  try {
    gf_loadDbaseXmlFile(dir / "dbase.xml");
    ADD_FAILURE() << "accepted";
  } catch (const UserErrorException& e) {
    // Code 60 stands for a document that cannot be read, 61 for one that was read but lacks a
    // required section.
    EXPECT_EQ(e.code(), 60);
    EXPECT_NE(std::string(e.what()).find(fmt::format("'{}' not read because of ", (dir / "dbase.xml").string())),
              std::string::npos)
        << e.what();
  }
}

TEST(SplitAndTrim, KeepsEmptyParts) {
  // Every comma separates, so there is one more part than there are commas: "a," gives two and an
  // empty text gives one empty part, not none. Only the ends of a part are trimmed; the space
  // inside "Drzewiecki Design" stays.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a, b ,,c", {"a", "b", "", "c"}},
      {" x ", {"x"}},
      {"", {""}},
      {"a,", {"a", ""}},
      {"Drzewiecki Design , DD", {"Drzewiecki Design", "DD"}},
  };
  for (const auto& [text, parts] : cases) EXPECT_EQ(gf_splitAndTrim(text), parts) << "'" << text << "'";
}

TEST(SizeClassTable, NamesAndRange) {
  // Listed in the order of the enum's values, since the loop casts the index to a SizeClass.
  // Reordering the enum or the table breaks this test and the indexed checks above.
  const std::vector<std::string> names = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sizeClassName(static_cast<SizeClass>(i)), names[static_cast<size_t>(i)]);
  // Values just outside 0 to 5 must throw at both ends instead of reading beside the table.
  EXPECT_THROW(sizeClassName(static_cast<SizeClass>(6)), std::out_of_range);
  EXPECT_THROW(sizeClassName(static_cast<SizeClass>(-1)), std::out_of_range);
  EXPECT_EQ(gf_sizeClassConstants(SizeClass::Heavy).rotationPitchDeg, -5.0);
  EXPECT_EQ(gf_sizeClassConstants(SizeClass::Rotorcraft).rotationSpeedKt, 0.0);
}

}  // namespace
}  // namespace qhv
