// Collision avoidance around the user: the ground rules against live (G1) and
// static aircraft (G2), the runway rule (A1) and the air rule (A2) with the
// figures of their limits, and the switches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aircraft/user_aircraft.h"
#include "engine_fixture.h"
#include "foundation/geometry.h"
#include "foundation/parameter_catalogue.h"
#include "traffic/collision_avoidance.h"

namespace qhv {
namespace {

using test::EngineTest;

constexpr double LAT = 33.94;
constexpr double LON = -118.40;
constexpr double FT_PER_NM = 6076.11549;
// The user and the traffic in these tests share this half span, so a pair sums to 0.02 nm, about
// 122 ft.
constexpr double HALF_SPAN_NM = 0.01;

// NORTH_NM and EAST_NM from the user.
LatLon lf_offset(double northNm, double eastNm) {
  // A minute of latitude is one nautical mile; a degree of longitude spans 60 cos(LAT), about 49.8
  // nm here.
  return {LAT + northNm / 60.0, LON + eastNm / (60.0 * std::cos(LAT * DEG_TO_RAD))};
}

class CollisionAvoidance : public EngineTest {
 protected:
  // The switches are global and the check keeps state between calls, so both get a known start
  // before each test.
  void SetUp() override {
    EngineTest::SetUp();
    resetUserCollisionCheck();
    COLLISION_USER_GND.value = true;
    COLLISION_USER_AIR.value = true;
    COLLISION_LIVE_PARKED_GND.value = false;
    gf_userAircraft().setModel(HALF_SPAN_NM, SizeClass::Large);
    // Room for eight records keeps references from live() valid while more aircraft are appended;
    // clear() leaves that capacity in place.
    engine.liveAircraft.reserve(8);
  }
  void TearDown() override {
    COLLISION_USER_GND.value = saved[0];
    COLLISION_USER_AIR.value = saved[1];
    COLLISION_LIVE_PARKED_GND.value = saved[2];
    EngineTest::TearDown();
  }
  // With heading 0, the north offset of lf_offset lies ahead of the user and the east offset to
  // the right. The ground flag is not derived from aboveGroundFt, so callers must keep the two
  // consistent.
  static void user(bool onGround, double altitudeFt, double aboveGroundFt, LatLon at = {LAT, LON}) {
    UserAircraft u;
    u.latitude = at.lat;
    u.longitude = at.lon;
    u.altitude = altitudeFt;
    u.altitudeAboveGround = aboveGroundFt;
    u.heading = 0;  // north
    gf_userAircraft().setNewestSample(u);
    gf_run().userOnGround = onGround;
  }
  // Hex and object ids come from the list's size, so they are unique within one list and start
  // over after clear().
  LiveAircraft& live(LatLon at, bool onGround, double altitudeFt, double headingDeg) {
    LiveAircraft a(AircraftData(AircraftIdentity{}, SizeClass::Large, HALF_SPAN_NM), PositionReport{}, 0);
    a.hexid = 0x3C0000 + static_cast<uint32_t>(engine.liveAircraft.size());
    a.objectId = 200 + static_cast<int32_t>(engine.liveAircraft.size());
    a.simState = SimState::active;
    a.onGround = onGround;
    a.latitude = at.lat;
    a.longitude = at.lon;
    a.altitude = altitudeFt;
    a.heading = headingDeg * DEG_TO_RAD;
    engine.liveAircraft.push_back(a);
    return engine.liveAircraft.back();
  }
  bool removed(const SimAircraft& a) const { return a.simState == SimState::removingfromsim; }

  TrafficState engine;
  // Read while the fixture is constructed, before SetUp overwrites the switches.
  bool saved[3] = {COLLISION_USER_GND.value, COLLISION_USER_AIR.value, COLLISION_LIVE_PARKED_GND.value};
};

TEST_F(CollisionAvoidance, OnTheGroundALiveAircraftWhoseSpanCircleTouchesTheUsersGoes) {
  struct Case {
    double factor;  // of the summed half spans
    bool removed;
  };
  // The limit lies between 1.14 and 1.16 times the summed half spans: 0.02 * 1.14 = 0.0228 nm
  // goes, 0.0232 nm stays. The altitudes differ by 120 ft, which does not spare an aircraft on the
  // ground.
  for (const Case& c : {Case{1.0, true}, Case{1.14, true}, Case{1.16, false}, Case{2.0, false}}) {
    SCOPED_TRACE(c.factor);
    engine.liveAircraft.clear();
    user(true, 120, 0);
    LiveAircraft& a = live(lf_offset(2 * HALF_SPAN_NM * c.factor, 0), true, 0, 0);
    avoidUserCollisions(engine);
    EXPECT_EQ(removed(a), c.removed);
  }
}

TEST_F(CollisionAvoidance, AStaticAircraftNextToAStandingUserStaysUntilTheUserMoves) {
  user(true, 120, 0);
  avoidUserCollisions(engine);  // the user's position is taken as checked
  // 0.0002 degrees of latitude is 0.012 nm, inside the 0.02 nm of both half spans, so only the
  // standing user keeps this aircraft in place.
  StaticAircraft s(AircraftData(AircraftIdentity{}, SizeClass::Large, HALF_SPAN_NM), 1, LAT + 0.0002, LON, 0, false);
  s.simState = SimState::active;
  s.objectId = 300;
  engine.staticAircraft.push_back(s);
  avoidUserCollisions(engine);
  EXPECT_FALSE(removed(engine.staticAircraft[0])) << "the user stands still";
  // A shift of a millionth of a degree, about 11 cm, already counts as movement.
  user(true, 120, 0, {LAT + 1e-6, LON});
  avoidUserCollisions(engine);
  EXPECT_TRUE(removed(engine.staticAircraft[0]));
}

TEST_F(CollisionAvoidance, TheRunwayRuleAppliesBelow500FtAndTheAirRuleByTheAircraftsTrack) {
  struct Case {
    const char* what;
    double userAglFt;
    double northNm, eastFt;
    double headingDeg;
    bool removed;
  };
  // The first pair varies the sideways offset at 400 ft, where heading 90 does not save the
  // aircraft. The second pair varies the heading at 600 ft: eastbound it crosses about 4860 ft
  // ahead, southbound it passes 30 ft from the user.
  const std::vector<Case> cases{
      {"on final at 400 ft, aircraft 0.8 nm ahead, 30 ft off", 400, 0.8, 30, 90, true},
      {"at 400 ft, aircraft 0.8 nm ahead, 80 ft off", 400, 0.8, 80, 90, false},
      {"at 600 ft: the air rule, its track crosses 0.8 nm ahead", 600, 0.8, 30, 90, false},
      {"at 600 ft: the air rule, its track points at the user", 600, 0.8, 30, 180, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    user(false, 100 + c.userAglFt, c.userAglFt);
    LiveAircraft& a = live(lf_offset(c.northNm, c.eastFt / FT_PER_NM), true, 100, c.headingDeg);
    avoidUserCollisions(engine);
    EXPECT_EQ(removed(a), c.removed);
  }
}

TEST_F(CollisionAvoidance, AnAirborneAircraftWhoseTrackPassesNearTheUserAtItsHeightGoes) {
  struct Case {
    const char* what;
    double aboveUserFt;
    double passFt;  // the track's distance from the user
    bool removed;
  };
  // The second and third cases each change one figure of the first, so each shows one limit:
  // height between 800 and 1200 ft, passing distance between 500 and 900 ft.
  for (const Case& c : {Case{"800 ft above, passes at 500 ft", 800, 500, true},
                        Case{"1200 ft above, passes at 500 ft", 1200, 500, false},
                        Case{"800 ft above, passes at 900 ft", 800, 900, false}}) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    user(false, 8000, 5000);
    // 3 nm north, flying south along a line PASS_FT east of the user.
    LiveAircraft& a = live(lf_offset(3.0, c.passFt / FT_PER_NM), false, 8000 + c.aboveUserFt, 180);
    avoidUserCollisions(engine);
    EXPECT_EQ(removed(a), c.removed);
  }
}

// The check looks at the user's newest sample; the copy the control thread
// took at its last user step may be a second or two older.
TEST_F(CollisionAvoidance, TheCheckSeesTheUsersNewestSampleNotTheOlderCopy) {
  LiveAircraft& a = live(lf_offset(0.005, 0), true, 0, 90);
  UserAircraft away;
  away.latitude = lf_offset(0.5, 0).lat;
  away.longitude = LON;
  // This older copy is 0.495 nm from the aircraft, far beyond the ground limit, while the newest
  // sample set next is 0.001 nm away. A check that read the copy would leave the aircraft in.
  gf_userAircraft().setPosition(away);
  user(true, 0, 0, lf_offset(0.005, 0.001));
  avoidUserCollisions(engine);
  EXPECT_EQ(a.simState, SimState::removingfromsim);
}

TEST_F(CollisionAvoidance, TheSwitchesTurnTheRulesOff) {
  COLLISION_USER_GND.value = false;
  user(true, 120, 0);
  LiveAircraft& touching = live(lf_offset(0.005, 0), true, 0, 0);
  avoidUserCollisions(engine);
  EXPECT_FALSE(removed(touching)) << "COLLISION_USER_GND off, whatever COLLISION_USER_AIR says";
  COLLISION_USER_AIR.value = false;
  user(false, 8800, 5000);
  LiveAircraft& head = live(lf_offset(3.0, 0), false, 8800, 180);
  avoidUserCollisions(engine);
  EXPECT_FALSE(removed(head));
  // At most one aircraft goes per second.
  COLLISION_USER_AIR.value = true;
  // Two aircraft at the user's height now head straight for it, from 3 and 2 nm. The count does
  // not say which one goes first.
  live(lf_offset(2.0, 0), false, 8800, 180);
  avoidUserCollisions(engine);
  int gone = 0;
  for (const auto& a : engine.liveAircraft) gone += removed(a) ? 1 : 0;
  EXPECT_EQ(gone, 1);
}

}  // namespace
}  // namespace qhv
