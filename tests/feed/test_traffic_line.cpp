// The traffic line rules: which lines become traffic reports, which are
// dropped silently and which cost a log line, and the values a report gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "feed/traffic_reader.h"
#include "feed_test_support.h"

namespace qhv {
namespace {

using test::TrafficLine;

// The default line puts its aircraft at 36.1, -115.1, roughly 3 nm from this point and so well
// inside the 40 nm range the fixture starts with.
constexpr LatLon LAS{36.08, -115.15};
constexpr double PI = 3.141592653589793;

class TrafficLineTest : public ::testing::Test {
 protected:
  // Each message a minute after the one before: every refused line is
  // logged on its own.
  TrafficLineTest() : reader(queue, [this] { return clock += std::chrono::seconds(61); }) {
    // Range and the airborne-only switch are handed over as functions reading the fixture's
    // atomics, so a test can change either value between lines without calling configure again.
    FeedSettings settings;
    settings.range_NM = [this] { return range_NM.load(); };
    settings.airborneOnly = [this] { return airborneOnly.load(); };
    reader.configure(settings);
    reader.setReferencePosition(LAS);
    // Without intake no line would leave a report in the queue, and every case would look like a
    // drop.
    queue.setIntakeEnabled(true);
  }

  // The report that line gives; nullopt when it was dropped.
  std::optional<TrafficReport> feed(const std::string& line) {
    // The line is handled on the test's own thread, so its report, if there is one, is already
    // queued when the take below runs.
    reader.deliver(line);
    std::optional<TrafficReport> report;
    // One line may give at most one report. Taking a single one and then expecting an empty queue
    // catches a second, which would otherwise be mistaken for the next line's result.
    queue.take(1, [&](TrafficReport&& taken) { report = std::move(taken); });
    EXPECT_EQ(queue.size(), 0u);
    return report;
  }

  // Declared first and so destroyed last: the capture is still in place while the reader and the
  // queue go away.
  test::LogCapture log;
  test::TestHooks hooks;
  std::atomic<double> range_NM{40};
  std::atomic<bool> airborneOnly{false};
  TrafficQueue queue;
  // Must stay above reader, whose time function advances it. It starts at zero and the first
  // reading gives 61 s.
  std::chrono::steady_clock::time_point clock{};
  // Built last because it holds on to the queue and calls back into the fixture; being destroyed
  // first, it never outlives either.
  TrafficReader reader;
};

// One line with its expected fate. An accepted line leaves logged at nullptr too, since it must
// not write to the log.
struct LineCase {
  const char* name;
  TrafficLine line;
  bool accepted;
  // The text after "exception in processLineSub: "; nullptr for a silent drop.
  const char* logged = nullptr;
  // Only the case just off 0/0 changes this: seen from LAS that position would be dropped for its
  // distance, which would hide whether the 0/0 rule let it through.
  LatLon reference = LAS;
};

TEST_F(TrafficLineTest, AcceptsDropsAndLogsLinesByTheRules) {
  // Each case alters a valid line of 29 fields, mostly in one field, and many come in pairs around
  // a limit: hexid 10000 is dropped and 10001 kept, a registration of 12 characters passes and 13
  // does not. Numbers may carry a tail, so "36.1deg" reads as 36.1 and "12ab" as hexid 12, which
  // falls under the 10000 rule and goes silently. In messages each control or non-UTF-8 byte
  // becomes one "?", so a newline in a field can't start a log line of its own.
  const std::vector<LineCase> cases = {
      {"valid line", TrafficLine(), true},
      {"vehicle mark", TrafficLine().set(9, "UAL VEH"), false},
      {"28 fields", TrafficLine().resize(28), false},
      {"30 fields", TrafficLine().resize(30), true},
      {"near 0/0", TrafficLine().set(2, "0.00005").set(3, "0.00005"), false, "invalid lalo: 0.000050,0.000050"},
      {"just off 0/0", TrafficLine().set(2, "0.0002").set(3, "0"), true, nullptr, LatLon{0, 0}},
      {"latitude above 90", TrafficLine().set(2, "91"), false, "invalid lalo: 91.000000,-115.100000"},
      {"longitude below -180", TrafficLine().set(3, "-180.5"), false, "invalid lalo: 36.100000,-180.500000"},
      {"latitude NaN", TrafficLine().set(2, "nan"), false, "lat:nan"},
      {"longitude infinite", TrafficLine().set(3, "-inf"), false, "lon:-inf"},
      {"latitude huge", TrafficLine().set(2, "1e999"), false, "lat:1e999"},
      {"latitude empty", TrafficLine().set(2, ""), false, "lat:"},
      {"latitude with a tail", TrafficLine().set(2, "36.1deg"), true},
      {"out of range", TrafficLine().set(2, "37.5"), false},
      {"hexid 10000", TrafficLine().set(1, "10000"), false},
      {"hexid 10001", TrafficLine().set(1, "10001"), true},
      {"hexid beyond 32 bits", TrafficLine().set(1, "4294967296"), false, "hexid incorrect4294967296"},
      {"hexid with letters read as 12", TrafficLine().set(1, "12ab"), false},
      {"hexid negative", TrafficLine().set(1, "-11223344"), false, "hexid incorrect-11223344"},
      {"registration of 12", TrafficLine().set(11, "ABCDEFGHIJKL"), true},
      {"registration of 13", TrafficLine().set(11, "ABCDEFGHIJKLM"), false},
      {"category B1", TrafficLine().set(28, "B1"), false},
      {"category null", TrafficLine().set(28, "null"), true},
      {"category empty", TrafficLine().set(28, ""), true},
      {"glider A1", TrafficLine().set(10, "GLID").set(28, "A1"), false},
      {"glider without category", TrafficLine().set(10, "GLID").set(28, ""), true},
      {"type of five A3", TrafficLine().set(10, "B7378"), false},
      {"type null", TrafficLine().set(10, "null"), false},
      {"type ZZZZ", TrafficLine().set(10, "ZZZZ"), false},
      {"type 0", TrafficLine().set(10, "0"), false},
      {"type not ASCII", TrafficLine().set(10, "B7\xc3\xa9"), false},
      {"callsign with @, no registration", TrafficLine().set(9, "AB@C").set(11, ""), false},
      {"callsign with @, registration", TrafficLine().set(9, "AB@C"), true},
      {"callsign ERARMTR0", TrafficLine().set(9, "ERARMTR0"), false},
      {"callsign AIRPORT1", TrafficLine().set(9, "AIRPORT1"), false},
      {"callsign and registration null", TrafficLine().set(9, "null").set(11, "null"), false},
      {"timestamp empty", TrafficLine().set(14, ""), false, "timestamp:"},
      {"timestamp text", TrafficLine().set(14, "soon"), false, "timestamp:soon"},
      {"ground speed negative", TrafficLine().set(8, "-5"), false, "gs:-5"},
      {"ground speed NaN", TrafficLine().set(8, "NaN"), false, "gs:NaN"},
      {"vertical speed text", TrafficLine().set(5, "up"), false, "vs:up"},
      {"altitude text", TrafficLine().set(4, "high"), false, "altitude high incorrect, from: "
       "RTTFC,11223344,36.1000,-115.1000,high,512,1,90,250,UAL310,B738,N76517,ORD,LAS,1700000000.5,,,,,,-1,,,-1,,,,,A3"},
      {"track text", TrafficLine().set(7, "north"), false, "track incorrect north"},
      {"true airspeed text", TrafficLine().set(20, "fast"), false, "TAS incorrectfast"},
      {"roll text", TrafficLine().set(23, "left"), false, "roll:left"},
      {"true heading above 360", TrafficLine().set(17, "adsb_icao").set(25, "361"), false, "trueheading: 361.00"},
      {"true heading text", TrafficLine().set(17, "adsb_icao").set(25, "x"), false, "trueheading:x"},
      {"true heading text without ADS-B", TrafficLine().set(25, "x"), true},
      {"control byte in a field message", TrafficLine().set(8, "\n==> forged"), false, "gs:?==> forged"},
      {"byte that is not UTF-8 in a message", TrafficLine().set(5, "\xff\xfe"), false, "vs:??"},
      // Numbers that no aircraft reports refuse the line.
      {"altitude 100000 ft", TrafficLine().set(4, "100000"), true},
      {"altitude above 100000 ft", TrafficLine().set(4, "100001"), false, "altitude out of range: 100001"},
      {"altitude 1e308", TrafficLine().set(4, "1e308"), false, "altitude out of range: 1e308"},
      {"altitude -2000 ft", TrafficLine().set(4, "-2000").set(8, "30"), false},  // on the ground, far from any airport
      {"altitude below -2000 ft", TrafficLine().set(4, "-1e308"), false, "altitude out of range: -1e308"},
      {"ground speed 2000 kt", TrafficLine().set(8, "2000"), true},
      {"ground speed above 2000 kt", TrafficLine().set(8, "2000.5"), false, "gs out of range: 2000.5"},
      {"ground speed 1e308", TrafficLine().set(8, "1e308"), false, "gs out of range: 1e308"},
      {"vertical speed 30000", TrafficLine().set(5, "-30000"), true},
      {"vertical speed beyond 30000", TrafficLine().set(5, "30001"), false, "vs out of range: 30001"},
      {"vertical speed -1e308", TrafficLine().set(5, "-1e308"), false, "vs out of range: -1e308"},
      {"roll 180", TrafficLine().set(23, "180"), true},
      {"roll 1e308", TrafficLine().set(23, "1e308"), false, "roll out of range: 1e308"},
      {"roll -1e308", TrafficLine().set(23, "-1e308"), false, "roll out of range: -1e308"},
      {"true airspeed 1e308", TrafficLine().set(20, "1e308"), false, "TAS out of range: 1e308"},
      {"true airspeed -5", TrafficLine().set(20, "-5"), false, "TAS out of range: -5"},
      {"timestamp 0", TrafficLine().set(14, "0"), false, "timestamp out of range: 0"},
      {"timestamp -1", TrafficLine().set(14, "-1"), false, "timestamp out of range: -1"},
      {"timestamp 1e300", TrafficLine().set(14, "1e300"), false, "timestamp out of range: 1e300"},
      {"timestamp -1e300", TrafficLine().set(14, "-1e300"), false, "timestamp out of range: -1e300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case, or the 0/0 reference of one case would carry over and put the following
    // lines out of range.
    reader.setReferencePosition(c.reference);
    // The capture keeps growing over the whole test, so the case is judged only by what is added
    // after this point.
    const std::string before = log.text();
    EXPECT_EQ(feed(c.line.text()).has_value(), c.accepted);
    const std::string added = log.text().substr(before.size());
    // Compared as a whole, not searched: a silent drop that logs anything, or a logged one that
    // writes a second line, fails here.
    EXPECT_EQ(added, c.logged ? fmt::format("exception in processLineSub: {}\n", c.logged) : "");
  }
}

// An empty elevation means that none is known, an empty park airport that none is set. The two are
// independent, and the cases mix them.
struct GroundCase {
  const char* name;
  const char* altitude;
  const char* groundSpeed;
  std::optional<double> referenceElevation_FT;
  std::optional<ParkAirportPoint> parkAirport;
  bool airborneOnly;
  bool accepted;
  // Also decides the expected airborne flag: 0 stands for a report snapped to the ground, anything
  // above it for one in the air.
  double altitude_FT = 0;  // when accepted
};

TEST_F(TrafficLineTest, SnapsToTheGroundAndKeepsGroundTrafficOnlyAtTheParkAirport) {
  // The same position as the default line, so ground traffic counts as being at the park airport.
  const ParkAirportPoint here{{36.1, -115.1}, 0};
  const ParkAirportPoint away{{36.3, -115.1}, 0};  // 12 nm north
  const ParkAirportPoint high{{36.1, -115.1}, 2000};
  // Without an elevation, 30 kt means ground at 100 ft and at 20000 ft alike, while 100 ft at 200
  // kt stays in the air. With an elevation of 500 ft the height above it counts: 540 ft at 110 kt
  // is 40 ft up and snaps to 0, 560 ft is 60 ft up and stays, and 600 ft snaps only because the
  // speed is down to 40 kt. At 14000 ft even 10 ft above the elevation doesn't snap.
  const std::vector<GroundCase> cases = {
      {"slow and low, no park airport", "100", "30", {}, {}, false, false},
      {"slow and low at the park airport", "100", "30", {}, here, false, true, 0},
      {"slow at 20000 ft", "20000", "30", {}, here, false, true, 0},
      {"on the ground away from the park airport", "20000", "30", {}, away, false, false},
      {"below zero", "-50", "200", {}, here, false, true, 0},
      {"low but fast without an elevation", "100", "200", {}, {}, false, true, 100},
      {"40 ft above the elevation at 110 kt", "540", "110", 500.0, here, false, true, 0},
      {"60 ft above the elevation at 110 kt", "560", "110", 500.0, here, false, true, 560},
      {"100 ft above the elevation at 40 kt", "600", "40", 500.0, here, false, true, 0},
      {"below the elevation", "400", "200", 500.0, here, false, true, 0},
      {"at 14000 ft no snapping", "14000", "40", 13990.0, here, false, true, 14000},
      {"airborne only: airborne", "8000", "250", {}, here, true, true, 8000},
      {"airborne only: ground traffic at a high airport", "100", "30", 2000.0, high, true, false},
      {"airborne only: 200 ft above the airport", "2200", "250", 2000.0, high, true, false},
      {"airborne only: 400 ft above the airport", "2400", "250", 2000.0, high, true, true, 2400},
      {"airborne only: 200 ft without a park airport", "200", "250", {}, {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Elevation, park airport and switch are all set anew for each case, empty values included, so
    // nothing is left over from the case before.
    reader.setReferenceElevation(c.referenceElevation_FT);
    reader.setParkAirport(c.parkAirport);
    airborneOnly = c.airborneOnly;
    const auto report = feed(TrafficLine().set(4, c.altitude).set(8, c.groundSpeed).text());
    // Ends the test on a mismatch, because the checks below read the report and need it to be
    // there.
    ASSERT_EQ(report.has_value(), c.accepted);
    // An expected drop has no report to look into.
    if (!report) continue;
    EXPECT_EQ(report->position.altitude, c.altitude_FT);
    EXPECT_EQ(report->position.airborne, c.altitude_FT > 0);
  }
}

TEST_F(TrafficLineTest, EstimatesTheTrueAirspeedByAltitudeWhenNotGiven) {
  // The row at altitude 0 is ground traffic, which is kept only at the park airport; without this
  // line it would give no report.
  reader.setParkAirport(ParkAirportPoint{{36.1, -115.1}, 0});
  // Altitude, reported airspeed, expected airspeed. An airspeed of -1 means not given, unlike -5,
  // which refuses the line. The upper end of a band belongs to it: 2000 ft still gives 180 and
  // 2001 ft gives 220, 20000 ft gives 350 and 20001 ft gives 430. The last row shows a reported
  // 301.5 taken as it is.
  const std::vector<std::tuple<const char*, const char*, double>> cases = {
      {"0", "-1", 180},      {"2000", "-1", 180},   {"2001", "-1", 220},  {"5000", "-1", 220}, {"10000", "-1", 250},
      {"20000", "-1", 350},  {"20001", "-1", 430},  {"8000", "301.5", 301.5},
  };
  for (const auto& [altitude, airspeed, expected] : cases) {
    SCOPED_TRACE(altitude);
    const auto report = feed(TrafficLine().set(4, altitude).set(20, airspeed).text());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->position.trueAirspeed, expected);
  }
}

// The track is in degrees, heading and bank in radians.
struct AttitudeCase {
  const char* name;
  TrafficLine line;
  double track;
  std::optional<double> heading_RAD;  // nullopt: not valid
  // The sign is opposite to that of the reported roll: a roll of 10 degrees becomes a bank of
  // about -0.1745.
  std::optional<double> bank_RAD;
};

TEST_F(TrafficLineTest, TakesTrackHeadingAndBank) {
  // Needed for the last case, whose 20 kt put it on the ground.
  reader.setParkAirport(ParkAirportPoint{{36.1, -115.1}, 0});
  // The heading field is read only when field 17 names an ADS-B source, so both are set together.
  // The lambda returns the line by value, so it outlives the temporary it is built from.
  const auto adsb = [](const char* heading, const char* track) {
    return TrafficLine().set(17, "adsb_icao").set(25, heading).set(7, track);
  };
  // Tracks are brought into 0 to below 360: 370 becomes 10, -10 becomes 350, 360 becomes 0. A
  // track of 0 counts as unknown, and a valid heading then takes its place, so heading 90 with
  // track 0 gives 90 while track 45 is kept. A heading of 0 is given as 360 degrees and 2 pi,
  // which keeps north apart from unknown. Roll is limited to 90 degrees either way, and both 0 and
  // the default -1 count as not given.
  const std::vector<AttitudeCase> cases = {
      {"track as reported", TrafficLine(), 90, {}, {}},
      {"track 370", TrafficLine().set(7, "370"), 10, {}, {}},
      {"track -10", TrafficLine().set(7, "-10"), 350, {}, {}},
      {"track 360 is north, unknown", TrafficLine().set(7, "360"), 0, {}, {}},
      {"empty track", TrafficLine().set(7, ""), 0, {}, {}},
      {"heading 0, empty track", adsb("0", ""), 360, 2 * PI, {}},
      {"heading 0, track 0", adsb("0", "0"), 360, 2 * PI, {}},
      {"heading 90, track 0", adsb("90", "0"), 90, PI / 2, {}},
      {"heading 90, track 45", adsb("90", "45"), 45, PI / 2, {}},
      {"heading negative", adsb("-1", "45"), 45, {}, {}},
      {"heading without ADS-B source", TrafficLine().set(25, "90").set(7, ""), 0, {}, {}},
      {"roll 10", TrafficLine().set(23, "10"), 90, {}, -0.17453292519943295},
      {"roll 120 limited", TrafficLine().set(23, "120"), 90, {}, -PI / 2},
      {"roll -100 limited", TrafficLine().set(23, "-100"), 90, {}, PI / 2},
      {"roll 0 not given", TrafficLine().set(23, "0"), 90, {}, {}},
      {"roll on the ground not read", TrafficLine().set(23, "left").set(8, "20"), 90, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = feed(c.line.text());
    ASSERT_TRUE(report);
    const auto& p = report->position;
    EXPECT_EQ(p.track, c.track);
    EXPECT_EQ(p.headingValid, c.heading_RAD.has_value());
    // Follows the heading alone: a line with a roll but no heading has a valid bank and still no
    // ADS-B attitude.
    EXPECT_EQ(p.adsbAttitude, c.heading_RAD.has_value());
    if (c.heading_RAD) {
      EXPECT_DOUBLE_EQ(p.heading, *c.heading_RAD);
    }
    // Without a valid bank the value itself must be 0, not a leftover or the raw -1.
    EXPECT_EQ(p.bankValid, c.bank_RAD.has_value());
    EXPECT_DOUBLE_EQ(p.bank, c.bank_RAD.value_or(0));
  }
}

TEST_F(TrafficLineTest, FillsTheReportFromTheLine) {
  // Fixes the tick the report is stamped from; dueTick below is 3000 later, 1234 + 3000 = 4234.
  hooks.setTick(1234);
  const auto report =
      feed(TrafficLine().set(9, "UA\x01").set(12, "null").set(13, "LAS").set(11, "N76517").text());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->hexid, 11223344u);
  EXPECT_EQ(report->timestamp, 1700000000.5);
  const auto& id = report->identity;
  EXPECT_EQ(id.airline, "");
  EXPECT_EQ(id.type, "B738");
  // The text "null" in the origin field counts as empty.
  EXPECT_EQ(id.origin, "");
  EXPECT_EQ(id.destination, "LAS");
  EXPECT_EQ(id.callsign, "");  // not printable
  EXPECT_EQ(id.coupledCallsign1, "");
  EXPECT_EQ(id.registration, "N76517");
  EXPECT_FALSE(id.coupledSearched);
  const auto& p = report->position;
  // Exact comparison works because the text 36.1000 and the literal 36.1 give the same double.
  EXPECT_EQ(p.latitude, 36.1);
  EXPECT_EQ(p.longitude, -115.1);
  EXPECT_EQ(p.altitude, 8000);
  EXPECT_EQ(p.groundSpeed, 250);
  EXPECT_EQ(p.verticalSpeed, 512);
  EXPECT_EQ(p.dueTick, 4234);
  EXPECT_TRUE(p.airborne);
  EXPECT_FALSE(p.stationary);
}

TEST_F(TrafficLineTest, TrafficTimeAdvancesWithDroppedLinesAndWithIntakeOff) {
  // Hexid 10000 gets the line dropped, yet its timestamp must already have been taken.
  EXPECT_FALSE(feed(TrafficLine().set(1, "10000").set(14, "1700000100").text()));
  EXPECT_EQ(lastTrafficTimestamp.load(), 1700000100);
  // A timestamp no aircraft sends leaves the traffic time alone.
  EXPECT_FALSE(feed(TrafficLine().set(14, "1e300").text()));
  EXPECT_EQ(lastTrafficTimestamp.load(), 1700000100);
  queue.setIntakeEnabled(false);
  // The line is valid, so only the closed intake keeps it from giving a report, and the time moves
  // on all the same.
  EXPECT_FALSE(feed(TrafficLine().set(14, "1700000200.25").text()));
  EXPECT_EQ(lastTrafficTimestamp.load(), 1700000200.25);
}

TEST_F(TrafficLineTest, CollectsPrintableCallsignsWhileAsked) {
  // Sent before collecting is switched on, so it must be missing from the set below, as must LATE1
  // after the switch goes off.
  feed(TrafficLine().set(9, "EARLY1").text());
  reader.collectCallsigns = true;
  feed(TrafficLine().set(9, "UAL310").text());
  feed(TrafficLine().set(9, "GLIDER1").set(10, "GLID").set(28, "A1").text());  // dropped later, still seen
  // AB@C shows that collecting has a rule of its own: with the default registration that line is
  // accepted as traffic, but its callsign is not collected.
  for (const char* unwanted : {"null", "", "AB@C", "BA\xc3\x9f"}) feed(TrafficLine().set(9, unwanted).text());
  reader.collectCallsigns = false;
  feed(TrafficLine().set(9, "LATE1").text());
  // Switching the collecting off keeps what was gathered; only the clear below empties the set.
  EXPECT_EQ(reader.seenCallsigns(), (std::unordered_set<std::string>{"UAL310", "GLIDER1"}));
  reader.clearSeenCallsigns();
  EXPECT_FALSE(reader.sawCallsign("UAL310"));
}

TEST_F(TrafficLineTest, CutsTextFieldsToTheLengthsTheProgramUses) {
  // Far longer than any field's limit. The callsign is cut to 8 characters, origin and destination
  // to 4, and the line is still accepted.
  const std::string longText(10000, 'K');
  reader.collectCallsigns = true;
  const auto report = feed(TrafficLine().set(9, longText).set(12, longText).set(13, "EGLLX").text());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->identity.callsign, "KKKKKKKK");
  EXPECT_EQ(report->identity.origin, "KKKK");
  EXPECT_EQ(report->identity.destination, "EGLL");
  // The set holds the cut callsign, the same text the report carries, so the two can be matched.
  EXPECT_EQ(reader.seenCallsigns(), (std::unordered_set<std::string>{"KKKKKKKK"}));
  // The registration keeps the rule that refuses it past 12 characters.
  EXPECT_FALSE(feed(TrafficLine().set(11, longText).text()));
}

// A flood of unreadable lines: the first ten are logged one by one, the rest
// go into one summary line a minute.
TEST(TrafficLineFlood, UnreadableLinesAreSummarisedOnceAMinute) {
  test::LogCapture log;
  TrafficQueue queue;
  std::chrono::steady_clock::time_point now{};
  // Unlike the fixture's clock this one moves only when the test moves it, so all 10000 lines fall
  // within one minute.
  TrafficReader reader(queue, [&] { return now; });
  FeedSettings settings;
  // Default settings will do, since every line fails on its latitude and none becomes a report.
  reader.configure(settings);
  reader.setReferencePosition(LAS);
  for (int i = 0; i < 10000; ++i) {
    // The number in each latitude tells which lines were logged: x0 to x9 singly, x10 being the
    // first one held back.
    reader.deliver(TrafficLine().set(2, fmt::format("x{}", i)).text());
    now += std::chrono::microseconds(600);  // 10,000 lines in 6 s
  }
  std::string text = log.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 10) << text;  // the log's header line
  EXPECT_NE(text.find("exception in processLineSub: lat:x9\n"), std::string::npos);
  EXPECT_EQ(text.find("exception in processLineSub: lat:x10\n"), std::string::npos);

  // The next line a minute on brings the summary; it is itself counted into
  // the next one.
  now += std::chrono::seconds(55);
  // Arrives 6 s + 55 s = 61 s after the first line, which is enough to close that minute.
  reader.deliver(TrafficLine().set(2, "late").text());
  text = log.text();
  // 10000 lines less the ten logged singly leave 9990, and the last of them is x9999, not the line
  // that set off the summary.
  EXPECT_NE(text.find("9990 traffic lines unreadable in the last minute, last: exception in processLineSub: lat:x9999\n"),
            std::string::npos)
      << text;
  // Header, ten single lines and the summary: the late line gets no entry of its own here.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 10 + 1) << text;
}

}  // namespace
}  // namespace qhv
