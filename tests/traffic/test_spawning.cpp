// Spawning: the buffer stage's lead times and rules, the room under
// MAX_LIVE_SEL with the farthest aircraft replaced, the hold-back near the
// user aircraft, the first attitude of a spawned aircraft, and the ghosts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "aircraft/user_aircraft.h"
#include "engine_fixture.h"
#include "foundation/geometry.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/creation_failures.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/sim_events.h"
#include "parking/static_parking_program.h"
#include "removal/removal_rules.h"
#include "traffic/sim_event_handling.h"
#include "traffic/spawning.h"
#include "traffic/traffic_engine.h"

namespace qhv {
namespace {

using test::EngineTest;

// All positions in these tests are offsets in metres from this point, which also serves as the
// user's place or as a stand where a test needs one.
constexpr double LAT = 50.0;
constexpr double LON = 8.5;
// One degree of latitude is 60 nautical miles of 1852 m, so 111120 m.
constexpr double M_PER_DEG = 1852.0 * 60.0;
constexpr const char* TITLE = "Stand-in A320 DLH";

// Turns metres north and east of LAT/LON into a report. A degree of longitude shrinks with the
// cosine of the latitude, so the eastward offset is divided by it: 800 m east at 50 degrees is
// about 0.0112 degrees, against 0.0072 for 800 m north. An airborne report is at 5000 ft, one on
// the ground at 0. Track, vertical speed and the stationary flag keep their defaults until a test
// sets them.
PositionReport lf_report(double northM, int32_t dueTick, bool airborne, double groundSpeed, double eastM = 0) {
  PositionReport p;
  p.latitude = LAT + northM / M_PER_DEG;
  p.longitude = LON + eastM / (M_PER_DEG * std::cos(LAT * DEG_TO_RAD));
  p.airborne = airborne;
  p.altitude = airborne ? 5000 : 0;
  p.groundSpeed = groundSpeed;
  p.dueTick = dueTick;
  return p;
}

// Queues one event and drains the queue at once. The object id is 0, as for a creation that
// produced no object, so the record is found by its hexid. The record may be gone on return, and
// references to it with it.
void lf_simulatorEvent(TrafficState& traffic, uint32_t hexid, SimEventKind kind) {
  gf_appendSimEvent({0, hexid, 0, kind, 0, 0});
  handleSimEvents(traffic);
}

// The tests put records straight into the live list, set tickCount by hand and call the stage
// under test themselves, so no clock runs between two steps and each result belongs to one call.
class Spawning : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // These parameters are globals that tests below change, so each test starts from a limit far
    // above its number of aircraft and from no blocked callsign.
    MAX_LIVE_SEL.value = 500;
    BLOCK_CALLSIGN.value = std::string();
    // The user far away, in the air, so that nothing is held back.
    user(LAT + 5, LON, 30000, false);
    // The helpers return references into this vector, and tests keep them while adding more
    // records. Growing past the capacity would move the records and leave those references
    // dangling; the fullest test here holds 20.
    engine.liveAircraft.reserve(64);
  }
  // Sets the user's position and, separately, the run's on-ground flag; both must agree for the
  // spawn rules to see one consistent user. In the air the height above ground equals the
  // altitude, so the terrain counts as sea level. The heading is in radians, 0 being north.
  static void user(double lat, double lon, double altitudeFt, bool onGround, double headingRad = 0,
                   double groundSpeed = 0) {
    UserAircraft u;
    u.latitude = lat;
    u.longitude = lon;
    u.altitude = altitudeFt;
    u.altitudeAboveGround = onGround ? 0 : altitudeFt;
    u.heading = headingRad;
    u.groundVelocity = groundSpeed;
    gf_userAircraft().setPosition(u);
    gf_run().userOnGround = onGround;
  }
  // A buffered aircraft with a two-position stream and a cached livery.
  LiveAircraft& buffered(uint32_t hexid, std::vector<PositionReport> stream, std::string callsign = "DLH4AB",
                         std::string registration = "D-AIPA") {
    AircraftIdentity identity;
    identity.airline = "DLH";
    identity.type = "A320";
    identity.callsign = std::move(callsign);
    identity.registration = std::move(registration);
    LiveAircraft a(AircraftData(std::move(identity), SizeClass::Large, 0.018), stream.front(), 0);
    // The record was built from the first report alone; assigning the whole stream afterwards
    // makes the queue exactly what the test passed in. The stream must not be empty, since its
    // front is read above.
    a.positions.assign(stream.begin(), stream.end());
    a.hexid = hexid;
    // With a title cached under the hexid the buffer stage gets past the livery step; a test of a
    // missing livery has to forget it again.
    gf_creationFailures().cacheLivery(hexid, TITLE);
    engine.liveAircraft.push_back(std::move(a));
    return engine.liveAircraft.back();
  }
  // Builds a buffered record and then sets by hand what a finished creation would have left: the
  // active state, an object id and a current position. The id comes from the last three decimal
  // digits of the hexid plus 100, so it is not 0, and neighbouring hexids get different ids and
  // callsigns: 0x400000 is 4194304 and gives ACT304 with object 404.
  LiveAircraft& activeAt(uint32_t hexid, double northNm) {
    LiveAircraft& a = buffered(hexid, {lf_report(northNm * 1852, 0, true, 300), lf_report(northNm * 1852 + 500, 1, true, 300)},
                               fmt::format("ACT{}", hexid % 1000));
    a.simState = SimState::active;
    a.objectId = static_cast<int32_t>(hexid % 1000) + 100;
    a.latitude = a.positions.front().latitude;
    a.longitude = a.positions.front().longitude;
    return a;
  }

  // The program's own traffic state: the max-park limit works on it.
  TrafficState& engine = gf_trafficState();
};

TEST_F(Spawning, TheLeadTimeIs100TicksInTheAirOrStandingAnd300TaxiingBeforeTheFirstDueTick) {
  struct Case {
    const char* what;
    bool airborne;
    double groundSpeed;
    int32_t earliest;
  };
  // Due at tick 5000, the first position lets the aircraft spawn from 5000 - 100 = 4900, or from
  // 5000 - 300 = 4700 when it taxies. On the ground the speed alone tells the taxiing case from
  // the standing one.
  for (const Case& c : {Case{"airborne", true, 300, 4900}, Case{"taxiing", false, 10, 4700},
                        Case{"standing", false, 0, 4900}}) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    engine.AddingStack.clear();
    LiveAircraft& a = buffered(0x3C0001, {lf_report(0, 5000, c.airborne, c.groundSpeed),
                                          lf_report(100, 5100, c.airborne, c.groundSpeed)});
    // One tick too early nothing may change: the record stays in the buffer and keeps both
    // positions, so waiting for the lead time costs no report.
    engine.tickCount = c.earliest - 1;
    bufferStage(engine, a);
    EXPECT_EQ(a.simState, SimState::buffer);
    EXPECT_EQ(a.positions.size(), 2u);
    engine.tickCount = c.earliest;
    bufferStage(engine, a);
    EXPECT_EQ(a.simState, SimState::adding2sim);
    EXPECT_EQ(engine.AddingStack, std::vector<uint32_t>{0x3C0001});
    EXPECT_EQ(a.liveryTitle, TITLE);
  }
}

TEST_F(Spawning, TheBufferRulesDiscardOrWait) {
  struct Case {
    const char* what;
    bool erased;
    std::size_t positionsAfter;
  };
  // Every row starts from the same aircraft with three positions, which would spawn, and prepare
  // changes what the row is about. The outcome is read from the record: the erase flag means
  // discarded, two positions left mean that the first was dropped and the aircraft waits for the
  // next one, three without the flag mean a spawn.
  const auto run = [&](const char* what, auto prepare, bool erased, std::size_t positionsAfter) {
    SCOPED_TRACE(what);
    engine.liveAircraft.clear();
    engine.AddingStack.clear();
    engine.liveCreationQueue.clear();
    engine.ghostCallsigns.clear();
    MAX_LIVE_SEL.value = 500;
    BLOCK_CALLSIGN.value = std::string();
    engine.tickCount = 10000;
    LiveAircraft& a = buffered(0x3C0002, {lf_report(0, 10000, true, 300), lf_report(800, 10300, true, 300),
                                          lf_report(1600, 10600, true, 300)});
    prepare(a);
    bufferStage(engine, a);
    EXPECT_EQ(a.erase, erased);
    EXPECT_EQ(a.positions.size(), positionsAfter);
    // The condition covers the whole "or": a discarded aircraft and a waiting one both remain in
    // the buffer state. Discarding just sets the flag; the record is still in the list and can be
    // read here.
    EXPECT_EQ(a.simState, erased || positionsAfter < 3 ? SimState::buffer : SimState::adding2sim);
  };
  run("one position", [](LiveAircraft& a) { a.positions.resize(1); }, true, 1);
  // The remembered callsign alone is enough: no aircraft with the plain callsign is flying here.
  run("a remembered ghost", [&](LiveAircraft& a) {
    a.callsign = "DLH4AB_";
    engine.ghostCallsigns.push_back("DLH4AB_");
  }, true, 3);
  run("airborne and ground positions", [](LiveAircraft& a) { a.positions[1].airborne = false; }, false, 2);
  // A full creation queue delays the aircraft instead of discarding it; it loses its first
  // position and can try again from the second.
  run("eleven creations queued", [&](LiveAircraft&) { engine.liveCreationQueue.resize(11); }, false, 2);
  run("MAX_LIVE_SEL 0", [](LiveAircraft&) { MAX_LIVE_SEL.value = 0; }, true, 3);
  run("blocked callsign", [](LiveAircraft&) { BLOCK_CALLSIGN.value = std::string("DLH4AB"); }, true, 3);
  run("a failed model", [](LiveAircraft& a) { gf_creationFailures().addFailedModel(a.modelKey()); }, true, 3);
  // The run helper does not clear remembered failures, and the rows below build the same kind of
  // aircraft, so the failed model would discard them too.
  gf_creationFailures().resetForRun();
  run("a callsign of nine characters", [](LiveAircraft& a) { a.callsign = "DLH4ABCDE"; a.registration.clear(); },
      true, 3);
  // The unchanged aircraft spawns, which shows that the outcomes above come from what each row
  // prepared.
  run("spawns", [](LiveAircraft&) {}, false, 3);
}

TEST_F(Spawning, WithoutALiveryTheAircraftGoesAndItsModelIsRememberedOnlyWithARegistration) {
  engine.tickCount = 10000;
  for (const char* registration : {"D-AIPA", ""}) {
    SCOPED_TRACE(registration);
    // The first pass leaves its model remembered as failed; cleared here, it cannot decide the
    // second pass.
    gf_creationFailures().resetForRun();
    engine.liveAircraft.clear();
    LiveAircraft& a = buffered(0x3C0003, {lf_report(0, 10000, true, 300), lf_report(800, 10300, true, 300)},
                               "DLH4AB", registration);
    // Undoes the caching done by buffered, so the buffer stage finds no title for this hexid.
    gf_creationFailures().forgetLivery(0x3C0003);
    bufferStage(engine, a);
    EXPECT_TRUE(a.erase);
    // The comparison is true for the non-empty registration and false for the empty one, so both
    // passes share one check: the aircraft goes either way, but its model is remembered in the
    // first pass only.
    EXPECT_EQ(gf_creationFailures().isFailedModel(a.modelKey()), *registration != '\0');
  }
}

TEST_F(Spawning, AtTheLiveLimitANewAircraftReplacesOnlyOneMoreThanATenthOfAMileFarther) {
  MAX_LIVE_SEL.value = 10;
  user(LAT, LON, 30000, false);  // far above: nothing is held back
  for (uint32_t i = 0; i < 8; ++i) activeAt(0x400000 + i, 1.0 + 0.01 * i);  // 1 to 1.07 nm north
  // Eight active aircraft, one hexid on the adding stack and one queued creation make 8 + 1 + 1 =
  // 10, so the limit is reached before the newcomer arrives.
  engine.AddingStack = {0x500000};
  engine.liveCreationQueue.resize(1);
  engine.tickCount = 10000;
  // 1.0 nm away: none of the others lies more than 0.1 nm farther.
  LiveAircraft& near = buffered(0x3C0004, {lf_report(1.0 * 1852, 10000, true, 300), lf_report(1.0 * 1852 + 800, 10300, true, 300)});
  bufferStage(engine, near);
  EXPECT_TRUE(near.erase);
  EXPECT_TRUE(engine.removalQueue.empty());
  // 0.9 nm away: the one at 1.07 nm goes.
  LiveAircraft& nearer = buffered(0x3C0005, {lf_report(0.9 * 1852, 10000, true, 300), lf_report(0.9 * 1852 + 800, 10300, true, 300)},
                                  "DLH5CD");
  bufferStage(engine, nearer);
  EXPECT_EQ(nearer.simState, SimState::adding2sim);
  // The first one more than 0.1 nm beyond 0.9 nm counts; the others are not
  // 0.1 nm beyond it.
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < 8; ++i)
    if (engine.liveAircraft[i].simState == SimState::removingfromsim) gone.push_back(i);
  EXPECT_EQ(gone, std::vector<std::size_t>{0});
  EXPECT_EQ(engine.removalQueue.size(), 1u);
}

// A creation the simulator has not answered yet counts like a queued one: a
// busy simulator does not let the live count run past MAX_LIVE_SEL.
TEST_F(Spawning, ACreationNotYetAnsweredCountsAgainstTheLiveLimit) {
  MAX_LIVE_SEL.value = 10;
  user(LAT, LON, 30000, false);
  for (uint32_t i = 0; i < 9; ++i) activeAt(0x430000 + i, 1.0 + 0.01 * i);
  // This record is on neither the adding stack nor the creation queue, so it can be counted only
  // through its own state. The others lie at most 1.08 nm away, less than 0.1 nm beyond the
  // newcomer at 1.0 nm, so none makes room for it.
  LiveAircraft& sent = activeAt(0x430100, 1.0);
  sent.simState = SimState::adding2sim;  // its request went out, no answer yet
  sent.objectId = 0;
  engine.tickCount = 10000;
  LiveAircraft& newcomer = buffered(0x3C0011, {lf_report(1.0 * 1852, 10000, true, 300),
                                               lf_report(1.0 * 1852 + 800, 10300, true, 300)});
  bufferStage(engine, newcomer);
  EXPECT_TRUE(newcomer.erase) << "9 active and 1 on its way make 10";
  EXPECT_TRUE(engine.removalQueue.empty());
}

TEST_F(Spawning, ReplaceFarthestRemovesTheFarthestFirstAndKeepsTheFirstOfNearlyEqualOnes) {
  user(LAT, LON, 3000, false);
  // 18 aircraft from 1 to 4.4 nm, then one at 5.0 nm and one at 5.05 nm.
  for (uint32_t i = 0; i < 18; ++i) activeAt(0x410000 + i, 1.0 + 0.2 * i);
  activeAt(0x410100, 5.0);
  activeAt(0x410101, 5.05);
  // Lists the hexids in the order of the records, not in the order of removal. A record being
  // removed stays in the list, so the second call reports the earlier removal as well.
  const auto removed = [&] {
    std::vector<uint32_t> hexids;
    for (const auto& a : engine.liveAircraft)
      if (a.simState == SimState::removingfromsim) hexids.push_back(a.hexid);
    return hexids;
  };
  limitLiveCount(engine, 19);
  EXPECT_EQ(removed(), std::vector<uint32_t>{0x410100}) << "5.05 nm is not 0.1 nm farther than 5.0 nm, met first";
  // Of the 19 still active four more must go: 5.05 nm, then 4.4, 4.2 and 4.0 nm, which are the
  // hexids ending in 11, 10 and 0f. With the one removed before that makes five.
  limitLiveCount(engine, 15);
  EXPECT_EQ(removed(), (std::vector<uint32_t>{0x41000f, 0x410010, 0x410011, 0x410100, 0x410101}));
  // The farthest aircraft still active is now at 3.8 nm, so a newcomer at 5 nm has none to
  // replace; the function reports that with true.
  EXPECT_TRUE(replaceFarthest(engine, 5.0)) << "nothing active lies farther than a newcomer at 5 nm";
}

TEST_F(Spawning, NearTheUserTheSpawnIsHeldBackByTheGeometry) {
  struct Case {
    const char* what;
    bool userOnGround;
    double userAltFt;
    double northM, eastM;  // of the aircraft's first position from the user
    bool airborne;
    double trackDeg;
    double groundSpeed;
    double userSpeed;
    bool held;
  };
  // Rows come in near pairs that differ in one quantity, so each pins one limit. A track of 180
  // degrees from 3 nm north passes the user 100 m to the side in the first row and 2778 m in the
  // second. In the third the aircraft is at 5000 ft and the user at 2000 ft.
  const std::vector<Case> cases{
      {"air: heading line passes the user", false, 5000, 3 * 1852, 100, true, 180, 250, 250, true},
      {"air: line 1.5 nm to the side", false, 5000, 3 * 1852, 1.5 * 1852, true, 180, 250, 250, false},
      {"air: 3000 ft above", false, 2000, 3 * 1852, 100, true, 180, 250, 250, false},
      {"air: beyond 6 nm", false, 5000, 6.5 * 1852, 0, true, 180, 250, 250, false},
      {"air user, ground aircraft on the user's track", false, 500, 1852, 50, false, 0, 10, 140, true},
      {"air user, ground aircraft 300 m off the track", false, 500, 1852, 300, false, 0, 10, 140, false},
      {"ground user, ground aircraft 100 m away", true, 364, 100, 0, false, 0, 5, 0, true},
      {"ground user, ground aircraft 200 m away", true, 364, 200, 0, false, 0, 5, 0, false},
      {"ground user, airborne aircraft near", true, 364, 100, 0, true, 0, 150, 0, false},
  };
  COLLISION_USER_AIR.value = true;
  COLLISION_USER_GND.value = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    // The heading of 0 points the user north, so the ground aircraft 1852 m north lies ahead, 50 m
    // or 300 m beside the user's track.
    user(LAT, LON, c.userAltFt, c.userOnGround, 0, c.userSpeed);
    PositionReport first = lf_report(c.northM, 0, c.airborne, c.groundSpeed, c.eastM);
    first.altitude = c.airborne ? 5000 : 0;
    first.track = c.trackDeg;
    LiveAircraft& a = buffered(0x3C0006, {first, lf_report(c.northM - 500, 100, c.airborne, c.groundSpeed, c.eastM)});
    // The call does more than answer: when it holds the aircraft back it also takes the first
    // position off the queue. Calling it twice for one decision would cost a second position.
    EXPECT_EQ(deferNearUser(a), c.held);
    EXPECT_EQ(a.positions.size(), c.held ? 1u : 2u) << "a held spawn loses its first position";
  }
  COLLISION_USER_AIR.value = false;
  engine.liveAircraft.clear();
  user(LAT, LON, 5000, false);
  LiveAircraft& a = buffered(0x3C0007, {lf_report(3 * 1852, 0, true, 250), lf_report(2 * 1852, 100, true, 250)});
  // Same height and a track straight over the user, as in the first row of the table, so the
  // switch alone makes the difference.
  a.positions.front().track = 180;
  EXPECT_FALSE(deferNearUser(a)) << "COLLISION_USER_AIR off";
}

// While the user flies, an aircraft held back near the user spawns at its
// first position out of the user's way; it is not held back for good.
TEST_F(Spawning, AnAircraftHeldBackNearTheFlyingUserSpawnsOnceItIsClear) {
  COLLISION_USER_AIR.value = true;
  engine.tickCount = 10000;
  user(LAT, LON, 5000, false);
  // Flying south over the user, then 8 nm south of it.
  PositionReport over = lf_report(1852, 0, true, 250);
  PositionReport beyond = lf_report(-8 * 1852, 100, true, 250);
  PositionReport next = lf_report(-9 * 1852, 200, true, 250);
  // The due ticks 0 to 200 lie long before tick 10000, so the lead time holds nothing back and the
  // distance to the user decides alone.
  for (PositionReport* p : {&over, &beyond, &next}) {
    p->altitude = 5000;
    p->track = 180;
  }
  LiveAircraft& a = buffered(0x3C0010, {over, beyond, next});
  bufferStage(engine, a);
  EXPECT_EQ(a.simState, SimState::buffer) << "held back over the user";
  EXPECT_EQ(a.positions.size(), 2u);
  // The first call dropped the position over the user, so this one judges the aircraft by the
  // position 8 nm south, beyond the 6 nm range. One call moves on by one position at most.
  bufferStage(engine, a);
  EXPECT_EQ(a.simState, SimState::adding2sim) << "clear of the user: it spawns";
  EXPECT_FALSE(a.deferredNearUser);
  COLLISION_USER_AIR.value = false;
}

TEST_F(Spawning, TheFirstAttitudeComesFromTheFirstPositionAndTheBearingToTheSecond) {
  engine.tickCount = 10000;
  PositionReport first = lf_report(0, 10000, true, 300);
  first.verticalSpeed = 1200;
  first.trueAirspeed = 310;
  // The second position is 800 m east at the same latitude, so the bearing is east. The track
  // field of the report is not set, so the heading cannot come from it.
  LiveAircraft& a = buffered(0x3C0008, {first, lf_report(0, 10300, true, 300, 800)});
  bufferStage(engine, a);
  ASSERT_EQ(a.simState, SimState::adding2sim);
  EXPECT_EQ(a.phase, FlightPhase::flying);
  // A climb of 1200 ft/min gives -(3 + 4.4) = -7.4 degrees; negative pitch is nose up. The same
  // climb divided by 60 is the 20 ft/s checked below.
  EXPECT_NEAR(a.pitch * RAD_TO_DEG, -(3 + 2.2 * 1200 / 600), 1e-9);
  EXPECT_NEAR(a.heading * RAD_TO_DEG, 90, 0.01) << "toward the second position, east";
  EXPECT_DOUBLE_EQ(a.verticalSpeedFps, 20);
  EXPECT_DOUBLE_EQ(a.trueAirspeed, 310);
  EXPECT_EQ(engine.twinCheckQueue, std::deque<uint32_t>{0x3C0008});
  // A steep descent counts half, limited to -3000 ft/min.
  engine.liveAircraft.clear();
  first.verticalSpeed = -5000;
  LiveAircraft& b = buffered(0x3C0009, {first, lf_report(0, 10300, true, 300, 800)});
  bufferStage(engine, b);
  // The limit comes before the halving: -5000 becomes -3000 and then -1500 ft/min, which gives 2.5
  // degrees nose down. Halving first would leave -2500 ft/min and about 6.2 degrees.
  EXPECT_NEAR(b.pitch * RAD_TO_DEG, -(3 + 2.2 * -1500 / 600), 1e-9);
}

TEST_F(Spawning, AGhostIsDiscardedAndTheRealOneRemovesItsGhost) {
  engine.tickCount = 10000;
  LiveAircraft& real = activeAt(0x420001, 2.0);
  real.callsign = "ABC123";
  LiveAircraft& ghost = buffered(0x3C000A, {lf_report(0, 10000, true, 300), lf_report(800, 10300, true, 300)}, "ABC123_");
  // A trailing underscore on the callsign of an aircraft already flying marks the ghost. Here the
  // real one came first; below the order is reversed, and the ghost already in the simulator has
  // to be removed.
  bufferStage(engine, ghost);
  EXPECT_TRUE(ghost.erase) << "ABC123_ while ABC123 flies";

  engine.liveAircraft.clear();
  LiveAircraft& flyingGhost = activeAt(0x420002, 2.0);
  flyingGhost.callsign = "ABC123_";
  LiveAircraft& newcomer = buffered(0x3C000B, {lf_report(0, 10000, true, 300), lf_report(800, 10300, true, 300)}, "ABC123");
  bufferStage(engine, newcomer);
  EXPECT_EQ(newcomer.simState, SimState::adding2sim);
  EXPECT_EQ(engine.liveAircraft[0].simState, SimState::removingfromsim);
  // The removed ghost's callsign is remembered, so its next reports are discarded by the buffer
  // rule for remembered ghosts.
  EXPECT_EQ(engine.ghostCallsigns, std::vector<std::string>{"ABC123_"});
}

// An aircraft born standing on a stand holds it from its spawn on; when its
// creation never happens, the stand is free again for the next one, unless
// another live aircraft parked there holds it.
TEST_F(Spawning, AStandTakenAtBirthIsFreedWhenTheCreationNeverHappens) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything; they get
    // the state and the record as arguments.
    void (*end)(TrafficState&, LiveAircraft&);
    bool anotherParkedThere;
    bool occupiedAfter;
  };
  const auto withdrawn = [](TrafficState& t, LiveAircraft& a) {
    removeAircraftFromSim(t, a);
    updateAllLive(t);
  };
  const std::vector<Case> cases{
      {"taken back from the adding stack", withdrawn, false, false},
      {"taken back from the creation queue",
       [](TrafficState& t, LiveAircraft& a) {
         // Moves the aircraft on from the adding stack first, so that the removal meets it one
         // step later than in the row above.
         createFromAddingStack(t);
         removeAircraftFromSim(t, a);
         updateAllLive(t);
       },
       false, false},
      {"withdrawn when RealTraffic goes", [](TrafficState& t, LiveAircraft&) { withdrawLiveAircraft(t); }, false,
       false},
      {"refused by the simulator",
       [](TrafficState& t, LiveAircraft& a) {
         // Refusals last for the whole run: a title of this case's own.
         a.liveryTitle = "Stand-in A320 refused at birth";
         lf_simulatorEvent(t, a.hexid, SimEventKind::creation_failed);
       },
       false, false},
      {"dropped as stale",
       [](TrafficState& t, LiveAircraft& a) { lf_simulatorEvent(t, a.hexid, SimEventKind::creation_dropped); }, false,
       false},
      {"taken back while another live aircraft parks there",
       [](TrafficState& t, LiveAircraft& a) {
         removeAircraftFromSim(t, a);
         takeOutDiscardedLive(t);
       },
       true, true},
  };
  auto& park = gf_parkAirport();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh state, since the previous one ended with its record gone and its
    // stand freed or held.
    resetTraffic(engine);
    engine.tickCount = 10000;
    park.parkStands.clear();
    park.currentParkAirport.code = "EDDF";
    park.currentParkAirport.lat = LAT;
    park.currentParkAirport.lon = LON;
    park.parkStands.emplace_back("V12", std::vector<StandOption>{}, LAT, LON, 0.0, 40.0, false, false, false);
    park.parkStands.back().number = 1;
    PositionReport first = lf_report(0, 10000, false, 0);
    // Both positions are at the same spot and marked stationary, which makes the aircraft start
    // parked on the stand instead of taxiing.
    first.stationary = true;
    PositionReport second = lf_report(0, 10500, false, 0);
    second.stationary = true;
    LiveAircraft& a = buffered(0x3C0010, {first, second});
    bufferStage(engine, a);
    ASSERT_EQ(a.phase, FlightPhase::parked);
    ASSERT_EQ(a.simState, SimState::adding2sim);
    ASSERT_TRUE(park.parkStands[0].occupied) << "born on the stand";
    if (c.anotherParkedThere) {
      // Added after the aircraft under test, which therefore remains the front record that the
      // case is given.
      LiveAircraft& other = activeAt(0x420010, 0);
      other.phase = FlightPhase::parked;
      other.standNumber = 1;
    }
    // The case may erase the record, so the reference a must not be used afterwards; the check
    // looks the aircraft up by its hexid.
    c.end(engine, engine.liveAircraft.front());
    EXPECT_EQ(engine.findLive(0x3C0010), nullptr) << "the record went";
    EXPECT_EQ(park.parkStands[0].occupied, c.occupiedAfter);
  }
}

// With the max-park limit reached, a parked aircraft removed for it would be
// created again at its next report (RealTraffic keeps reporting it) and push
// the next one out, round robin: it stays out while it stands at its stand,
// and comes back once it moves or has been gone from the feed.
TEST_F(Spawning, AnAircraftRemovedForTheMaxParkLimitStaysOutWhileItStandsThere) {
  auto& park = gf_parkAirport();
  auto& parking = gf_staticParking();
  parking.maxParkLimit = 1;
  park.currentParkAirport.code = "EDDF";
  park.currentParkAirport.lat = LAT;
  park.currentParkAirport.lon = LON;
  park.parkStands.emplace_back("V12", std::vector<StandOption>{}, LAT, LON, 0.0, 40.0, false, false, false);
  park.parkStands.back().number = 1;
  park.parkStands.emplace_back("V14", std::vector<StandOption>{}, LAT + 100 / M_PER_DEG, LON, 0.0, 40.0, false,
                               false, false);
  park.parkStands.back().number = 2;
  engine.tickCount = 10000;
  // Two reports at one spot, both marked stationary: 0 m north is the first stand, 100 m north the
  // second.
  const auto standing = [](double northM, double eastM = 0) {
    std::vector<PositionReport> stream{lf_report(northM, 10000, false, 0, eastM), lf_report(northM, 10500, false, 0, eastM)};
    for (auto& p : stream) p.stationary = true;
    return stream;
  };

  LiveAircraft& first = activeAt(0x420020, 0);
  first.callsign = "DLH100";
  first.phase = FlightPhase::parked;
  first.standNumber = 1;
  first.standLatitude = LAT;
  first.standLongitude = LON;
  // The limit removes the longest parked aircraft, so this one needs a start time clearly before
  // that of the newcomer.
  first.parkedSince = std::chrono::steady_clock::now() - std::chrono::minutes(30);
  // Set by hand because activeAt bypasses the buffer stage, which otherwise takes the stand at the
  // spawn.
  park.parkStands[0].occupied = true;
  LiveAircraft& second = buffered(0x3C0020, standing(100), "DLH200");
  bufferStage(engine, second);
  ASSERT_EQ(second.phase, FlightPhase::parked);
  EXPECT_EQ(engine.liveAircraft[0].simState, SimState::removingfromsim) << "the longest parked goes";
  EXPECT_NE(logText().find("DLH100 live max park exceeded, removed"), std::string::npos);
  EXPECT_FALSE(park.parkStands[0].occupied);
  // The simulator took its object out; the second one is now in the simulator.
  engine.liveAircraft.erase(engine.liveAircraft.begin());
  engine.liveAircraft[0].simState = SimState::active;
  engine.liveAircraft[0].objectId = 201;

  LiveAircraft& again = buffered(0x420020, standing(0), "DLH100");
  bufferStage(engine, again);
  EXPECT_TRUE(again.erase) << "reported at its stand again: it stays out";
  EXPECT_EQ(engine.liveAircraft[0].simState, SimState::active) << "and pushes nobody out";
  EXPECT_FALSE(park.parkStands[0].occupied);
  // The buffer stage only flagged the record; it is taken out by hand so that the next attempt
  // with this hexid starts alone.
  engine.liveAircraft.pop_back();

  // Reported creeping at 2 kt around its stand, as parked aircraft often are.
  LiveAircraft& creeping =
      buffered(0x420020, {lf_report(0, 10000, false, 2), lf_report(4, 10500, false, 2)}, "DLH100");
  // Neither report is marked stationary here and they lie 4 m apart, so staying out depends on
  // being near the stand, not on the flag.
  bufferStage(engine, creeping);
  EXPECT_TRUE(creeping.erase) << "still at its stand";
  engine.liveAircraft.pop_back();

  // It taxis away: created again.
  std::vector<PositionReport> taxiing{lf_report(0, 10000, false, 12, 150), lf_report(0, 10500, false, 12, 200)};
  // 150 m east of its stand at 12 kt it counts as having left. Its spawn also drops the kept-out
  // entry, so a later stop is judged afresh.
  LiveAircraft& moving = buffered(0x420020, taxiing, "DLH100");
  bufferStage(engine, moving);
  EXPECT_EQ(moving.simState, SimState::adding2sim);
  EXPECT_EQ(moving.phase, FlightPhase::taxi);
  EXPECT_TRUE(parking.keptOutParked.empty());

  // Gone from the feed for longer than the allowance: it comes back.
  const auto t0 = std::chrono::steady_clock::now();
  // The entry holds the place and the time of the last report there. With an allowance of G
  // seconds, the report at G - 1 renews it, so the one at 2G - 2 is again only G - 1 later and
  // keeps the aircraft out. At 3G the gap is G + 2, too long.
  parking.keptOutParked[0x420030] = {{LAT, LON}, t0};
  const auto afterS = [t0](double s) { return t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s)); };
  EXPECT_TRUE(parking.keepsOutParked(0x420030, {LAT, LON}, true, afterS(MAX_PARK_OUT_GONE_S - 1)));
  EXPECT_TRUE(parking.keepsOutParked(0x420030, {LAT, LON}, true, afterS(2 * MAX_PARK_OUT_GONE_S - 2)))
      << "each report at the stand renews it";
  EXPECT_FALSE(parking.keepsOutParked(0x420030, {LAT, LON}, true, afterS(3 * MAX_PARK_OUT_GONE_S)));
  // Asking again gives the same answer: the report that let the aircraft back in did not renew the
  // entry.
  EXPECT_FALSE(parking.keepsOutParked(0x420030, {LAT, LON}, true, afterS(3 * MAX_PARK_OUT_GONE_S)));
}

}  // namespace
}  // namespace qhv
