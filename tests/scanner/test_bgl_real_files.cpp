// The two real airport files decode to what their publisher's scenery holds:
// idents, names (one in UTF-8 with an accent), elevations, parking spots with
// their names and kinds, the helipad, and the walk ends cleanly in the data
// that follows the airport records.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "scanner/bgl_file_walk.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

std::filesystem::path lf_fixture(const std::string& name) {
  return test::sourceDir() / "tests" / "fixtures" / "scanner" / name;
}

// Stands in for the list of supported airports. It accepts the idents of both fixtures, so their
// decoding goes ahead; the test of unknown idents uses a hook that refuses everything instead.
bool lf_knowsLearAndLeav(std::string_view icao) { return icao == "LEAR" || icao == "LEAV"; }

// The pointer leads into airport.spots, so it holds only while that airport lives and its vector
// is unchanged. A name that is not there gives nullptr, which the tests use both ways: as proof
// that an entry was dropped, and as a guard before they read a spot's fields.
const BglSpot* lf_spot(const BglAirport& airport, const std::string& name) {
  const auto it =
      std::find_if(airport.spots.begin(), airport.spots.end(), [&](const BglSpot& spot) { return spot.name == name; });
  return it == airport.spots.end() ? nullptr : &*it;
}

TEST(BglRealFiles, PassThePreCheck) {
  EXPECT_TRUE(gf_hasAirportSection(lf_fixture("LEAR_ADEX_ARV187.bgl")));
  EXPECT_TRUE(gf_hasAirportSection(lf_fixture("LEAR_ADEX_ARV187_GA.bgl")));
  // A file of another format and a path that does not exist both have to answer false. An
  // exception from the pre-check would fail the test as well.
  EXPECT_FALSE(gf_hasAirportSection(lf_fixture("README.md")));
  EXPECT_FALSE(gf_hasAirportSection(lf_fixture("no-such-file.bgl")));
}

TEST(BglRealFiles, LearDecodesItsAirportParkingAndHelipad) {
  std::vector<std::string> report;
  const BglFile file = gf_readBglFile(lf_fixture("LEAR_ADEX_ARV187.bgl"));
  const std::vector<BglAirport> airports = gf_decodeBglAirports(file, lf_knowsLearAndLeav, &report);
  ASSERT_EQ(airports.size(), 1u);
  const BglAirport& lear = airports[0];
  EXPECT_EQ(lear.ident, "LEAR");
  EXPECT_EQ(lear.name, "Aerodromo de Argavirtual");
  // 750050 mm / 304.8 is 2460.79 ft, so the decoder has to round to the nearest foot; cutting off
  // the fraction would give 2460.
  EXPECT_EQ(lear.altitudeFt, 2461);  // 750050 mm
  // 22 parking entries; the types 12 and 13 (r13, r25) are not stands.
  EXPECT_EQ(lear.parkingEntries, 22u);
  EXPECT_EQ(lear.helipadCount(), 1u);
  // parkingEntries counts the entries as stored, spots only what was kept: 22 entries less the 2
  // dropped ones, plus the helipad, make 21.
  EXPECT_EQ(lear.spots.size(), 20u + 1u);
  EXPECT_EQ(lf_spot(lear, "r13"), nullptr);
  EXPECT_EQ(lf_spot(lear, "r25"), nullptr);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // report. An empty report also means that dropping r13 and r25 adds no line.
  EXPECT_TRUE(report.empty()) << report.front();

  // The helipad comes first (its subrecord precedes the parking list).
  EXPECT_EQ(lear.spots.front().name, "helipad1");
  EXPECT_TRUE(lear.spots.front().heli);

  const BglSpot* g1 = lf_spot(lear, "g1");
  ASSERT_NE(g1, nullptr);
  EXPECT_FALSE(g1->ramp);  // type 10: a gate
  EXPECT_FALSE(g1->cargo);
  EXPECT_NEAR(g1->radiusM, 40.1, 0.01);
  // The heading is held in radians: 177.4 degrees are about 3.096. The tolerance of 0.001 is about
  // 0.06 degrees.
  EXPECT_NEAR(g1->headingRad, 177.4 * std::numbers::pi / 180.0, 0.001);
  EXPECT_NEAR(g1->latitude, 40.254745, 1e-6);
  EXPECT_NEAR(g1->longitude, -3.418265, 1e-6);

  const BglSpot* r9 = lf_spot(lear, "r9");  // type 5: a cargo ramp
  ASSERT_NE(r9, nullptr);
  EXPECT_TRUE(r9->cargo);
  EXPECT_TRUE(r9->ramp);

  const BglSpot* r16 = lf_spot(lear, "r16");  // heading 0 is stored as 2 pi
  ASSERT_NE(r16, nullptr);
  EXPECT_DOUBLE_EQ(r16->headingRad, 2.0 * std::numbers::pi);
  EXPECT_NEAR(r16->radiusM, 10.0, 1e-9);
}

TEST(BglRealFiles, LeavDecodesItsAccentedNameAndSevenSpots) {
  const BglFile file = gf_readBglFile(lf_fixture("LEAR_ADEX_ARV187_GA.bgl"));
  const std::vector<BglAirport> airports = gf_decodeBglAirports(file, lf_knowsLearAndLeav);
  ASSERT_EQ(airports.size(), 1u);
  const BglAirport& leav = airports[0];
  EXPECT_EQ(leav.ident, "LEAV");
  EXPECT_EQ(leav.name, "Pista de aviaci\xC3\xB3n general de Argavirtual");
  EXPECT_EQ(leav.altitudeFt, 2461);  // 750051 mm

  struct Expected {
    const char* name;
    double radiusM;
    bool ramp;
  };
  // 8 entries; r28 has type 13 and is dropped.
  EXPECT_EQ(leav.parkingEntries, 8u);
  // The loop below compares by index, so the order of the spots is tested too. LEAV has no helipad
  // in front: 8 entries less r28 leave r21 to r27 at 0 to 6.
  const std::vector<Expected> expected = {{"r21", 7.3, true},  {"r22", 14.0, true}, {"r23", 7.3, true},
                                          {"r24", 14.0, true}, {"r25", 7.3, true},  {"r26", 14.0, true},
                                          {"r27", 7.3, true}};
  ASSERT_EQ(leav.spots.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(leav.spots[i].name, expected[i].name);
    EXPECT_NEAR(leav.spots[i].radiusM, expected[i].radiusM, 0.01);
    EXPECT_EQ(leav.spots[i].ramp, expected[i].ramp);
    EXPECT_FALSE(leav.spots[i].cargo);
    EXPECT_FALSE(leav.spots[i].heli);
    // Only a rough box around the field, unlike the exact position of g1: about 110 m to the north
    // or south and 170 m to the east or west.
    EXPECT_NEAR(leav.spots[i].latitude, 40.2585, 0.001);
    EXPECT_NEAR(leav.spots[i].longitude, -3.413, 0.002);
  }
}

TEST(BglRealFiles, UnknownIdentsAreReportedAndNotDecoded) {
  for (const char* name : {"LEAR_ADEX_ARV187.bgl", "LEAR_ADEX_ARV187_GA.bgl"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> report;
    BglAirportHooks hooks;
    hooks.isKnownAirport = [](std::string_view) { return false; };
    hooks.addReportLine = [&](std::string line) { report.push_back(std::move(line)); };
    int decoded = 0;
    hooks.airportDecoded = [&](BglAirport&&) { ++decoded; };
    gf_processBglFile(lf_fixture(name), hooks);
    EXPECT_EQ(decoded, 0);
    ASSERT_EQ(report.size(), 1u);
    // The file name tells which ident to expect, as only the LEAV fixture has "_GA" in its name.
    // The line is compared whole, so its trailing blank counts.
    EXPECT_EQ(report[0], std::string(name).find("_GA") != std::string::npos
                             ? "LEAV is not an airport supported by RealTraffic "
                             : "LEAR is not an airport supported by RealTraffic ");
  }
}

TEST(BglRealFiles, TheScanHearsOfAnAirportBeforeItsDecodingLines) {
  // A copy of LEAV whose first parking entry claims a radius of 500 m: the
  // skip line must follow the airport's start.
  BglFile file = gf_readBglFile(lf_fixture("LEAR_ADEX_ARV187_GA.bgl"));
  // An offset from the start of the file's bytes, 0x280 in all. It fits this fixture only and has
  // to be found again if the file is replaced.
  const std::size_t firstEntryRadius = 0x274 + 8 + 4;
  const float radius = 500.0f;
  // Copied bytewise because the target is a place in a byte buffer, not a float object. The host's
  // byte order goes in as it is, so the test relies on a little-endian machine, as the reader
  // takes its values in that order.
  std::memcpy(file.bytes.data() + firstEntryRadius, &radius, 4);
  std::vector<std::string> events;
  BglAirportHooks hooks;
  hooks.isKnownAirport = lf_knowsLearAndLeav;
  hooks.addReportLine = [&](std::string line) { events.push_back(line); };
  hooks.airportStarts = [&](const std::string& icao) { events.push_back("starts " + icao); };
  hooks.airportDecoded = [&](BglAirport&& airport) {
    events.push_back(fmt::format("decoded {}", airport.spots.size()));
  };
  // The walk takes the file already in memory, so it sees the altered radius; gf_processBglFile
  // would read the fixture from disk again.
  gf_walkBglAirports(file, hooks);
  // All three hooks write to one list, which is what makes their order testable. LEAV normally
  // gives 7 spots; without the entry of 500 m, 6 are left.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "starts LEAV", "Skipped position with radius 500.0 m in " + file.path.string(), "decoded 6"}));
}

}  // namespace
}  // namespace qhv
