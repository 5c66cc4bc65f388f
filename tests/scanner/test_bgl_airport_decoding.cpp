// The airport decoders on generated records: packed idents, coordinates and
// elevations, NAME subrecords, parking names and their uniqueness, the rules
// that skip parking spots and helipads with their report lines, and both
// airport record kinds.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "bgl_builder.h"
#include "scanner/bgl_file_walk.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::Bytes;
using test::ParkingEntry;

struct Decoded {
  std::vector<BglAirport> airports;
  std::vector<std::string> report;
};

// Accepts each ident, so the airport filter plays no part here. The expected report lines repeat
// test.bgl, the name these bytes go by.
Decoded lf_decode(const Bytes& file) {
  Decoded out;
  out.airports = gf_decodeBglAirports(
      test::bglOf(file), [](std::string_view) { return true; }, &out.report);
  return out;
}

// The one airport of a file holding one record with subrecords.
Decoded lf_decodeAirport(const std::vector<Bytes>& subrecords, bool ab = false, uint32_t elevationMm = 0) {
  Decoded out = lf_decode(test::bglFile({test::airportRecord("EGLL", elevationMm, subrecords, ab)}));
  EXPECT_EQ(out.airports.size(), 1u);
  // EXPECT_EQ only records the failure and goes on, and ASSERT_EQ cannot be used in a function
  // that returns a value. The empty airport lets callers read airports[0] even then.
  if (out.airports.empty()) out.airports.emplace_back();
  return out;
}

std::vector<std::string> lf_names(const BglAirport& airport) {
  std::vector<std::string> names;
  for (const BglSpot& spot : airport.spots) names.push_back(spot.name);
  return names;
}

TEST(BglIdent, DecodesBase38Digits) {
  struct Case {
    uint32_t packed;
    const char* text;
  };
  // The low five bits are dropped and the rest is read as base-38 digits: 0 is a blank, numerals
  // start at 2 and letters at 12. EGLL is 16, 18, 23, 23, so 16 x 54872 + 18 x 1444 + 23 x 38 + 23
  // = 904841. Leading blanks vanish, but the one inside "B B" stays.
  const std::vector<Case> cases = {
      {28954912, "EGLL"},                           // 904841 x 32
      {(13u * 38 + 2) << 5, "B0"},                  //
      {(13u * 38 * 38 + 0 * 38 + 13) << 5, "B B"},  // digit 0 is a blank
      {31, ""},                                     // only the dropped low bits
      {test::packIdent("K2W9"), "K2W9"},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_decodeIdentifierOrRegionCode(c.packed), c.text) << c.packed;
}

TEST(BglIdent, OnlyFourCharacterIdentsAreJudged) {
  std::vector<std::string> asked;
  BglAirportHooks hooks;
  hooks.isKnownAirport = [&](std::string_view icao) {
    asked.emplace_back(icao);
    return icao == "EGLL";
  };
  std::vector<std::string> report;
  hooks.addReportLine = [&](std::string line) { report.push_back(line); };
  std::vector<std::string> decoded;
  hooks.airportDecoded = [&](BglAirport&& a) { decoded.push_back(a.ident); };
  const Bytes file = test::bglFile({test::airportRecord("EGLL", 0, {}), test::airportRecord("XXXX", 0, {}),
                                    test::airportRecord("ES12", 0, {}, true), test::airportRecord("K12", 0, {}),
                                    test::airportRecord("ABCDE", 0, {})});
  gf_walkBglAirports(test::bglOf(file), hooks);
  // K12 and ABCDE have three and five characters: they are dropped before the hook is asked and
  // leave no report line. XXXX and ES12 are asked about, refused and reported, ES12 from the other
  // record kind.
  EXPECT_EQ(asked, (std::vector<std::string>{"EGLL", "XXXX", "ES12"}));
  EXPECT_EQ(decoded, std::vector<std::string>{"EGLL"});
  EXPECT_EQ(report, (std::vector<std::string>{"XXXX is not an airport supported by RealTraffic ",
                                              "ES12 is not an airport supported by RealTraffic "}));
}

TEST(BglNumbers, CoordinatesElevationsAndHeadings) {
  // Longitude runs up from -180 with 3 x 2^28 steps to the full circle, so half that count is 0
  // degrees. Latitude runs down from 90 with 2^29 steps to the south pole.
  EXPECT_DOUBLE_EQ(gf_bglLongitude(0), -180.0);
  EXPECT_DOUBLE_EQ(gf_bglLongitude(3u * (1u << 28) / 2), 0.0);
  EXPECT_DOUBLE_EQ(gf_bglLatitude(0), 90.0);
  EXPECT_DOUBLE_EQ(gf_bglLatitude(1u << 29), -90.0);
  // One step is about 3.4e-7 degrees of latitude and 4.5e-7 of longitude, so packing and unpacking
  // stays within the 1e-6 allowed.
  EXPECT_NEAR(gf_bglLatitude(test::packLatitude(51.4775)), 51.4775, 1e-6);
  EXPECT_NEAR(gf_bglLongitude(test::packLongitude(-0.461389)), -0.461389, 1e-6);

  EXPECT_TRUE(gf_isValidBglPosition(51.5, -0.5));
  // One coordinate off zero is enough for a valid position. It is refused when both lie very close
  // to 0, or when either passes its limit of 90 or 180 degrees.
  EXPECT_TRUE(gf_isValidBglPosition(0.0002, 0.0));
  EXPECT_FALSE(gf_isValidBglPosition(0.00005, -0.00005));
  EXPECT_FALSE(gf_isValidBglPosition(-90.0001, 10.0));
  EXPECT_FALSE(gf_isValidBglPosition(10.0, 180.0001));

  // The word is signed: airports below sea level have negative elevations.
  struct Elevation {
    int32_t millimetres;
    int32_t feet;
  };
  // Millimetres over 304.8, rounded to the nearest foot, and 0 when the result leaves the accepted
  // range. 750050 gives 2460.8 and so 2461; 152 gives 0.499 and 153 gives 0.502, so they part at 0
  // and 1. 3048000 is exactly 10000 ft and accepted, while 3048305 rounds to 10001 and becomes 0.
  for (const Elevation& e : std::vector<Elevation>{{3048000, 10000},
                                                   {3048305, 0},
                                                   {750050, 2461},
                                                   {0, 0},
                                                   {152, 0},
                                                   {153, 1},
                                                   {-3353, -11},  // EHAM
                                                   {-6096, -20},
                                                   {-6249, 0},  // -20.5 ft rounds to -21
                                                   {-1, 0}}) {
    EXPECT_EQ(gf_bglElevationFeet(e.millimetres), e.feet) << e.millimetres;
  }

  // North comes out as a full turn, not as 0, so code that compares headings must expect 2 pi for
  // it.
  EXPECT_DOUBLE_EQ(gf_bglHeadingRad(0.0f), 2.0 * std::numbers::pi);
  EXPECT_DOUBLE_EQ(gf_bglHeadingRad(180.0f), std::numbers::pi);
}

TEST(BglName, LengthNulsAndCharsets) {
  struct Case {
    const char* what;
    Bytes sub;
    std::string name;
  };
  const std::string fortyNine = "Abcdefghij Klmnopqrst Uvwxyz Abcdefghij Klmnopqr";  // 49 characters
  // The size counts six bytes of header, so size 12 leaves six characters and size 51 leaves 45,
  // the most that is read. The NUL cases pass a length, as a string built from the bare literal
  // would stop at the first NUL. The limit can cut a UTF-8 character: 2 + 41 + 3 bytes make 46, so
  // the last one loses a byte and is dropped whole. A lone 0xE9 in that place is a Windows-1252
  // letter and must stay.
  const std::vector<Case> cases = {
      {"size 12: six characters", test::nameSub("Heathrow", 12), "Heathr"},
      {"size 15: nine characters", test::nameSub("Heathrow Airport", 15), "Heathrow "},
      {"size 51: 45 characters", test::nameSub(fortyNine.substr(0, 45)), fortyNine.substr(0, 45)},
      {"size 55: still 45", test::nameSub(fortyNine), fortyNine.substr(0, 45)},
      {"trailing NULs", test::nameSub(std::string("Gatwick\0\0\0", 10)), "Gatwick"},
      {"cut at the first NUL", test::nameSub(std::string("Gatwick\0xyz", 11)), "Gatwick"},
      {"UTF-8 kept", test::nameSub("Pista de aviaci\xC3\xB3n"), "Pista de aviaci\xC3\xB3n"},
      {"Windows-1252 converted", test::nameSub("Aeropuerto de M\xE1laga \x96 Costa"),
       "Aeropuerto de M\xC3\xA1laga \xE2\x80\x93 Costa"},
      {"UTF-8 cut inside its last character at 45", test::nameSub("\xC3\xB3" + std::string(41, 'x') + "\xE2\x80\x93"),
       "\xC3\xB3" + std::string(41, 'x')},
      {"Windows-1252 letter as the 45th byte", test::nameSub(std::string(44, 'x') + "\xE9"),
       std::string(44, 'x') + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = lf_decodeAirport({c.sub});
    EXPECT_EQ(d.airports[0].name, c.name);
  }
}

// The window holds five bytes, one fewer than the header. Taking six from that in unsigned
// arithmetic would wrap to a huge length, so the answer has to be an empty name.
TEST(BglName, ASizeBelowSixGivesNoName) {
  const Bytes sub = {0x19, 0x00, 0x05, 0x00, 0x00, 0x00};
  EXPECT_EQ(gf_decodeAirportName(BglReader(sub).window(0, 5, "NAME")), "");
}

// A repeat of the same name changes nothing, a different one empties the name instead of replacing
// it, and without a NAME subrecord it is empty too.
TEST(BglName, LaterNamesMustAgree) {
  EXPECT_EQ(lf_decodeAirport({test::nameSub("Heathrow"), test::nameSub("Heathrow")}).airports[0].name, "Heathrow");
  EXPECT_EQ(lf_decodeAirport({test::nameSub("Heathrow"), test::nameSub("Gatwick")}).airports[0].name, "");
  EXPECT_EQ(lf_decodeAirport({}).airports[0].name, "");
}

TEST(BglParkingNames, PrefixesAndNumbers) {
  struct Case {
    uint32_t code;
    uint32_t number;
    const char* name;
  };
  // Codes 1 to 10 have fixed prefixes, 0 and 11 have none, and from 12 to 37 the prefix is the
  // letter at code - 12: 14 gives C and 37 gives Z. The number is written even when it is 0, as in
  // g0.
  const std::vector<Case> cases = {{0, 4, "4"},   {1, 2, "r2"},   {2, 2, "p2"},    {3, 5, "np5"},
                                   {4, 1, "ep1"}, {5, 1, "sep1"}, {6, 1, "sp1"},   {7, 1, "swp1"},
                                   {8, 1, "wp1"}, {9, 1, "nwp1"}, {10, 12, "g12"}, {11, 7, "7"},
                                   {12, 1, "A1"}, {14, 3, "C3"},  {37, 40, "Z40"}, {10, 0, "g0"}};
  for (const Case& c : cases) EXPECT_EQ(gf_parkingName(c.code, c.number), c.name) << c.code << " " << c.number;
}

TEST(BglParkingNames, DuplicatesGetSuffixesUpToTen) {
  // Twelve stands want the name A5, each at its own latitude, so only the name repeats. The first
  // keeps A5, the next ten take the suffixes a to j, and the twelfth is dropped with the one
  // warning.
  std::vector<ParkingEntry> entries(12, test::entry().code(12).num(5));
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].lat = 51.47 + 0.001 * static_cast<double>(i);
  const Decoded d = lf_decodeAirport({test::parkingListSub(entries)});
  EXPECT_EQ(lf_names(d.airports[0]),
            (std::vector<std::string>{"A5", "A5a", "A5b", "A5c", "A5d", "A5e", "A5f", "A5g", "A5h", "A5i", "A5j"}));
  EXPECT_EQ(d.report, std::vector<std::string>{"===> Warning: more than 10 duplicate IDs A5 in test.bgl"});
}

TEST(BglParking, KindsAndSkipRules) {
  struct Case {
    const char* what;
    ParkingEntry entry;
    bool kept;
    bool cargo;
    bool ramp;
    std::string reportLine;
  };
  // The cases start from an entry named g1 that would be kept. A radius must lie above 1 m and
  // below 200 m, so both limits are skipped themselves, and so is NaN. A radius skip writes a line
  // and a dropped type does not, which is how kind 0 with radius 0.5 shows that the radius is
  // checked first.
  const std::vector<Case> cases = {
      {"type 9: gate", test::entry().kind(9), true, false, false, ""},
      {"type 5: cargo ramp", test::entry().kind(5), true, true, true, ""},
      {"type 1: ramp", test::entry().kind(1), true, false, true, ""},
      {"type 7: ramp", test::entry().kind(7), true, false, true, ""},
      {"type 11: gate", test::entry().kind(11), true, false, false, ""},
      {"type 0 dropped", test::entry().kind(0), false, false, false, ""},
      {"type 12 dropped", test::entry().kind(12), false, false, false, ""},
      {"radius 1 m", test::entry().radius(1.0f), false, false, false, "Skipped position with radius 1.0 m in test.bgl"},
      {"radius 1.05 m", test::entry().radius(1.05f), true, false, false, ""},
      {"radius 199.9 m", test::entry().radius(199.9f), true, false, false, ""},
      {"radius 200 m", test::entry().radius(200.0f), false, false, false,
       "Skipped position with radius 200.0 m in test.bgl"},
      {"radius NaN", test::entry().radius(std::numeric_limits<float>::quiet_NaN()), false, false, false,
       "Skipped position with radius NAN m in test.bgl"},
      {"radius checked before type", test::entry().kind(0).radius(0.5f), false, false, false,
       "Skipped position with radius 0.5 m in test.bgl"},
      {"position at 0,0", test::entry().at(0.0, 0.0), false, false, false,
       "LatLon 0.000000,0.000000 invalid (skipped)"},
      {"heading infinite", test::entry().heading(std::numeric_limits<float>::infinity()), false, false, false,
       "Skipped position g1 with heading inf in test.bgl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = lf_decodeAirport({test::parkingListSub({c.entry})});
    const BglAirport& a = d.airports[0];
    ASSERT_EQ(a.spots.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(a.spots[0].name, "g1");
      EXPECT_EQ(a.spots[0].cargo, c.cargo);
      EXPECT_EQ(a.spots[0].ramp, c.ramp);
      EXPECT_FALSE(a.spots[0].heli);
      EXPECT_NEAR(a.spots[0].radiusM, c.entry.radiusM, 1e-5);
      EXPECT_NEAR(a.spots[0].headingRad, c.entry.headingDeg * std::numbers::pi / 180.0, 1e-6);
      EXPECT_NEAR(a.spots[0].latitude, c.entry.lat, 1e-6);
      EXPECT_NEAR(a.spots[0].longitude, c.entry.lon, 1e-6);
    }
    // Compares the whole report, so an empty reportLine also demands that the entry was kept or
    // dropped in silence.
    EXPECT_EQ(d.report, c.reportLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reportLine});
  }
}

TEST(BglParking, AirlineCodesAndTheAbLayoutAreStepped) {
  // Entries of an 0x00AD list carry one more word; airline codes follow.
  const std::vector<ParkingEntry> entries = {
      test::entry().num(1).codes({"BAW", "AAL"}),
      test::entry().num(2).at(51.48, -0.45),
      test::entry().num(3).at(51.49, -0.45).codes({"DLH"}),
  };
  // The entries have two, none and one airline code, so their lengths differ. The later ones are
  // found only if the step counts the codes and, for 0x00AB, the extra word; a wrong step would
  // read fields from the middle of an entry.
  for (const bool ab : {false, true}) {
    SCOPED_TRACE(ab ? "0x00AB" : "0x003C");
    const Decoded d = lf_decodeAirport({test::nameSub("Heathrow"), test::parkingListSub(entries, ab)}, ab);
    EXPECT_EQ(lf_names(d.airports[0]), (std::vector<std::string>{"g1", "g2", "g3"}));
    EXPECT_NEAR(d.airports[0].spots[2].latitude, 51.49, 1e-6);
    EXPECT_EQ(d.airports[0].name, "Heathrow");
  }
  // The other kind's list is not this airport's parking list.
  EXPECT_TRUE(lf_decodeAirport({test::parkingListSub(entries, true)}, false).airports[0].spots.empty());
}

// The helipad and the second list follow the first parking list and are not read, so a helipad
// counts only if its subrecord stands before the list.
TEST(BglParking, TheWalkEndsAtTheParkingList) {
  const Decoded d =
      lf_decodeAirport({test::parkingListSub({test::entry().num(1)}), test::helipadSub(51.47, -0.45, 20, 90),
                        test::parkingListSub({test::entry().num(2)})});
  EXPECT_EQ(lf_names(d.airports[0]), std::vector<std::string>{"g1"});
}

TEST(BglHelipad, HeadingRadiusRepeatsAndInvalidPositions) {
  // The third helipad value is halved for the radius: 30 gives 15 and 24 gives 12. The second pad
  // is a repeat by its place alone, though its size and heading differ. Skipped pads use up no
  // number, so the fourth becomes helipad2.
  const Decoded d = lf_decodeAirport({
      test::nameSub("Heathrow"),
      test::helipadSub(51.47, -0.45, 30.0f, 0.0f),
      test::helipadSub(51.47, -0.45, 20.0f, 45.0f),  // same place
      test::helipadSub(0.0, 0.0, 20.0f, 45.0f),
      test::helipadSub(51.48, -0.46, 24.0f, 90.0f),
      test::parkingListSub({test::entry().num(1)}),
  });
  const BglAirport& a = d.airports[0];
  ASSERT_EQ(lf_names(a), (std::vector<std::string>{"helipad1", "helipad2", "g1"}));
  EXPECT_EQ(a.helipadCount(), 2u);
  EXPECT_TRUE(a.spots[0].heli);
  EXPECT_FALSE(a.spots[0].ramp);
  EXPECT_FALSE(a.spots[0].cargo);
  EXPECT_DOUBLE_EQ(a.spots[0].headingRad, 2.0 * std::numbers::pi);
  EXPECT_DOUBLE_EQ(a.spots[0].radiusM, 15.0);
  EXPECT_DOUBLE_EQ(a.spots[1].headingRad, std::numbers::pi / 2.0);
  EXPECT_DOUBLE_EQ(a.spots[1].radiusM, 12.0);
  EXPECT_EQ(d.report, (std::vector<std::string>{"double helipad Heathrow (skipped) 51.470000,-0.450000",
                                                "lat/lon helipad incorrect (skipped): 0.000000,0.000000"}));
}

// Both records hold the same helipad. The places seen and the helipad number start anew with each
// airport, or the second pad would be reported as double and lost.
TEST(BglHelipad, RepeatsAreCountedPerAirport) {
  const Bytes heli = test::helipadSub(51.47, -0.45, 30.0f, 10.0f);
  const Decoded d =
      lf_decode(test::bglFile({test::airportRecord("EGLL", 0, {heli}), test::airportRecord("EGKK", 0, {heli})}));
  ASSERT_EQ(d.airports.size(), 2u);
  EXPECT_EQ(lf_names(d.airports[0]), std::vector<std::string>{"helipad1"});
  EXPECT_EQ(lf_names(d.airports[1]), std::vector<std::string>{"helipad1"});
  EXPECT_TRUE(d.report.empty());
}

TEST(BglAirport, ElevationAndBothRecordKinds) {
  // Both record kinds must give the same values. As an unsigned word -3353 is 4294963943, so -11
  // ft comes out only if the decoder reads it as signed.
  for (const bool ab : {false, true}) {
    const Decoded d = lf_decodeAirport({test::nameSub("X")}, ab, 3048000);
    EXPECT_EQ(d.airports[0].altitudeFt, 10000);
    EXPECT_EQ(d.airports[0].name, "X");
    // The elevation word of an airport below sea level, as a file holds it.
    EXPECT_EQ(lf_decodeAirport({test::nameSub("X")}, ab, static_cast<uint32_t>(-3353)).airports[0].altitudeFt, -11);
  }
}

}  // namespace
}  // namespace qhv
