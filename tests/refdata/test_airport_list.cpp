// The airport list: reading airport elements, the code queries, and the
// closest-airport search with its 5 nm and neighbour rules, its agreement
// with a plain walk of the whole list, and its speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "refdata/airport_list.h"
#include "refdata_test_support.h"

namespace qhv {
namespace {

using test::LogCapture;
using test::refdataFixture;

// One degree of latitude counts as 60 nm, so 3.0 nm north becomes latitude 0.05. The factor holds
// along a meridian; a degree of longitude shrinks away from the equator.
constexpr double NM_PER_DEG = 60.0;

// An airport list from (code, latitude, longitude) entries.
AirportList lf_listOf(const std::vector<std::tuple<std::string, double, double>>& entries) {
  // Entries go through the list's own reader instead of being set directly, so the sorting by code
  // that the searches depend on is the real one.
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("airports");
  for (const auto& [code, lat, lon] : entries) {
    pugi::xml_node airport = root.append_child("airport");
    airport.append_attribute("code") = code.c_str();
    // The attribute must be present even though it is empty: an element without it is warned about
    // and left out of the list, as NOIA shows below.
    airport.append_attribute("iata") = "";
    // pugixml writes a double with 17 significant digits, enough to read the identical value back.
    // The test at exactly 5.0 nm relies on this, and a NAN also survives as text.
    airport.append_attribute("lat") = lat;
    airport.append_attribute("lon") = lon;
    airport.append_attribute("alt") = 0;
    // Written as 0 to avoid the missing-stands warning, which would clutter the captured log.
    airport.append_attribute("stands") = 0;
  }
  AirportList list;
  list.readDocument(doc, "test");
  return list;
}

// Airports due north of (0, 0) at the given distances in nautical miles.
AirportList lf_northOfOrigin(const std::vector<std::pair<std::string, double>>& distances) {
  // The list sorts by code, so the order given here does not decide the order in which the
  // airports are compared; the codes do.
  std::vector<std::tuple<std::string, double, double>> entries;
  for (const auto& [code, nm] : distances) entries.emplace_back(code, nm / NM_PER_DEG, 0.0);
  return lf_listOf(entries);
}

// A stand query with fixed nearest-stand distances per airport; it records
// the airports asked for.
struct FakeStands {
  // An airport without an entry answers 100 nm. Two such airports tie, and a tie keeps the closest
  // airport.
  std::map<std::string, double> distanceNm;
  std::vector<std::string> asked;

  NearestStandQuery query() {
    // The lambda holds a pointer to this object, so the object must stay alive and in place for as
    // long as the returned query is used.
    return [this](const std::string& code, const LatLon&, std::string& standName) {
      // Recorded before the lookup, so airports without an entry show up too, in the order of the
      // calls.
      asked.push_back(code);
      standName = "Gate " + code;
      const auto it = distanceNm.find(code);
      return it == distanceNm.end() ? 100.0 : it->second;
    };
  }
};

const LatLon origin{0.0, 0.0};

TEST(AirportListRead, ElementsWithTheirWarnings) {
  LogCapture log;
  const AirportList list = gf_loadAirportsXmlFile(refdataFixture("airports-small.xml"));
  std::vector<std::string> codes;
  for (const Airport& airport : list.airports()) codes.push_back(airport.code);
  // Sorted by code; the two EDDF entries keep their document order.
  EXPECT_EQ(codes, (std::vector<std::string>{"", "EDDF", "EDDF", "EMPT", "KLAX", "NOST", "TEXT"}));

  const Airport* klax = list.find("KLAX");
  ASSERT_NE(klax, nullptr);
  EXPECT_EQ(klax->iata, "LAX");
  EXPECT_DOUBLE_EQ(klax->lat, 33.942501);
  EXPECT_DOUBLE_EQ(klax->lon, -118.407997);
  EXPECT_DOUBLE_EQ(klax->alt, 125.0);
  EXPECT_EQ(klax->stands, 3);
  // Two entries carry this code; the one that find returns has to be the one with FRA.
  EXPECT_EQ(list.find("EDDF")->iata, "FRA");
  // Missing stands cost a warning but not the airport, which stays in the list with 0.
  EXPECT_EQ(list.find("NOST")->stands, 0);
  EXPECT_EQ(list.find("TEXT")->lat, 0.0);  // no number reads as 0
  EXPECT_EQ(list.find("TEXT")->stands, 0);

  EXPECT_TRUE(log.hasWarning("Missing stands for airport 'NOST'"));
  // NOIA, NOLA, NOLO and NOAL are absent from the code list checked above: a missing iata, lat,
  // lon or alt drops the element, unlike missing stands.
  EXPECT_TRUE(log.hasWarning("Missing IATA for airport 'NOIA'"));
  EXPECT_TRUE(log.hasWarning("Missing latLons for airport 'NOLA'"));
  EXPECT_TRUE(log.hasWarning("Missing latLons for airport 'NOLO'"));
  EXPECT_TRUE(log.hasWarning("Missing alt for airport 'NOAL'"));
  EXPECT_EQ(list.find("NOIA"), nullptr);
}

TEST(AirportListRead, DisplayCodes) {
  const AirportList list = gf_loadAirportsXmlFile(refdataFixture("airports-small.xml"));
  EXPECT_EQ(list.find("KLAX")->displayCodes(), "KLAX (LAX)");
  EXPECT_EQ(list.find("EMPT")->displayCodes(), "EMPT");
  // The empty code sorts before the others, so this entry is the front one; with nothing to show
  // it displays as a question mark.
  EXPECT_EQ(list.airports().front().displayCodes(), "?");
}

TEST(AirportListRead, CodeQueriesAreExact) {
  const AirportList list = gf_loadAirportsXmlFile(refdataFixture("airports-small.xml"));
  EXPECT_TRUE(list.isKnown("KLAX"));
  EXPECT_FALSE(list.isKnown("klax"));
  // A prefix and an extension of a listed code sort right around it, so a sorted lookup that
  // skipped the final equality check would be caught here.
  EXPECT_FALSE(list.isKnown("KLA"));
  EXPECT_FALSE(list.isKnown("KLAXX"));
  EXPECT_FALSE(list.isKnown("ZZZZ"));
  EXPECT_EQ(AirportList().find("KLAX"), nullptr);
}

TEST(AirportListRead, LoadErrors) {
  test::TempDir dir;
  // The airport element is never closed, so parsing itself fails. The second file is well-formed
  // and fails on its root name instead.
  test::writeFile(dir / "broken.xml", "<airports><airport code=\"A\"></airports>");
  test::writeFile(dir / "noroot.xml", "<airfields/>");
  try {
    gf_loadAirportsXmlFile(dir / "broken.xml");
    // Reached when the load returns without throwing; without this line a missing exception would
    // pass unnoticed.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this prefix. The parser's own wording after it stays open.
    EXPECT_EQ(std::string(e.what()).rfind((dir / "broken.xml").string() + " not loaded: ", 0), 0u) << e.what();
  }
  try {
    gf_loadAirportsXmlFile(dir / "noroot.xml");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Missing <airports> root in: " + (dir / "noroot.xml").string());
  }
}

TEST(ClosestAirport, OnlyAirportsWithinFiveNauticalMiles) {
  EXPECT_EQ(lf_northOfOrigin({{"AAAA", 5.01}, {"BBBB", 40.0}}).findClosest(origin), nullptr);
  EXPECT_EQ(AirportList().findClosest(origin), nullptr);

  // A latitude whose distance from the origin is exactly 5.0 nm counts.
  double lat = 5.0 / NM_PER_DEG;
  // Rounding can make 5.0 / 60 degrees come out slightly off 5.0 nm. The loop moves the latitude
  // by one representable double at a time, towards 0 when too far and towards 1 when too near, and
  // gives up after 64 steps.
  for (int step = 0; step < 64 && gf_distanceNm(origin, {lat, 0.0}) != 5.0; ++step) {
    lat = std::nextafter(lat, gf_distanceNm(origin, {lat, 0.0}) > 5.0 ? 0.0 : 1.0);
  }
  // Stops the test if the loop found no such latitude, because the checks below would then say
  // nothing about the limit itself.
  ASSERT_EQ(gf_distanceNm(origin, {lat, 0.0}), 5.0);
  const AirportList atFive = lf_listOf({{"FIVE", lat, 0.0}});
  ASSERT_NE(atFive.findClosest(origin), nullptr);
  EXPECT_EQ(atFive.findClosest(origin)->code, "FIVE");
  // Moving the position 0.001 nm south puts the same airport at about 5.001 nm, just past the
  // limit.
  EXPECT_EQ(atFive.findClosest({-0.001 / NM_PER_DEG, 0.0}), nullptr);
}

TEST(ClosestAirport, NeighbourRules) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, double>> airports;  // code, nm north of the position
    std::map<std::string, double> standNm;                 // nearest stand per airport
    std::string expected;
    std::vector<std::string> asked;  // the stand queries made: best, then neighbour
  };
  // Airports are compared in code order, and a new best turns the previous best into the
  // neighbour. In the case with four airports the best goes from AAAA (4.0) to BBBB (2.0) to DDDD
  // (1.0), so BBBB is the neighbour; AAAA is not asked about although its stand is at 0.01 nm.
  const std::vector<Case> cases = {
      {"nearer airport sorted first has no neighbour", {{"AAAA", 1.0}, {"BBBB", 3.0}}, {}, "AAAA", {}},
      {"earlier best becomes the neighbour", {{"AAAA", 3.0}, {"BBBB", 1.0}}, {}, "BBBB", {"BBBB", "AAAA"}},
      {"neighbour's stand strictly closer", {{"AAAA", 3.0}, {"BBBB", 1.0}}, {{"AAAA", 0.1}, {"BBBB", 0.2}}, "AAAA",
       {"BBBB", "AAAA"}},
      {"stands at the same distance keep the best", {{"AAAA", 3.0}, {"BBBB", 1.0}}, {{"AAAA", 0.2}, {"BBBB", 0.2}},
       "BBBB", {"BBBB", "AAAA"}},
      {"same distance: first in code order, no neighbour", {{"BBBB", 2.0}, {"AAAA", 2.0}}, {}, "AAAA", {}},
      {"only the best just before counts", {{"AAAA", 4.0}, {"BBBB", 2.0}, {"CCCC", 9.0}, {"DDDD", 1.0}},
       {{"AAAA", 0.01}}, "DDDD", {"DDDD", "BBBB"}},
      {"an airport out of range is never the neighbour", {{"AAAA", 6.0}, {"BBBB", 1.0}}, {{"AAAA", 0.0}}, "BBBB", {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const AirportList list = lf_northOfOrigin(c.airports);
    // Created anew for each case, so the recorded queries start out empty and belong to this
    // search alone.
    FakeStands stands{c.standNm, {}};
    const Airport* found = list.findClosest(origin, stands.query());
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->code, c.expected) << c.name;
    // Compares the order as well as the content. An empty list means that the stands were not
    // queried at all, which is expected when there is no neighbour to weigh against the best.
    EXPECT_EQ(stands.asked, c.asked) << c.name;
    // Where a case expects queries there are exactly two, so both indexes exist: the closest
    // airport first, then its neighbour.
    if (!c.asked.empty()) {
      EXPECT_TRUE(log.has(fmt::format("Airport {} is closest, neighbour is {}", c.asked[0], c.asked[1]))) << c.name;
    }
  }
}

TEST(ClosestAirport, NeighbourWithCloserStandIsLogged) {
  LogCapture log;
  const AirportList list = lf_northOfOrigin({{"AAAA", 3.0}, {"BBBB", 1.0}});
  // 0.05 nm times 1852 is 92.6 m, logged as 93 meters. BBBB has no entry and answers 100 nm, so
  // the neighbour's stand wins.
  FakeStands stands{{{"AAAA", 0.05}}, {}};
  EXPECT_EQ(list.findClosest(origin, stands.query())->code, "AAAA");
  EXPECT_TRUE(log.has("Airport BBBB is closest, but stand Gate AAAA at neighbouring airport AAAA is closer at 93 "
                      "meters ..."));
  // Without stand data both distances are 100 nm: the best stays.
  EXPECT_EQ(list.findClosest(origin)->code, "BBBB");
}

// The rule walked over the whole list, as the reference for the index.
std::pair<const Airport*, const Airport*> lf_fullWalk(const AirportList& list, const LatLon& position) {
  // Any start value above 5 would do, since an airport must first be within 5 nm to be compared
  // with it.
  double bestNm = 100.0;
  const Airport* best = nullptr;
  const Airport* neighbour = nullptr;
  for (const Airport& airport : list.airports()) {
    const double d = gf_distanceNm(position, airport.position());
    // A NAN distance fails the first comparison, so such airports are skipped. The strict second
    // comparison keeps the first of two equally distant airports and leaves the neighbour alone.
    if (d <= 5.0 && d < bestNm) {
      // The old best has to be saved before it is overwritten. For the first airport in range it
      // is still null, which means no neighbour.
      neighbour = best;
      best = &airport;
      bestNm = d;
    }
  }
  // Both pointers point into the list passed in, so it must outlive them.
  return {best, neighbour};
}

TEST(ClosestAirport, AgreesWithAWalkOfTheWholeList) {
  // The fixed seed repeats the same airports and positions from run to run, so a failure can be
  // reproduced with the same standard library.
  std::mt19937 random(12345);
  // A box of 1.2 degrees, about 72 nm, on each side. With 4000 airports in it, a 5 nm circle holds
  // about 60, enough for the best to change several times in one walk.
  std::uniform_real_distribution<double> near(-0.6, 0.6);
  std::vector<std::tuple<std::string, double, double>> entries;
  // 7919 shares no factor with 4000, so the remainders give each code from 00000 to 03999 once but
  // out of order: 00000, 03919, 03838 and so on. The reader therefore has real sorting to do.
  for (int i = 0; i < 4000; ++i) entries.emplace_back(fmt::format("{:05d}", (i * 7919) % 4000), near(random), near(random));
  // Positions at the poles, across the date line, and outside the usual ranges.
  const std::vector<std::tuple<std::string, double, double>> special = {
      {"P001", 89.99, 0.0},   {"P002", 89.99, 180.0}, {"P003", -89.995, 45.0}, {"P004", 0.0, 179.99},
      {"P005", 0.0, -179.99}, {"P006", 90.0, 0.0},    {"P007", 91.0, 0.0},     {"P008", 0.01, 359.99},
      {"P009", NAN, 0.0},     {"P010", 0.02, NAN},
  };
  entries.insert(entries.end(), special.begin(), special.end());
  const AirportList list = lf_listOf(entries);

  std::vector<LatLon> positions = {{89.995, 90.0}, {90.0, 0.0},  {-89.999, -45.0}, {0.0, -179.995},
                                   {0.0, 179.999}, {89.5, 0.0},  {0.0, -0.01},     {NAN, 0.0}};
  // The factor widens the positions to 0.72 degrees, up to 7.2 nm outside the box, so that
  // searches near and beyond its edge are covered as well.
  for (int i = 0; i < 1500; ++i) positions.push_back({near(random) * 1.2, near(random) * 1.2});

  for (const LatLon& position : positions) {
    const auto [best, neighbour] = lf_fullWalk(list, position);
    // With no distances set, both stands answer 100 nm and the best is kept, so the result can be
    // compared directly with the best of the walk.
    FakeStands stands;
    const NearestStandQuery query = stands.query();
    const Airport* found = list.findClosest(position, query);
    // Compares addresses, not codes: both searches have to arrive at the same element of the list.
    ASSERT_EQ(found, best) << position.lat << " " << position.lon;
    if (neighbour != nullptr) {
      // The search does not return the neighbour it chose; the queries it made are what reveal it.
      ASSERT_EQ(stands.asked, (std::vector<std::string>{best->code, neighbour->code}));
    } else {
      ASSERT_TRUE(stands.asked.empty());
    }
  }
}

TEST(ClosestAirport, StaysWellUnderAMillisecondOverFortyThousandAirports) {
  std::mt19937 random(777);
  std::uniform_real_distribution<double> lat(-60.0, 70.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  std::vector<std::tuple<std::string, double, double>> entries;
  for (int i = 0; i < 40000; ++i) entries.emplace_back(fmt::format("A{:05d}", i), lat(random), lon(random));
  const AirportList list = lf_listOf(entries);

  constexpr int QUERIES = 2000;
  const auto start = std::chrono::steady_clock::now();
  int found = 0;
  for (int i = 0; i < QUERIES; ++i) {
    // The largest index is 1999 * 17 = 33983, below 40000, so the 2000 queries start from 2000
    // different airports spread over the list.
    const auto& [code, aLat, aLon] = entries[static_cast<std::size_t>(i) * 17 % entries.size()];
    // 0.01 degrees is 0.6 nm, so the airport the position was derived from is in range and each
    // query must find something. Counting the hits also keeps the searches from being optimised
    // away.
    if (list.findClosest({aLat + 0.01, aLon}) != nullptr) ++found;
  }
  // The limit applies to the average over the 2000 queries, so one slow query alone need not fail
  // the test.
  const auto perQuery = (std::chrono::steady_clock::now() - start) / QUERIES;
  EXPECT_EQ(found, QUERIES);
  EXPECT_LT(perQuery, std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace qhv
