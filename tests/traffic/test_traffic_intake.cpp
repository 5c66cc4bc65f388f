// The traffic intake: new hexids becoming buffered live aircraft, reports of
// known aircraft joining their stream, the rules that drop repeated, jumping
// and thinned reports, the kinds of aircraft that are kept out, and the
// changes of route, registration and callsign that respawn an aircraft.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "liveries/creation_failures.h"
#include "liveries/regcode_processing.h"
#include "refdata/aircraft_database.h"
#include "foundation/geometry.h"
#include "traffic/live_update.h"
#include "traffic/motion_common.h"
#include "traffic/position_filters.h"
#include "traffic/traffic_engine.h"
#include "traffic/traffic_intake.h"
#include "engine_fixture.h"
#include "feed/traffic_queue.h"
#include "foundation/parameter_catalogue.h"

namespace qhv {
namespace {

using test::EngineTest;

// The park airport as the intake sees it.
struct ParkAirportFacts {
  std::string iataCode;
  double elevation_FT = 0;
};

// The database, the regcode liveries and the park airport of one test;
// apply() puts them in place.
struct IntakeWorld {
  // apply() walks this set, so a type listed in classes alone would stay unknown. Known types
  // without an entry in classes, here A320 and B738, count as Large.
  std::set<std::string> knownTypes{"A320", "B744", "C172", "F16", "EC35", "B738"};
  std::map<std::string, SizeClass> classes{{"C172", SizeClass::Light},
                                           {"F16", SizeClass::HighPerf},
                                           {"EC35", SizeClass::Rotorcraft},
                                           {"B744", SizeClass::Heavy}};
  std::map<std::string, DbaseRecord> records;
  std::map<std::string, std::string> regcodes;
  std::optional<ParkAirportFacts> airport;

  // Everything is rebuilt from the members on each call, so an entry taken out of links is gone
  // afterwards. Changes to links have no effect until the next apply(), which take() runs before
  // every report.
  void apply() const {
    AircraftDatabase db;
    for (const auto& type : knownTypes) {
      db.aircraftTypeSet.insert(type);
      const auto it = classes.find(type);
      const SizeClass c = it == classes.end() ? SizeClass::Large : it->second;
      // A light type goes into the set of known types and into none of the class sets. That is how
      // the Light class is expressed in this database.
      if (c == SizeClass::Light) continue;
      (c == SizeClass::HighPerf     ? db.highPerfSet
       : c == SizeClass::Rotorcraft ? db.rotorcraftSet
       : c == SizeClass::Heavy      ? db.heavySet
                                    : db.largeSet)
          .insert(type);
    }
    for (const auto& [registration, record] : records) db.registrationRecords[registration] = record;
    gf_setDbase(std::move(db));
    // The regcode liveries are global, so entries of an earlier apply() are cleared before the new
    // ones go in.
    regcodeLiveries.clear();
    for (const auto& [registration, title] : regcodes) regcodeLiveries[registration] = title;
    // Without an airport a default Airport is set, which replaces one left by an earlier case. The
    // fixed coordinates lie about 3.2 nm from the position in report().
    gf_parkAirport().currentParkAirport =
        airport ? Airport{"EDDF", airport->iataCode, 50.03, 8.57, airport->elevation_FT, 0} : Airport{};
  }
};

constexpr uint32_t HEXID = 0x3C6444;
constexpr double START_S = 1'700'000'000.0;

class TrafficIntake : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine.liveAircraft.reserve(16);
    LOG.value = true;
    GUID_CHANGES.value = true;
    BLOCK_CALLSIGN.value = std::string();
  }
  // An airborne report at 300 kt, heading north, 30000 ft.
  static TrafficReport report(uint32_t hex = HEXID, std::string callsign = "DLH4AB", std::string type = "A320",
                              double timestamp = START_S) {
    TrafficReport t;
    t.identity.airline = "DLH";
    t.identity.type = std::move(type);
    t.identity.callsign = std::move(callsign);
    t.identity.origin = "FRA";
    t.identity.destination = "LHR";
    t.identity.registration = "D-AIPA";
    t.hexid = hex;
    t.timestamp = timestamp;
    t.position.latitude = 50.0;
    t.position.longitude = 8.5;
    t.position.altitude = 30000;
    t.position.airborne = true;
    t.position.groundSpeed = 300;
    t.position.track = 0;
    t.position.dueTick = 3000;
    return t;
  }
  // The same aircraft seconds later, moved north at its speed.
  static TrafficReport later(TrafficReport t, double seconds) {
    t.timestamp += seconds;
    t.position.latitude += std::max(t.position.groundSpeed, 1.0) * seconds / 3600.0 / 60.0;
    t.position.dueTick += static_cast<int32_t>(seconds * 100);
    return t;
  }
  void take(TrafficReport t) {
    links.apply();
    trafficIntake(engine, std::move(t));
  }
  // The hexids of the aircraft that respawn.
  std::vector<uint32_t> respawned() const {
    std::vector<uint32_t> hexids;
    for (const auto& a : engine.liveAircraft)
      if (a.simState == SimState::liveryrespawn) hexids.push_back(a.hexid);
    return hexids;
  }
  LiveAircraft& only() {
    EXPECT_EQ(engine.liveAircraft.size(), 1u);
    return engine.liveAircraft.front();
  }
  // A known aircraft, active on its flight (or in buffer), with one position.
  LiveAircraft& activeAircraft(TrafficReport t = report()) {
    take(t);
    LiveAircraft& a = only();
    a.simState = SimState::active;
    a.phase = FlightPhase::flying;
    a.objectId = 17;
    return a;
  }

  IntakeWorld links;
  TrafficState engine;
};

// This is the path of a hexid not yet in the list: the type is looked up in the database, and the
// report's position becomes the first of the stream. A320 is in no special class, so the values
// checked are those of a Large aircraft.
TEST_F(TrafficIntake, ANewHexidBecomesABufferedLiveAircraft) {
  take(report());
  const LiveAircraft& a = only();
  EXPECT_EQ(a.hexid, HEXID);
  EXPECT_EQ(a.simState, SimState::buffer);
  EXPECT_EQ(a.phase, FlightPhase::birth);
  EXPECT_EQ(a.callsign, "DLH4AB");
  EXPECT_EQ(a.coupledCallsign1, "DLH4AB");
  EXPECT_TRUE(a.coupledCallsign2.empty());
  EXPECT_EQ(a.sizeClass, SizeClass::Large);
  EXPECT_DOUBLE_EQ(a.turnRate, a.baseTurnRate);
  EXPECT_DOUBLE_EQ(a.maxClimbStep, 0.6);
  EXPECT_DOUBLE_EQ(a.standSpeed, 4.0);
  // The report's own time is kept, and later reports are judged by their distance in time from it.
  EXPECT_DOUBLE_EQ(a.lastRecordTime, START_S);
  ASSERT_EQ(a.positions.size(), 1u);
  EXPECT_EQ(a.positions.front().dueTick, 3000);
}

TEST_F(TrafficIntake, TheTickTakesQueuedReportsThroughTheIntake) {
  // The reports go through the queue and not through take(), so the database has to be put in
  // place here.
  links.apply();
  gf_trafficQueue().setIntakeEnabled(true);
  engine.tickCount = 40;
  gf_trafficQueue().append(report(20001, "AAA1"), engine.tickCount);
  gf_trafficQueue().append(report(20002, "BBB2"), engine.tickCount);
  gf_trafficQueue().append(report(20003, "CCC3"), engine.tickCount);
  // One tick takes two of the three queued reports and leaves the third for the next tick, which
  // spreads a burst of reports over several ticks.
  gf_trafficTick(engine);
  ASSERT_EQ(engine.liveAircraft.size(), 2u);
  // The queue adds the tick at which the report was appended: 3000 + 40 = 3040.
  EXPECT_EQ(engine.liveAircraft[0].positions.front().dueTick, 3040);
  gf_trafficTick(engine);
  ASSERT_EQ(engine.liveAircraft.size(), 3u);
  EXPECT_EQ(engine.liveAircraft[2].callsign, "CCC3");
}

TEST_F(TrafficIntake, AKnownHexidAppendsToItsStreamInDueOrder) {
  take(report());
  TrafficReport second = later(report(), 5);
  take(second);
  TrafficReport late = later(second, 5);
  // The timestamp is still 5 s newer, so the report is accepted. Just the due tick is out of
  // order.
  late.position.dueTick = 100;  // due before the last queued position
  take(late);
  const LiveAircraft& a = only();
  ASSERT_EQ(a.positions.size(), 3u);
  EXPECT_EQ(a.positions[1].dueTick, 3500);
  // The late position is moved to one tick after the last one, 3500 + 1, which keeps the due ticks
  // of a stream rising.
  EXPECT_EQ(a.positions[2].dueTick, 3501);
  EXPECT_DOUBLE_EQ(a.lastRecordTime, START_S + 10);
}

// The table covers three reasons for a drop: too little time since the last report, an implausible
// change of speed, and a steady aircraft that reports more often than needed. Most limits are
// enclosed by two rows, such as 2.9 s and 3 s at a steady 300 kt.
TEST_F(TrafficIntake, RepeatedJumpingAndThinnedReportsAreDropped) {
  struct Case {
    const char* what;
    bool airborne;
    double lastKt, newKt;
    double newTrackDeg;
    double afterS;
    int32_t extensionsLeft;
    bool taken;
  };
  // The first report has track 0, so newTrackDeg is also the change of track. The speed rows turn
  // by 20 or 90 degrees, so they do not count as steady and a drop there comes from the speeds.
  const std::vector<Case> cases{
      {"same timestamp", true, 100, 100, 20, 0, 0, false},
      {"one second newer", true, 100, 100, 20, 1.0, 0, false},
      {"1.5 s newer", true, 100, 100, 20, 1.5, 0, true},
      {"older report", true, 100, 100, 20, -30, 0, false},
      {"5 kt to 50 kt", false, 5, 50, 90, 5, 0, true},
      {"4 kt to 80 kt", false, 4, 80, 90, 5, 0, false},
      {"100 kt to 1000 kt", true, 100, 1000, 20, 5, 0, false},
      {"400 kt to 40 kt", true, 400, 40, 20, 5, 0, false},
      {"50 kt to 5 kt", false, 50, 5, 90, 5, 0, true},
      {"80 kt to 5 kt", false, 80, 5, 90, 5, 0, false},
      {"300 kt steady after 2.9 s", true, 300, 300, 0.5, 2.9, 0, false},
      {"300 kt steady after 3 s", true, 300, 300, 0.5, 3.0, 0, true},
      {"300 kt turning after 2 s", true, 300, 300, 2, 2.0, 0, true},
      {"300 kt steady while coasting", true, 300, 300, 0.5, 2.0, 3, true},
      {"120 kt steady is not thinned", true, 120, 120, 0, 1.5, 0, true},
      {"10 kt taxi steady after 3.8 s", false, 10, 10, 1.5, 3.8, 0, false},
      {"10 kt taxi steady after 4 s", false, 10, 10, 1.5, 4.0, 0, true},
      {"10 kt taxi turning after 2 s", false, 10, 10, 3, 2.0, 0, true},
      {"standing after 14 s", false, 0, 0, 0, 14, 0, false},
      {"standing after 16 s", false, 0, 0, 0, 16, 0, true},
      {"2 kt creeping after 15.5 s", false, 2, 2, 0, 15.5, 0, true},
      {"40 kt on the ground is not thinned", false, 40, 40, 0, 1.5, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    TrafficReport first = report();
    first.position.airborne = c.airborne;
    first.position.altitude = c.airborne ? 30000 : 0;
    first.position.groundSpeed = c.lastKt;
    take(first);
    ASSERT_EQ(engine.liveAircraft.size(), 1u);
    // The field is set after creation because the intake has just made the aircraft. Three
    // extensions left stand for a coasting aircraft, whose steady report is taken after 2 s and
    // not thinned.
    engine.liveAircraft.front().extensionsLeft = c.extensionsLeft;
    TrafficReport next = first;
    next.timestamp += c.afterS;
    next.position.groundSpeed = c.newKt;
    next.position.track = c.newTrackDeg;
    // Every second report lies 0.01 degrees, about 1.1 km, from the first, so none of them is a
    // mere repeat of its position.
    next.position.latitude += 0.01;
    take(next);
    // lastRecordTime moves forward just for an accepted report, so it tells taken from dropped
    // without a look at the stream.
    EXPECT_EQ(engine.liveAircraft.front().lastRecordTime, c.taken ? next.timestamp : first.timestamp);
  }
}

TEST_F(TrafficIntake, ReportsFromJustAboveTheParkAirportDoNotStartAnAircraft) {
  struct Case {
    std::optional<double> parkElevationFt;
    double altitudeFt;
    bool created;
  };
  // At an elevation of 950 ft, 1058 ft is 108 ft above and dropped, while 1059 ft is 109 ft above
  // and accepted. 842 ft, 108 ft below, is dropped too. At 9950 ft the rule does not apply,
  // although 10000 ft is just 50 ft above.
  const std::vector<Case> cases{{950, 1000, false}, {950, 1058, false}, {950, 1059, true}, {950, 842, false},
                                {950, 0, true},     {9950, 10000, true}, {950, 12000, true}, {std::nullopt, 1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("park {} at {} ft", c.parkElevationFt.value_or(-1), c.altitudeFt));
    engine.liveAircraft.clear();
    // links outlives the loop pass, so without the reset the last case would still have the
    // airport of the one before.
    links.airport.reset();
    if (c.parkElevationFt) links.airport = ParkAirportFacts{"FRA", *c.parkElevationFt};
    TrafficReport t = report();
    t.position.altitude = c.altitudeFt;
    take(t);
    EXPECT_EQ(engine.liveAircraft.size(), c.created ? 1u : 0u);
  }
}

TEST_F(TrafficIntake, ABufferedAircraftIgnoresReportsJustAboveTheParkAirport) {
  take(report());
  links.airport = ParkAirportFacts{"FRA", 950};
  TrafficReport low = later(report(), 5);
  // 50 ft above the park airport lies inside the range in which reports are ignored.
  low.position.altitude = 1000;
  take(low);
  EXPECT_EQ(only().positions.size(), 1u);
  // The same aircraft is made active and gets another report at the same low altitude. The second
  // position that appears shows that the rule depends on the state, not on the report.
  only().simState = SimState::active;
  only().phase = FlightPhase::flying;
  take(later(low, 5));
  EXPECT_EQ(only().positions.size(), 2u) << "only a buffered aircraft is held back";
}

// Callsign and type must both match for a report to count as a duplicate. 20002 matches both and
// is dropped, 20003 differs in type, and two aircraft without a callsign do not count as the same
// flight.
TEST_F(TrafficIntake, ACallsignAndTypeAlreadyFlyingUnderAnotherHexidIsDropped) {
  take(report(20001, "DLH4AB", "A320"));
  take(report(20002, "DLH4AB", "A320"));
  take(report(20003, "DLH4AB", "B738"));
  take(report(20004, "", "A320"));
  take(report(20005, "", "A320"));
  std::vector<uint32_t> hexids;
  for (const auto& a : engine.liveAircraft) hexids.push_back(a.hexid);
  EXPECT_EQ(hexids, (std::vector<uint32_t>{20001, 20003, 20004, 20005}));
}

TEST_F(TrafficIntake, TheBlockedCallsignIsKeptOut) {
  BLOCK_CALLSIGN.value = std::string("DLH4AB");
  take(report(20001, "DLH4AB"));
  // One letter apart from the blocked callsign is enough to pass, so the whole callsign is
  // compared.
  take(report(20002, "DLH4AC"));
  take(report(20003, ""));
  std::vector<uint32_t> hexids;
  for (const auto& a : engine.liveAircraft) hexids.push_back(a.hexid);
  EXPECT_EQ(hexids, (std::vector<uint32_t>{20002, 20003}));
}

TEST_F(TrafficIntake, SizeClassesAppearOnlyWhileTheirSettingIsOn) {
  struct Case {
    const char* type;
    // The table holds pointers to the settings, so the loop switches the real parameters. TearDown
    // puts their values back.
    CheckBoxParameter* setting;
  };
  const std::vector<Case> cases{{"C172", &LIGHT_AIRCRAFT}, {"F16", &HIGH_PERF_AIRCRAFT}, {"EC35", &HELICOPTERS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    engine.liveAircraft.clear();
    c.setting->value = false;
    take(report(20001, "N123", c.type));
    EXPECT_TRUE(engine.liveAircraft.empty());
    c.setting->value = true;
    // The same hexid can be used again because the first report created nothing.
    take(report(20001, "N123", c.type));
    EXPECT_EQ(engine.liveAircraft.size(), 1u);
  }
  LIGHT_AIRCRAFT.value = false;
  HIGH_PERF_AIRCRAFT.value = false;
  HELICOPTERS.value = false;
  engine.liveAircraft.clear();
  take(report(20002, "BAW1", "B744"));
  EXPECT_EQ(engine.liveAircraft.size(), 1u) << "the other classes always pass";
}

TEST_F(TrafficIntake, AnUnknownOrMissingTypeIsTakenFromTheRegistrationsRecord) {
  // The first two fields of a record are airline and type, and the third is the operator. D-EMPT
  // has a record without a type, so it cannot supply one.
  links.records["D-AIPA"] = {"DLH", "A320", "", false};
  links.records["D-EMPT"] = {"DLH", "", "", false};
  struct Case {
    const char* type;
    const char* registration;
    // An empty optional means that the report must create no aircraft.
    std::optional<std::string> createdType;
  };
  // A known type in the report wins: B738 stays although the record says A320. An empty or unknown
  // type falls back on the record, and the aircraft is kept out if that yields no type either.
  const std::vector<Case> cases{{"B738", "D-AIPA", "B738"},  {"", "D-AIPA", "A320"},       {"XXXX", "D-AIPA", "A320"},
                                {"XXXX", "D-NONE", std::nullopt}, {"", "", std::nullopt}, {"XXXX", "D-EMPT", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.type, c.registration));
    engine.liveAircraft.clear();
    TrafficReport t = report(20001, "DLH4AB", c.type);
    t.identity.registration = c.registration;
    take(t);
    if (c.createdType) {
      ASSERT_EQ(engine.liveAircraft.size(), 1u);
      EXPECT_EQ(engine.liveAircraft.front().type, *c.createdType);
    } else {
      EXPECT_TRUE(engine.liveAircraft.empty());
    }
  }
}

TEST_F(TrafficIntake, AircraftBeingRespawnedOrRemovedTakeNoReports) {
  for (SimState state : {SimState::liveryrespawn, SimState::removingfromsim}) {
    engine.liveAircraft.clear();
    LiveAircraft& a = activeAircraft();
    a.simState = state;
    take(later(report(), 5));
    EXPECT_EQ(a.positions.size(), 1u);
    // The report leaves no trace, not even its time, so a later report is still measured against
    // the last one accepted.
    EXPECT_DOUBLE_EQ(a.lastRecordTime, START_S);
  }
}

// A buffered aircraft is not in the simulator yet, so new names simply replace the old ones and
// nothing has to respawn.
TEST_F(TrafficIntake, ABufferedAircraftTakesTheReportsNames) {
  take(report());
  TrafficReport t = later(report(), 5);
  t.identity.callsign = "DLH5CD";
  t.identity.destination = "MUC";
  t.identity.origin = "";
  t.identity.registration = "D-AIPB";
  take(t);
  const LiveAircraft& a = only();
  EXPECT_EQ(a.callsign, "DLH5CD");
  EXPECT_EQ(a.destination, "MUC");
  EXPECT_EQ(a.origin, "FRA") << "an empty name is not taken";
  EXPECT_EQ(a.registration, "D-AIPB");
  EXPECT_EQ(a.positions.size(), 2u);
  EXPECT_TRUE(respawned().empty());
}

// Both passes take the new route over. They differ in what follows: without GUID_CHANGES the
// aircraft stays active and the report's position joins the stream, with it the aircraft goes into
// liveryrespawn and that position is left out.
TEST_F(TrafficIntake, ANewRouteIsTakenOverOrRespawnsByTheGuidSetting) {
  for (bool guidChanges : {false, true}) {
    SCOPED_TRACE(guidChanges);
    GUID_CHANGES.value = guidChanges;
    engine.liveAircraft.clear();
        LiveAircraft& a = activeAircraft();
    TrafficReport t = later(report(), 5);
    t.identity.origin = "LHR";
    t.identity.destination = "JFK";
    take(t);
    EXPECT_EQ(a.origin, "LHR");
    EXPECT_EQ(a.destination, "JFK");
    if (guidChanges) {
      EXPECT_EQ(respawned(), std::vector<uint32_t>{HEXID});
      ASSERT_EQ(a.positions.size(), 2u) << "the respawn heads the stream with the current position";
      // Both branches end with two positions, so the size alone does not tell them apart. The
      // report would have brought 50.0069 degrees; 50.0 is the original position, now last in the
      // stream.
      EXPECT_EQ(a.positions.back().latitude, 50.0) << "a respawning aircraft does not take the report's position";
      EXPECT_DOUBLE_EQ(a.lastRecordTime, START_S);
    } else {
      EXPECT_TRUE(respawned().empty());
      EXPECT_EQ(a.positions.size(), 2u);
    }
  }
  // The log line comes from the second pass, and it names the route after the change.
  EXPECT_NE(logText().find("DLH4AB   D-AIPA   LHR->JFK respawns"), std::string::npos);
}

TEST_F(TrafficIntake, ANewRouteOnTheGroundSendsTheAircraftToTaxiExceptAtAStand) {
  GUID_CHANGES.value = false;
  struct Case {
    FlightPhase phase;
    FlightPhase after;
  };
  const std::vector<Case> cases{{FlightPhase::pushed_back, FlightPhase::taxi},
                                {FlightPhase::taxi, FlightPhase::taxi},
                                {FlightPhase::parking, FlightPhase::parking},
                                {FlightPhase::parked, FlightPhase::parked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(flightPhaseName(c.phase));
    engine.liveAircraft.clear();
    LiveAircraft& a = activeAircraft();
    a.onGround = true;
    a.phase = c.phase;
    // None of the cases starts in flying, so a previousPhase overwritten with the old phase would
    // show.
    a.previousPhase = FlightPhase::flying;
    a.heading = 1.25;
    TrafficReport t = later(report(), 5);
    t.identity.origin = "LHR";
    t.identity.destination = "JFK";
    updateRoute(a, t);
    EXPECT_EQ(a.phase, c.after);
    EXPECT_EQ(a.previousPhase, FlightPhase::flying);
    // Taxi needs a heading to steer to. Taking the present one keeps the aircraft from turning
    // merely because its route changed.
    if (c.after == FlightPhase::taxi) { EXPECT_DOUBLE_EQ(a.targetHeading, 1.25); }
  }
}

// updateRoute returns true when the route stays as it was. A missing end is filled in, a route
// with both ends new is taken as a new flight, and a difference in the destination alone is
// ignored.
TEST_F(TrafficIntake, TheRouteRulesByCase) {
  links.airport = ParkAirportFacts{"FRA", 364};
  links.apply();
  struct Case {
    const char* what;
    const char* origin;
    const char* destination;
    const char* newOrigin;
    const char* newDestination;
    const char* routeAfter;
    bool unchanged;
  };
  // The last two rows both swap the ends. LHR->JFK becomes JFK->LHR, but FRA->LHR stays, because
  // there the reported destination is the park airport.
  const std::vector<Case> cases{
      {"same route", "FRA", "LHR", "FRA", "LHR", "FRA->LHR", true},
      {"missing destination filled", "FRA", "", "FRA", "LHR", "FRA->LHR", false},
      {"missing both, report has none", "", "", "", "", "        ", true},
      {"only the destination differs", "FRA", "LHR", "FRA", "JFK", "FRA->LHR", true},
      {"new flight", "LHR", "JFK", "JFK", "LHR", "JFK->LHR", false},
      {"return leg to the park airport", "FRA", "LHR", "LHR", "FRA", "FRA->LHR", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    LiveAircraft& a = activeAircraft();
    // Origin and destination are written straight into the active aircraft, so a row can start
    // from a route that no report has brought.
    a.origin = c.origin;
    a.destination = c.destination;
    TrafficReport t = report();
    t.identity.origin = c.newOrigin;
    t.identity.destination = c.newDestination;
    EXPECT_EQ(updateRoute(a, t), c.unchanged);
    EXPECT_EQ(a.routeText(), c.routeAfter);
  }
}

TEST_F(TrafficIntake, ARegistrationWithAnotherRegcodeLiveryForgetsTheLivery) {
  links.records["D-AIPB"] = {"CLH", "A321", "", false};
  links.regcodes["D-AIPB"] = "Lufthansa CityLine A321";
  LiveAircraft& a = activeAircraft();
  // Without a registration of its own the aircraft meets the reported one as new, which sets off
  // the check of the regcode livery.
  a.registration = "";
  a.liveryTitle = "Lufthansa A320";
  // The cache is filled first so that its clearing can be seen. A title left there would be picked
  // up again by the hexid when the aircraft respawns.
  gf_creationFailures().cacheLivery(HEXID, a.liveryTitle);
  TrafficReport t = later(report(), 5);
  t.identity.registration = "D-AIPB";
  take(t);
  EXPECT_EQ(a.registration, "D-AIPB");
  EXPECT_EQ(a.airline, "CLH");
  EXPECT_EQ(a.type, "A321");
  EXPECT_TRUE(a.liveryTitle.empty());
  // Airline and type now come from the record, so the aircraft starts over from birth and gets its
  // livery chosen anew.
  EXPECT_EQ(a.phase, FlightPhase::birth);
  EXPECT_TRUE(gf_creationFailures().cachedLivery(HEXID).empty()) << "the livery cache forgets it";
  EXPECT_EQ(respawned(), std::vector<uint32_t>{HEXID});
}

// registrationCheck returns true when airline, type and livery can stay. An aircraft without a
// registration is compared with the record directly, while one that has a registration accepts the
// new record just when its callsign fits.
TEST_F(TrafficIntake, TheRegistrationRulesByCase) {
  struct Case {
    const char* what;
    const char* registration;  // the aircraft's
    const char* callsign;      // the aircraft's and the report's
    const char* livery;
    const char* newRegistration;
    bool unchanged;
    const char* airlineAfter;
    const char* typeAfter;
  };
  // D-AIPB: a DLH A321. D-ABCD: flown by CLH for DLH. D-OPER: an EWG A319
  // operated by DLH. N123AB: a UAL B738.
  links.records["D-AIPB"] = {"DLH", "A321", "", false};
  links.records["D-OPER"] = {"EWG", "A319", "DLH", false};
  links.records["D-ABCD"] = {"DLH", "CRJ9", "CLH", false};
  links.records["N123AB"] = {"UAL", "B738", "", false};
  links.regcodes["D-AISA"] = "Lufthansa A320";
  links.apply();
  // D-OPER is an A319 of EWG, yet it changes nothing, because its operator DLH is already the
  // airline. With CLH7 the callsign names the operator of D-ABCD, so the airline becomes CLH and
  // not the DLH of the record.
  const std::vector<Case> cases{
      {"no registration reported", "D-AIPA", "DLH4AB", "", "", true, "DLH", "A320"},
      {"the same registration", "D-AIPA", "DLH4AB", "", "D-AIPA", true, "DLH", "A320"},
      {"regcode livery already chosen", "", "DLH4AB", "Lufthansa A320", "D-AISA", true, "DLH", "A320"},
      {"record of another type", "", "DLH4AB", "", "D-AIPB", false, "DLH", "A321"},
      {"operator is the airline", "", "DLH4AB", "", "D-OPER", true, "DLH", "A320"},
      {"callsign made from the registration", "N123", "N123", "", "N123AB", false, "UAL", "B738"},
      {"callsign names the record's airline", "D-AIPA", "DLH4AB", "", "D-AIPB", false, "DLH", "A321"},
      {"callsign names the record's operator", "D-AIPA", "CLH7", "", "D-ABCD", false, "CLH", "CRJ9"},
      {"callsign names another airline", "D-AIPA", "BAW4AB", "", "N123AB", true, "DLH", "A320"},
      {"no record", "D-AIPA", "DLH4AB", "", "D-XXXX", true, "DLH", "A320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    LiveAircraft& a = activeAircraft();
    a.registration = c.registration;
    a.callsign = c.callsign;
    a.liveryTitle = c.livery;
    TrafficReport t = report();
    // The report repeats the aircraft's callsign, so the registration is the difference under
    // test.
    t.identity.callsign = c.callsign;
    t.identity.registration = c.newRegistration;
    EXPECT_EQ(registrationCheck(a, t), c.unchanged);
    EXPECT_EQ(a.airline, c.airlineAfter);
    EXPECT_EQ(a.type, c.typeAfter);
    // A reported registration is taken over even where the result is "unchanged", as with N123AB
    // under a BAW callsign. An empty one leaves the old registration in place.
    EXPECT_EQ(a.registration, *c.newRegistration ? c.newRegistration : c.registration);
  }
}

TEST_F(TrafficIntake, ANewCallsignChecksForGhostsAndRespawns) {
  LiveAircraft& a = activeAircraft();
  // The ghost is a copy of the active aircraft with its own hexid, callsign and object id, so it
  // counts as flying and can be removed from the simulator.
  LiveAircraft ghost = a;
  ghost.hexid = HEXID + 1;
  ghost.callsign = "DLH9XY_";
  ghost.objectId = 18;
  engine.liveAircraft.push_back(ghost);
  TrafficReport t = later(report(), 5);
  t.identity.callsign = "DLH9XY";
  take(t);
  // The real callsign has arrived under another hexid, so the aircraft that carried it with an
  // underscore gives way. The renamed aircraft itself respawns and is not removed.
  EXPECT_EQ(engine.liveAircraft[1].simState, SimState::removingfromsim) << "the ghost of the new callsign goes";
  EXPECT_EQ(engine.ghostCallsigns, std::vector<std::string>{"DLH9XY_"});
  EXPECT_EQ(a.callsign, "DLH9XY");
  EXPECT_EQ(a.coupledCallsign1, "DLH9XY");
  EXPECT_EQ(respawned(), std::vector<uint32_t>{HEXID});
}

// The reverse of the test before: here the real BAW1 is already live and the report brings the
// ghost's form of the name. The whole report is ignored, including its position, and neither
// aircraft changes.
TEST_F(TrafficIntake, AGhostCallsignOfALiveAircraftIsIgnored) {
  LiveAircraft& a = activeAircraft();
  LiveAircraft named = a;
  named.hexid = HEXID + 1;
  named.callsign = "BAW1";
  engine.liveAircraft.push_back(named);
  TrafficReport t = later(report(), 5);
  t.identity.callsign = "BAW1_";
  take(t);
  EXPECT_EQ(a.callsign, "DLH4AB");
  EXPECT_EQ(engine.liveAircraft[1].simState, SimState::active);
  EXPECT_TRUE(respawned().empty());
  EXPECT_EQ(a.positions.size(), 1u);
}

TEST_F(TrafficIntake, NoRespawnWhileDepartingLandingPushingBackOrCoasting) {
  // Each variant sets one condition that forbids a respawn, while the report brings both a new
  // callsign and a new route with GUID_CHANGES on. Either change would otherwise be a reason to
  // respawn.
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    engine.liveAircraft.clear();
    LiveAircraft& a = activeAircraft();
    if (variant == 0) a.takeOffMode = true;
    if (variant == 1) a.landing = true;
    if (variant == 2) a.phase = FlightPhase::pushing_back;
    if (variant == 3) a.extensionsLeft = 2;
    TrafficReport t = later(report(), 5);
    t.identity.callsign = "DLH9XY";
    t.identity.origin = "LHR";
    t.identity.destination = "JFK";
    // True lets the intake go on without a respawn. The names are left as they were, so a later
    // report can still bring the same change.
    EXPECT_TRUE(respawnCheck(engine, a, t));
    EXPECT_EQ(a.callsign, "DLH4AB");
    EXPECT_EQ(a.destination, "LHR");
  }
  EXPECT_TRUE(respawned().empty());
}

// A departure that lines up at 22 kt runs out of reports on the runway and
// holds there, standing; its next reports are the take-off roll at 82 kt
// 420 m ahead and then the climb at 158 kt. Neither is a speed jump against
// the stand-still the engine planned, nor a report "wandered off" while
// holding: the aircraft rolls, takes off and climbs towards them.
TEST_F(TrafficIntake, ADepartureHoldingOnTheRunwayFollowsItsTakeOffRollAndClimb) {
  engine.tickCount = 100000;
  const double runwayRad = 261 * DEG_TO_RAD;
  TrafficReport lined = report();
  lined.position.altitude = 0;
  lined.position.airborne = false;
  lined.position.groundSpeed = 22;
  lined.position.track = 261;
  lined.position.dueTick = engine.tickCount;
  // activeAircraft() leaves the aircraft in flying, so its phase, ground flag, position and
  // heading are set to those of a departure lined up on the runway.
  LiveAircraft& a = activeAircraft(lined);
  a.phase = FlightPhase::taxi;
  a.onGround = true;
  a.latitude = lined.position.latitude;
  a.longitude = lined.position.longitude;
  a.heading = runwayRad;
  // Stands in for the engine's tick: it moves this one aircraft and advances the tick count
  // itself. It stops early when the aircraft leaves active, so the ASSERT that follows reports the
  // state.
  const auto run = [&](int32_t untilTick) {
    while (engine.tickCount.load() < untilTick && a.simState == SimState::active) {
      updateLiveAc(engine, a);
      engine.tickCount += 1;
    }
  };
  const LatLon start{lined.position.latitude, lined.position.longitude};
  // Both later reports lie on the runway's line from the start point. The helper takes metres and
  // converts them, because the geometry function expects feet.
  const auto along = [&](double metres) { return gf_destinationPoint(start, runwayRad, metres * FEET_PER_METER); };

  // 1800 ticks are 18 s without a new report, which matches the 18 s added to the next timestamp.
  run(engine.tickCount + 1800);
  ASSERT_TRUE(a.holding) << "the stream ran dry on the runway";

  TrafficReport roll = lined;
  roll.timestamp += 18;
  roll.position.groundSpeed = 82;
  roll.position.latitude = along(420).lat;
  roll.position.longitude = along(420).lon;
  // The report is due 3000 ticks, or 30 s, after it arrives. Coming at tick 101800, it is due at
  // 104800.
  roll.position.dueTick = engine.tickCount + 3000;
  take(roll);
  ASSERT_EQ(a.simState, SimState::active) << "the take-off roll is no reason to remove the aircraft";
  EXPECT_FALSE(a.holding);
  // The runway points almost due west, so longitude is the coordinate that tells this position
  // from the ones planned while holding.
  EXPECT_NEAR(a.positions.back().longitude, roll.position.longitude, 1e-9) << "the take-off roll joins the stream";

  // The climb report arrives at tick 104200, 600 ticks before the roll position is due, so the
  // stream does not run dry a second time.
  run(engine.tickCount + 2400);
  TrafficReport climb = roll;
  climb.timestamp += 42;
  climb.position.altitude = 900;
  climb.position.airborne = true;
  climb.position.verticalSpeed = 2432;
  climb.position.groundSpeed = 158;
  climb.position.latitude = along(3400).lat;
  climb.position.longitude = along(3400).lon;
  climb.position.dueTick = engine.tickCount + 3000;
  take(climb);
  EXPECT_NEAR(a.positions.back().longitude, climb.position.longitude, 1e-9) << "the climb joins the stream";

  // Runs up to tick 107200, when the climb position is due, so that the aircraft can be compared
  // with that point.
  run(climb.position.dueTick);
  ASSERT_EQ(a.simState, SimState::active);
  EXPECT_TRUE(a.phase == FlightPhase::take_off || a.phase == FlightPhase::flying) << flightPhaseName(a.phase);
  EXPECT_GT(a.altitude, 100);
  // By then the aircraft must be within 300 m of the point 3400 m down the line. It has followed
  // the reports and did not merely lift off where it stood.
  EXPECT_LT(gf_distanceNm({a.latitude, a.longitude}, along(3400)) * METERS_PER_NM, 300);
}

// A B737 departing Las Vegas to the west, as RealTraffic reported it: it
// taxies onto the runway and stands there at 2 kt, then its next report is
// the roll at 84 kt 450 m on, and the climb follows. The 84 kt jump from a
// standing aircraft looks like a glitch; the reports after it keep the speed
// and move on along its track, so the aircraft takes off and climbs with
// them rather than standing on the runway until it is removed. A single
// report at a jumped speed that the next one does not bear out stays out.
TEST_F(TrafficIntake, ADepartureWhoseRollBeginsWithASpeedJumpTakesOffWithItsReports) {
  struct Line {
    double timestamp, latitude, longitude, altitudeFt, verticalSpeedFpm, track, speedKt;
  };
  const Line lines[] = {
      {1551820286.95, 36.0768, -115.1212, 0, 0, 182, 27},
      {1551820296.71, 36.0764, -115.1214, 0, 0, 230, 14},
      {1551820306.48, 36.0764, -115.1216, 0, 0, 267, 2},
      {1551820316.26, 36.0764, -115.1216, 0, 0, 267, 2},
      {1551820326.03, 36.0764, -115.1216, 0, 0, 267, 2},
      {1551820335.80, 36.0764, -115.1216, 0, 0, 267, 2},
      {1551820345.59, 36.0764, -115.1266, 0, 0, 270, 84},
      {1551820355.37, 36.0764, -115.1282, 0, 0, 270, 96},
      {1551820365.16, 36.0764, -115.1282, 0, 0, 270, 96},
      {1551820374.90, 36.0764, -115.1481, 2050, 384, 270, 175},
      {1551820394.43, 36.0762, -115.1749, 2925, 2432, 268, 190},
      {1551820404.19, 36.0761, -115.1848, 3325, 2560, 270, 187},
  };
  // The feed's lead: a report is due this long after it arrives.
  constexpr int32_t LEAD_TICKS = 1000;
  engine.tickCount = 100000;
  const int32_t startTick = engine.tickCount;
  const auto asReport = [&](const Line& l) {
    TrafficReport t = report();
    t.timestamp = l.timestamp;
    t.position.latitude = l.latitude;
    t.position.longitude = l.longitude;
    t.position.altitude = l.altitudeFt;
    t.position.airborne = l.altitudeFt > 0;
    t.position.verticalSpeed = l.verticalSpeedFpm;
    t.position.track = l.track;
    t.position.groundSpeed = l.speedKt;
    t.position.dueTick = startTick + static_cast<int32_t>(std::lround((l.timestamp - lines[0].timestamp) * 100)) +
                         LEAD_TICKS;
    return t;
  };
  LiveAircraft& a = activeAircraft(asReport(lines[0]));
  a.phase = FlightPhase::taxi;
  a.onGround = true;
  a.latitude = lines[0].latitude;
  a.longitude = lines[0].longitude;
  a.altitude = 2180;
  a.heading = 182 * DEG_TO_RAD;
  const auto runUntil = [&](int32_t tick) {
    while (engine.tickCount.load() < tick && a.simState == SimState::active) {
      updateLiveAc(engine, a);
      engine.tickCount += 1;
    }
  };
  for (std::size_t i = 1; i < std::size(lines); ++i) {
    runUntil(startTick + static_cast<int32_t>(std::lround((lines[i].timestamp - lines[0].timestamp) * 100)));
    ASSERT_EQ(a.simState, SimState::active) << "before line " << i;
    take(asReport(lines[i]));
  }
  const Line& last = lines[std::size(lines) - 1];
  runUntil(asReport(last).position.dueTick);
  ASSERT_EQ(a.simState, SimState::active);
  EXPECT_TRUE(a.phase == FlightPhase::take_off || a.phase == FlightPhase::flying) << flightPhaseName(a.phase);
  EXPECT_FALSE(a.onGround);
  EXPECT_LT(gf_distanceNm({a.latitude, a.longitude}, {last.latitude, last.longitude}) * METERS_PER_NM, 1000)
      << "the aircraft follows its climb-out";

  // A standing aircraft's single report at 90 kt, followed by standing ones
  // again, is a glitch.
  engine.liveAircraft.clear();
  LiveAircraft& standing = activeAircraft(asReport(lines[3]));
  standing.phase = FlightPhase::taxi;
  standing.onGround = true;
  Line glitch = lines[4];
  glitch.longitude -= 0.004;
  glitch.speedKt = 90;
  glitch.track = 270;
  take(asReport(glitch));
  take(asReport(lines[5]));
  for (const PositionReport& p : standing.positions) EXPECT_LT(p.groundSpeed, 5);
  EXPECT_FALSE(standing.speedJump.has_value());
}

// The same B737 climbing away and turning left from 270 to 200 degrees, its
// reports 10 s apart, so that its stream mostly holds two positions. The
// heading follows the way the aircraft moves: it is more than 30 degrees off
// the direction of motion in under 2 % of the ticks (kept, it would point
// west while the aircraft flies south).
TEST_F(TrafficIntake, AnAirborneAircraftWithTwoQueuedPositionsHeadsTheWayItMoves) {
  struct Line {
    double timestamp, latitude, longitude, altitudeFt, verticalSpeedFpm, track, speedKt;
  };
  const Line lines[] = {
      {1551820394.43, 36.0762, -115.1749, 2925, 2432, 268, 190},
      {1551820404.19, 36.0761, -115.1848, 3325, 2560, 270, 187},
      {1551820413.94, 36.0761, -115.1875, 3425, 2112, 270, 187},
      {1551820423.73, 36.0763, -115.2046, 3875, 1344, 270, 196},
      {1551820433.52, 36.0763, -115.2114, 3975, 768, 269, 205},
      {1551820443.30, 36.0761, -115.2262, 4150, 1280, 265, 221},
      {1551820453.05, 36.0730, -115.2410, 4400, 704, 247, 234},
      {1551820463.03, 36.0679, -115.2510, 4550, 1344, 232, 243},
      {1551820473.28, 36.0565, -115.2619, 4775, 1216, 208, 257},
      {1551820482.06, 36.0529, -115.2638, 4875, 2432, 202, 259},
      {1551820491.82, 36.0400, -115.2694, 5450, 2688, 200, 256},
      {1551820502.36, 36.0293, -115.2744, 5850, 2304, 201, 259},
      {1551820511.12, 36.0163, -115.2807, 6350, 2880, 201, 261},
      {1551820520.89, 36.0056, -115.2858, 6775, 2688, 201, 263},
  };
  constexpr int32_t LEAD_TICKS = 1000;
  engine.tickCount = 100000;
  const int32_t startTick = engine.tickCount;
  const auto ticksAfterStart = [&](const Line& l) {
    return static_cast<int32_t>(std::lround((l.timestamp - lines[0].timestamp) * 100));
  };
  const auto asReport = [&](const Line& l) {
    TrafficReport t = report();
    t.timestamp = l.timestamp;
    t.position.latitude = l.latitude;
    t.position.longitude = l.longitude;
    t.position.altitude = l.altitudeFt;
    t.position.verticalSpeed = l.verticalSpeedFpm;
    t.position.track = l.track;
    t.position.groundSpeed = l.speedKt;
    t.position.trueAirspeed = l.speedKt;
    t.position.dueTick = startTick + ticksAfterStart(l) + LEAD_TICKS;
    return t;
  };
  LiveAircraft& a = activeAircraft(asReport(lines[0]));
  a.latitude = lines[0].latitude;
  a.longitude = lines[0].longitude;
  a.altitude = lines[0].altitudeFt;
  a.aboveGround = lines[0].altitudeFt - 2180;
  a.heading = lines[0].track * DEG_TO_RAD;
  int moving = 0;
  int off = 0;
  std::size_t next = 1;
  const int32_t endTick = startTick + ticksAfterStart(lines[std::size(lines) - 1]) + LEAD_TICKS;
  while (engine.tickCount.load() < endTick && a.simState == SimState::active) {
    while (next < std::size(lines) && engine.tickCount.load() >= startTick + ticksAfterStart(lines[next]))
      take(asReport(lines[next++]));
    const LatLon before{a.latitude, a.longitude};
    updateLiveAc(engine, a);
    engine.tickCount += 1;
    const LatLon after{a.latitude, a.longitude};
    if (gf_distanceNm(before, after) * METERS_PER_NM < 0.5) continue;
    ++moving;
    const double motionDeg = gf_bearing(before, after) * RAD_TO_DEG;
    if (std::abs(gf_angleDifferenceDeg(a.heading * RAD_TO_DEG, motionDeg)) > 30) ++off;
  }
  ASSERT_EQ(a.simState, SimState::active);
  ASSERT_GT(moving, 10000);
  EXPECT_LT(off, moving / 50) << off << " of " << moving << " ticks more than 30 degrees off";
  EXPECT_LT(std::abs(gf_angleDifferenceDeg(a.heading * RAD_TO_DEG, 201)), 15) << "it heads south-south-west at the end";
}

// A reported line as a replay of RealTraffic's lines delivered it: when it
// came (seconds into the replay) and what it said.
struct FedLine {
  double receivedS, timestamp, latitude, longitude, altitudeFt, verticalSpeedFpm, track, speedKt;
};

// How an airborne aircraft fed lines followed them: how far it was from
// each report (the first one excepted) when the report fell due, in metres,
// and the slowest it flew over a second once the second report was due.
struct Followed {
  std::vector<int> offM;
  double slowestKt = 1e9;
};

// An airborne aircraft fed LINES at their reception times, each due 30 s
// after it came.
Followed lf_follow(TrafficState& engine, IntakeWorld& links, const std::vector<FedLine>& lines, double fieldFt,
                   SizeClass sizeClass = SizeClass::Large) {
  constexpr int32_t DUE_AFTER_TICKS = 3000;
  engine.tickCount = 100000;
  const int32_t startTick = engine.tickCount;
  const auto receivedTick = [&](const FedLine& l) {
    return startTick + static_cast<int32_t>(std::lround((l.receivedS - lines[0].receivedS) * 100));
  };
  const auto asReport = [&](const FedLine& l) {
    TrafficReport t;
    t.identity.airline = "DLH";
    t.identity.type = "A320";
    t.identity.callsign = "DLH4AB";
    t.hexid = HEXID;
    t.timestamp = l.timestamp;
    t.position.latitude = l.latitude;
    t.position.longitude = l.longitude;
    t.position.altitude = l.altitudeFt;
    t.position.airborne = true;
    t.position.verticalSpeed = l.verticalSpeedFpm;
    t.position.track = l.track;
    t.position.groundSpeed = l.speedKt;
    t.position.trueAirspeed = l.speedKt;
    t.position.dueTick = receivedTick(l) + DUE_AFTER_TICKS;
    return t;
  };
  const auto take = [&](TrafficReport t) {
    links.apply();
    trafficIntake(engine, std::move(t));
  };
  take(asReport(lines[0]));
  LiveAircraft& a = engine.liveAircraft.front();
  a.simState = SimState::active;
  a.phase = FlightPhase::flying;
  a.objectId = 17;
  a.sizeClass = sizeClass;
  a.latitude = lines[0].latitude;
  a.longitude = lines[0].longitude;
  a.altitude = lines[0].altitudeFt;
  a.aboveGround = lines[0].altitudeFt - fieldFt;
  a.heading = lines[0].track * DEG_TO_RAD;
  std::size_t next = 1;
  std::size_t due = 1;
  Followed followed;
  LatLon secondAgo{a.latitude, a.longitude};
  const int32_t endTick = asReport(lines.back()).position.dueTick;
  while (engine.tickCount.load() <= endTick && a.simState == SimState::active) {
    while (next < lines.size() && engine.tickCount.load() >= receivedTick(lines[next])) take(asReport(lines[next++]));
    while (due < lines.size() && engine.tickCount.load() == asReport(lines[due]).position.dueTick) {
      const FedLine& l = lines[due++];
      followed.offM.push_back(
          static_cast<int>(gf_distanceNm({a.latitude, a.longitude}, {l.latitude, l.longitude}) * METERS_PER_NM));
    }
    if ((engine.tickCount.load() - startTick) % 100 == 0) {
      const LatLon here{a.latitude, a.longitude};
      if (due > 1) followed.slowestKt = std::min(followed.slowestKt, gf_distanceNm(secondAgo, here) * 3600);
      secondAgo = here;
    }
    updateLiveAc(engine, a);
    engine.tickCount += 1;
  }
  EXPECT_EQ(a.simState, SimState::active);
  return followed;
}

// An A320 climbing out of Los Angeles, as a replay of RealTraffic's lines
// delivered it: the lines come in bursts, so that two reports 20 s apart may
// be 39 s or 7 s apart in the aircraft's own time, and the distance between
// them is anything from a third to twice what the reported speed covers in
// the interval. The aircraft is where each report says when the report falls
// due (30 s after it came); timed by the reported speed it was up to 1 km
// off.
TEST_F(TrafficIntake, AnAirborneAircraftWhoseReportsComeInBurstsIsAtEachReportWhenItFallsDue) {
  const std::vector<FedLine> lines = {
      {551, 1592424107, 33.9351, -118.4296, 1350, 1280, 261, 170},
      {569, 1592424119, 33.9335, -118.4426, 1625, 1088, 260, 185},
      {592, 1592424136, 33.9292, -118.4608, 1850, 640, 244, 211},
      {612, 1592424175, 33.9050, -118.5011, 3375, 2816, 231, 237},
      {632, 1592424182, 33.8997, -118.5086, 3650, 1792, 229, 242},
      {641, 1592424204, 33.8790, -118.5286, 4100, 2176, 204, 276},
      {649, 1592424216, 33.8637, -118.5324, 4625, 2816, 184, 282},
      {672, 1592424227, 33.8506, -118.5324, 5150, 3840, 178, 284},
      {681, 1592424241, 33.8315, -118.5313, 6000, 3648, 176, 282},
      {701, 1592424257, 33.8109, -118.5294, 6975, 2368, 175, 278},
  };
  const std::vector<int> offM = lf_follow(engine, links, lines, 125).offM;
  ASSERT_EQ(offM.size(), lines.size() - 1);
  EXPECT_LT(*std::max_element(offM.begin(), offM.end()), 100) << ::testing::PrintToString(offM);
}

// A Cessna over the desert west of Las Vegas, as RealTraffic sent it: the
// feed lost it and repeated its last position for 88 s (the program takes
// none of the repeats and coasts on), then reported it 7 km on, turned
// around. The first report after the gap ends the coasting, and the aircraft
// catches up with its reports within a few of them at up to three times its
// speed; it used to creep after them more than 3 km behind for a minute and
// a half.
TEST_F(TrafficIntake, AnAircraftThatCoastedThroughAGapInItsReportsCatchesUpWithThemSoon) {
  std::vector<FedLine> lines = {
      {156.2, 1551819555.83, 36.4790, -115.6162, 7700, 320, 226, 70},
      {165.9, 1551819565.60, 36.4787, -115.6173, 7800, 448, 251, 64},
      {185.5, 1551819585.14, 36.4766, -115.6247, 7800, 448, 251, 64},
      {195.2, 1551819594.90, 36.4757, -115.6282, 7800, 448, 251, 64},
  };
  for (double s = 205.8; s < 280; s += 9.78)  // the repeats
    lines.push_back({s, 1551819399.67 + s, 36.4757, -115.6282, 7800, 448, 251, 64});
  for (const FedLine& l : std::initializer_list<FedLine>{
           {283.0, 1551819682.64, 36.4779, -115.5490, 7400, -576, 108, 112},
           {292.8, 1551819692.41, 36.4758, -115.5434, 7400, -256, 118, 106},
           {302.5, 1551819702.18, 36.4733, -115.5378, 7400, -384, 121, 107},
           {312.3, 1551819711.97, 36.4709, -115.5323, 7500, 576, 117, 110},
           {322.1, 1551819721.76, 36.4684, -115.5272, 7500, -960, 123, 113},
           {331.9, 1551819731.58, 36.4652, -115.5211, 7400, 192, 123, 118},
           {341.8, 1551819741.43, 36.4622, -115.5159, 7500, 320, 125, 117},
           {352.0, 1551819751.70, 36.4592, -115.5105, 7400, 128, 124, 113},
           {360.8, 1551819760.46, 36.4558, -115.5049, 7500, 64, 128, 112},
       })
    lines.push_back(l);
  const std::vector<int> offM = lf_follow(engine, links, lines, 2181).offM;
  ASSERT_EQ(offM.size(), lines.size() - 1);
  const std::size_t afterGap = lines.size() - 9 - 1;  // the first report after the gap, counted from the second line
  for (std::size_t i = afterGap + 3; i < offM.size(); ++i)
    EXPECT_LT(offM[i], 300) << "report " << i - afterGap << " after the gap: " << ::testing::PrintToString(offM);
}

// A tour helicopter east of Las Vegas at 135 kt, as RealTraffic sent it: now
// and then the feed repeats its last position (the same place at 138 kt).
// A repeat is no hover: the helicopter flies on to the next report, where it
// is when that report falls due, instead of stopping at each repeat and
// dashing on after it.
TEST_F(TrafficIntake, AHelicoptersRepeatedPositionIsNoHover) {
  const std::vector<FedLine> lines = {
      {634.3, 1551820033.97, 36.0762, -114.4800, 3400, -192, 87, 138},
      {644.1, 1551820043.77, 36.0762, -114.4800, 3400, -192, 87, 138},
      {654.7, 1551820054.34, 36.0766, -114.4583, 3425, -192, 88, 136},
      {663.5, 1551820063.13, 36.0768, -114.4502, 3425, 64, 87, 135},
      {673.2, 1551820072.89, 36.0771, -114.4425, 3425, -64, 87, 134},
      {683.0, 1551820082.69, 36.0773, -114.4383, 3425, -128, 86, 135},
      {692.8, 1551820092.46, 36.0777, -114.4306, 3425, 128, 86, 132},
      {703.4, 1551820103.06, 36.0782, -114.4232, 3425, -64, 85, 131},
      {712.2, 1551820111.82, 36.0786, -114.4161, 3425, 0, 85, 132},
      {721.9, 1551820121.58, 36.0786, -114.4161, 3425, 0, 85, 132},
      {731.7, 1551820131.34, 36.0786, -114.4161, 3425, 0, 85, 132},
      {741.4, 1551820141.11, 36.0798, -114.4001, 3425, 0, 85, 132},
      {752.0, 1551820151.68, 36.0803, -114.3924, 3425, 0, 85, 132},
  };
  const Followed followed = lf_follow(engine, links, lines, 2181, SizeClass::Rotorcraft);
  EXPECT_GT(followed.slowestKt, 60) << "it stood still at a repeat";
  const std::vector<int>& offM = followed.offM;
  ASSERT_EQ(offM.size(), lines.size() - 1);
  for (std::size_t i = 0; i < offM.size(); ++i) {
    const FedLine& l = lines[i + 1];
    const FedLine& before = lines[i];
    if (l.latitude == before.latitude && l.longitude == before.longitude) continue;  // a repeat
    EXPECT_LT(offM[i], 300) << "report " << i + 1 << ": " << ::testing::PrintToString(offM);
  }
}

// An aircraft that holds in place because its reports stopped sets off along
// the next report at that report's speed: a departure whose next report is
// already the climb (RealTraffic skipped the roll) climbs away from the hold
// instead of being removed and created again in the air, and a taxiing
// aircraft is not held back by the hold's own 0 kt. Each reaches the report
// within a few seconds of the time its reported speed takes.
TEST_F(TrafficIntake, AnAircraftLeavesAHoldAlongTheNextReportAtItsSpeed) {
  struct Case {
    const char* what;
    double aheadM, speedKt, altitudeFt;
  };
  const Case cases[] = {
      {"a departure's first report is the climb", 1500, 158, 900},
      {"a taxiing aircraft moves on", 200, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    engine.tickCount = 100000;
    const double trackRad = 261 * DEG_TO_RAD;
    TrafficReport lined = report();
    lined.position.altitude = 0;
    lined.position.airborne = false;
    lined.position.groundSpeed = 22;
    lined.position.track = 261;
    lined.position.dueTick = engine.tickCount;
    LiveAircraft& a = activeAircraft(lined);
    a.phase = FlightPhase::taxi;
    a.onGround = true;
    a.latitude = lined.position.latitude;
    a.longitude = lined.position.longitude;
    a.heading = trackRad;
    const auto run = [&](int32_t untilTick) {
      while (engine.tickCount.load() < untilTick && a.simState == SimState::active) {
        updateLiveAc(engine, a);
        engine.tickCount += 1;
      }
    };
    run(engine.tickCount + 1800);
    ASSERT_TRUE(a.holding) << "the stream ran dry";

    const LatLon to = gf_destinationPoint({lined.position.latitude, lined.position.longitude}, trackRad,
                                          c.aheadM * FEET_PER_METER);
    TrafficReport next = lined;
    next.timestamp += 40;
    next.position.latitude = to.lat;
    next.position.longitude = to.lon;
    next.position.groundSpeed = c.speedKt;
    next.position.altitude = c.altitudeFt;
    next.position.airborne = c.altitudeFt > 0;
    next.position.verticalSpeed = c.altitudeFt > 0 ? 2400 : 0;
    next.position.dueTick = engine.tickCount + 2000;
    take(next);
    ASSERT_EQ(a.simState, SimState::active) << "a report that leaves the hold is no reason to remove the aircraft";
    EXPECT_FALSE(a.holding);

    const double takesTicks = c.aheadM / (c.speedKt * METERS_PER_NM / 3600) * 100;
    run(engine.tickCount + static_cast<int32_t>(takesTicks) + 300);
    ASSERT_EQ(a.simState, SimState::active);
    EXPECT_LT(gf_distanceNm({a.latitude, a.longitude}, to) * METERS_PER_NM, 0.1 * c.aheadM)
        << "at the report's speed the aircraft is there by now";
  }
}

// Taxiing aircraft's reports at Los Angeles, 44 and 46 s apart: the stream
// runs dry at the first, so the aircraft holds there, and the next one lies
// 330 m or 400 m on along the taxiway at 17-19 kt. That is taxiing on, not a
// report that wandered off from the hold: the aircraft follows it, also when
// it got to the first position 10 s after that was due (its late margin) and
// so began to hold later. A report beyond the threshold that its speed cannot
// have covered still removes the aircraft, with a line in the log.
TEST_F(TrafficIntake, AHoldingAircraftFollowsTheNextReportItsSpeedReaches) {
  struct Fix {
    double latitude, longitude, groundSpeedKt, trackDeg;
  };
  struct Case {
    const char* what;
    const char* callsign;
    Fix held;
    Fix next;
    int32_t apartS, lateS;
    bool removed;
  };
  const Case cases[] = {
      // AITFC,11234981,33.9391,-118.3971,0,0,1,75,26,AAL9735,B789,...,1592423671
      // AITFC,11234981,33.9394,-118.3935,0,0,1,70,19,AAL9735,B789,...,1592423715
      {"the next report on the taxiway", "AAL9735", {33.9391, -118.3971, 26, 75}, {33.9394, -118.3935, 19, 70}, 44,
       0, false},
      // AITFC,9015604,33.9339,-118.4047,0,0,1,84,16,EVA620,B77L,B-16785,TPE,LAX,1592423803
      // AITFC,9015604,33.9343,-118.4004,0,0,1,81,17,EVA620,B77L,B-16785,TPE,LAX,1592423849
      {"held from 10 s late", "EVA620", {33.9339, -118.4047, 16, 84}, {33.9343, -118.4004, 17, 81}, 46, 10, false},
      {"a report 2 km off at 19 kt", "AAL9735", {33.9391, -118.3971, 26, 75}, {33.9394, -118.3750, 19, 70}, 44, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    engine.removalQueue.clear();
    engine.tickCount = 100000;
    const int32_t t0 = engine.tickCount;
    TrafficReport held = report(0xAB6EA5, c.callsign, "A320", 1592423671);
    held.position.latitude = c.held.latitude;
    held.position.longitude = c.held.longitude;
    held.position.altitude = 0;
    held.position.airborne = false;
    held.position.groundSpeed = c.held.groundSpeedKt;
    held.position.track = c.held.trackDeg;
    held.position.dueTick = t0 - c.lateS * 100;
    LiveAircraft& a = activeAircraft(held);
    a.phase = FlightPhase::taxi;
    a.onGround = true;
    a.latitude = held.position.latitude;
    a.longitude = held.position.longitude;
    a.heading = c.held.trackDeg * DEG_TO_RAD;
    // The aircraft gets there now, late.
    a.positions.front().dueTick = t0;
    const auto run = [&](int32_t untilTick) {
      while (engine.tickCount.load() < untilTick && a.simState == SimState::active) {
        updateLiveAc(engine, a);
        engine.tickCount += 1;
      }
    };
    TrafficReport next = held;
    next.timestamp += c.apartS;
    next.position.latitude = c.next.latitude;
    next.position.longitude = c.next.longitude;
    next.position.groundSpeed = c.next.groundSpeedKt;
    next.position.track = c.next.trackDeg;
    next.position.dueTick = held.position.dueTick + c.apartS * 100;
    run(next.position.dueTick - 3000);
    ASSERT_TRUE(a.holding) << "the stream ran dry";
    take(next);
    if (c.removed) {
      EXPECT_EQ(a.simState, SimState::removingfromsim);
      EXPECT_NE(logText().find("AAL9735  removed, reported 2038 m from where it holds"), std::string::npos)
          << logText();
      continue;
    }
    ASSERT_EQ(a.simState, SimState::active) << "taxiing on after a pause is no reason to remove the aircraft";
    EXPECT_FALSE(a.holding);
    run(next.position.dueTick + 1500);
    ASSERT_EQ(a.simState, SimState::active);
    EXPECT_LT(gf_distanceNm({a.latitude, a.longitude}, {c.next.latitude, c.next.longitude}) * METERS_PER_NM, 30.0)
        << "the aircraft taxied on to the report";
  }
}

}  // namespace
}  // namespace qhv
