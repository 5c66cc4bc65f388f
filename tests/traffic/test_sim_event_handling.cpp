// The handling of the simulator's events: the 200-tick activation with its
// light toggles, the user's own id, the static CG limits, the removal of an
// aircraft marked while it was being created, the simulator's removals, the
// refused creations and the ground data of a rotating aircraft.
#include <gtest/gtest.h>

#include <vector>

#include "aircraft/park_airport_state.h"
#include "engine_fixture.h"
#include "foundation/geometry.h"
#include "liveries/creation_failures.h"
#include "parking/static_parking_program.h"
#include "simlink/user_aircraft_data.h"
#include "traffic/sim_event_handling.h"

namespace qhv {
namespace {

using test::EngineTest;

constexpr uint32_t HEXID = 0x3C4401;
constexpr int32_t OBJECT = 150;

class SimEventHandling : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    userObjectId = 2;
    engine.liveAircraft.reserve(8);
  }
  LiveAircraft& adding(uint32_t hexid = HEXID, bool airborne = true) {
    AircraftIdentity identity;
    identity.airline = "DLH";
    identity.type = "A320";
    identity.callsign = "DLH4AB";
    PositionReport first;
    first.airborne = airborne;
    first.altitude = airborne ? 5000 : 0;
    LiveAircraft a(AircraftData(std::move(identity), SizeClass::Large, 0.018), first, 0);
    a.hexid = hexid;
    a.simState = SimState::adding2sim;
    a.phase = airborne ? FlightPhase::flying : FlightPhase::taxi;
    a.altitude = first.altitude;
    engine.liveAircraft.push_back(std::move(a));
    return engine.liveAircraft.back();
  }
  void created(uint32_t hexid, int32_t objectId, double aboveGroundFt = 5000) {
    gf_appendSimEvent({objectId, hexid, 0, SimEventKind::live_created, 0, aboveGroundFt});
  }
  std::vector<ClientEvent> toggles() const {
    std::vector<ClientEvent> out;
    for (const auto& e : calls.transmitted)
      if (e.eventId == SimClientEvent::ALL_LIGHTS_TOGGLE) out.push_back(e);
    return out;
  }

  TrafficState engine;
};

TEST_F(SimEventHandling, ACreatedAircraftBecomesActive200TicksLaterWithTwoLightTogglesOnTheWay) {
  LiveAircraft& a = adding();
  created(HEXID, OBJECT);
  handleSimEvents(engine);  // the drain: pending from here on
  EXPECT_EQ(a.objectId, OBJECT);
  EXPECT_EQ(calls.staticCgRequests, std::vector<int32_t>{OBJECT});
  for (int tick = 1; tick < 200; ++tick) {
    handleSimEvents(engine);
    const std::size_t expected = tick >= 99 ? 2u : tick >= 49 ? 1u : 0u;
    ASSERT_EQ(toggles().size(), expected) << "after tick " << tick;
    ASSERT_EQ(a.simState, SimState::adding2sim) << "after tick " << tick;
  }
  handleSimEvents(engine);
  EXPECT_EQ(a.simState, SimState::active) << "200 ticks after the drain";
  EXPECT_TRUE(engine.pendingActivations.empty());
  // Airborne at 5000 ft: engines on, spoilers in, landing and logo lights on.
  const auto events = clientEvents();
  ASSERT_GE(events.size(), 9u);
  EXPECT_EQ(events[0], (ClientEvent{OBJECT, SimClientEvent::ENGINE_AUTO_START, 0}));
  EXPECT_EQ(events[1], (ClientEvent{OBJECT, SimClientEvent::SPOILERS_SET, 0}));
  EXPECT_EQ(events[4], (ClientEvent{OBJECT, SimClientEvent::LANDING_LIGHTS_SET, 1}));
  EXPECT_EQ(events[5], (ClientEvent{OBJECT, SimClientEvent::TAXI_LIGHTS_SET, 0}));
}

TEST_F(SimEventHandling, AnEventForTheUsersOwnIdIsIgnored) {
  LiveAircraft& a = adding();
  created(HEXID, 2);
  for (int tick = 0; tick < 300; ++tick) handleSimEvents(engine);
  EXPECT_EQ(a.simState, SimState::adding2sim);
  EXPECT_EQ(a.objectId, 0);
  EXPECT_TRUE(engine.pendingActivations.empty());
  // Another program's user id is 7: an object 3 is then the user's too.
  userObjectId = 7;
  created(HEXID, 3);
  handleSimEvents(engine);
  EXPECT_TRUE(engine.pendingActivations.empty());
}

TEST_F(SimEventHandling, TheStaticCgDataHasLimits) {
  struct Case {
    double heightFt;
    double pitchDeg;
    double heightAfter;
    double pitchAfterDeg;
  };
  for (const Case& c : {Case{8, 0.5, 8, 0.5}, Case{40, 0.5, 0, 0.5}, Case{35, 2.5, 35, 2.5}, Case{0.5, 3, 0, 0.7},
                        Case{1, -1, 1, 0.7}, Case{12, -0.9, 12, -0.9}}) {
    SCOPED_TRACE(testing::Message() << c.heightFt << " ft, " << c.pitchDeg << " deg");
    engine.liveAircraft.clear();
    LiveAircraft& a = adding();
    a.objectId = OBJECT;
    gf_appendSimEvent({OBJECT, 0, 0, SimEventKind::static_cg, c.heightFt, c.pitchDeg * DEG_TO_RAD});
    handleSimEvents(engine);
    EXPECT_DOUBLE_EQ(a.staticCgHeight, c.heightAfter);
    EXPECT_NEAR(a.staticPitch * RAD_TO_DEG, c.pitchAfterDeg, 1e-9);
  }
}

TEST_F(SimEventHandling, AnAircraftMarkedWhileBeingCreatedIsRemovedOnceActive) {
  LiveAircraft& a = adding();
  a.removeWhenCreated = true;
  created(HEXID, OBJECT);
  for (int tick = 0; tick <= 200; ++tick) handleSimEvents(engine);
  EXPECT_EQ(a.simState, SimState::removingfromsim);
  EXPECT_FALSE(a.removeWhenCreated);
  EXPECT_EQ(engine.removalQueue, std::deque<int32_t>{OBJECT});
}

TEST_F(SimEventHandling, APendingActivationWhoseAircraftIsGoneEndsAfterItsTimeOut) {
  created(0x3C9999, OBJECT);  // no such aircraft
  adding(0x3C9999);           // it exists for the drain...
  handleSimEvents(engine);
  engine.liveAircraft.clear();  // ...and is gone before its activation
  for (int tick = 0; tick < ORPHAN_ACTIVATION_TICKS + 5; ++tick) handleSimEvents(engine);
  EXPECT_TRUE(engine.pendingActivations.empty());
  EXPECT_NE(logText().find("created as object 150 is gone, activation dropped, object removed"), std::string::npos);
  // Its object would otherwise stay in the simulator with no one to move it.
  EXPECT_EQ(engine.removalQueue, std::deque<int32_t>{OBJECT});
}

TEST_F(SimEventHandling, AnObjectCreatedForARecordThatIsGoneOrAlreadyHasOneIsRemoved) {
  // The record timed out and was taken out before its object appeared.
  created(0x3C9999, OBJECT);
  // An active record of the same hexid keeps its own object.
  LiveAircraft& active = adding(0x3C0002);
  active.simState = SimState::active;
  active.objectId = 160;
  created(0x3C0002, 161);
  handleSimEvents(engine);
  EXPECT_EQ(engine.removalQueue, (std::deque<int32_t>{OBJECT, 161}));
  EXPECT_EQ(active.objectId, 160);
  EXPECT_TRUE(engine.pendingActivations.empty());
  EXPECT_NE(logText().find("live 3971481 created as object 150 has no creation waiting for it, object removed"),
            std::string::npos);
}

TEST_F(SimEventHandling, TheSimulatorsRemovalTakesTheRecordOutExceptARespawnWhichGoesBackToTheBuffer) {
  LiveAircraft& respawning = adding(0x3C0001);
  respawning.objectId = 151;
  respawning.simState = SimState::active;
  liveryRespawn(engine, respawning);
  EXPECT_EQ(engine.removalQueue, std::deque<int32_t>{151});
  gf_appendSimEvent({151, 0, 0, SimEventKind::removed, 0, 0});
  handleSimEvents(engine);
  ASSERT_EQ(engine.liveAircraft.size(), 1u);
  EXPECT_EQ(engine.liveAircraft[0].simState, SimState::buffer);
  EXPECT_EQ(engine.liveAircraft[0].objectId, 0);
  EXPECT_TRUE(engine.liveAircraft[0].savedHeadingValid);

  // A parked aircraft the simulator removes by itself frees its stand.
  auto& park = gf_parkAirport();
  park.parkStands.emplace_back("A1", std::vector<StandOption>{}, 50.0, 8.5, 0.0, 30.0, false, false, false);
  park.parkStands.back().number = 1;
  park.parkStands.back().occupied = true;
  LiveAircraft& parked = adding(0x3C0002, false);
  parked.objectId = 152;
  parked.simState = SimState::active;
  parked.phase = FlightPhase::parked;
  parked.standNumber = 1;
  gf_appendSimEvent({152, 0, 0, SimEventKind::removed, 0, 0});
  handleSimEvents(engine);
  EXPECT_EQ(engine.liveAircraft.size(), 1u);
  EXPECT_FALSE(park.parkStands[0].occupied);
}

// A respawn re-creates the object where and as the old one is. Its first
// queued report may say otherwise: a climb-out at 468 ft reported at a bogus
// low ground speed comes in at 0 ft, on the ground; created from it, the
// aircraft would stand somewhere beside the runway while its reports climb.
TEST_F(SimEventHandling, ALiveryRespawnComesBackInTheAirOrOnTheGroundAsTheAircraftIs) {
  struct Case {
    const char* what;
    bool onGround;
    bool reportAirborne;
    double altitudeFt;
  };
  const Case cases[] = {
      {"climbing, the report snapped to the ground", false, false, 468},
      {"climbing, the report airborne", false, true, 468},
      {"rolling, the report already airborne", true, true, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    LiveAircraft& a = adding(HEXID, c.reportAirborne);
    a.simState = SimState::active;
    a.objectId = 151;
    a.onGround = c.onGround;
    a.altitude = c.altitudeFt;
    a.phase = c.onGround ? FlightPhase::take_off : FlightPhase::flying;
    liveryRespawn(engine, a);
    ASSERT_EQ(a.simState, SimState::liveryrespawn);
    EXPECT_EQ(a.positions.front().airborne, !c.onGround);
    EXPECT_EQ(a.positions.front().altitude, c.altitudeFt);
  }
}

TEST_F(SimEventHandling, ARefusedCreationTakesTheRecordOutAndRemembersTheLivery) {
  LiveAircraft& a = adding();
  a.liveryTitle = "Refused Livery";
  const std::size_t before = gf_creationFailures().failedLiveries().size();
  gf_appendSimEvent({0, HEXID, 0, SimEventKind::creation_failed, 0, 0});
  handleSimEvents(engine);
  EXPECT_TRUE(engine.liveAircraft.empty());
  EXPECT_EQ(gf_creationFailures().failedLiveries().size(), before + 1);
  EXPECT_TRUE(gf_creationFailures().isFailedLivery("Refused Livery"));
}

TEST_F(SimEventHandling, ADroppedCreationTakesTheRecordOutWithoutBlamingTheLivery) {
  LiveAircraft& a = adding();
  a.liveryTitle = "Innocent Livery";
  const std::size_t before = gf_creationFailures().failedLiveries().size();
  gf_appendSimEvent({0, HEXID, 0, SimEventKind::creation_dropped, 0, 0});
  handleSimEvents(engine);
  EXPECT_TRUE(engine.liveAircraft.empty());
  EXPECT_EQ(gf_creationFailures().failedLiveries().size(), before);
}

TEST_F(SimEventHandling, GroundDataWhileRotatingKeepsTheWheelsOnTheGroundWithoutTouchdown) {
  LiveAircraft& a = adding();
  a.simState = SimState::active;
  a.objectId = OBJECT;
  a.onGround = false;
  a.rotationCountdown = 50;
  a.staticCgHeight = 8;
  gf_appendSimEvent({OBJECT, 1, 0, SimEventKind::ground_data, 364, 8});
  handleSimEvents(engine);
  EXPECT_FALSE(a.onGround);
  EXPECT_DOUBLE_EQ(a.altitude, 372);
  EXPECT_DOUBLE_EQ(a.aboveGround, 8);
  // Once the rotation is over, ground data means touchdown.
  a.rotationCountdown = 1;
  gf_appendSimEvent({OBJECT, 1, 0, SimEventKind::ground_data, 364, 8});
  handleSimEvents(engine);
  EXPECT_TRUE(a.onGround);
}

// The simulator puts an aircraft on the ground: it eases onto its ground
// attitude, and a landing one rolls out; one that touches down without
// landing (no park airport configured it for one) eases too rather than
// snapping onto its ground attitude.
TEST_F(SimEventHandling, GroundDataAtTouchdownEasesTheAircraftOntoTheGround) {
  struct Case {
    const char* name;
    bool landing;
    int32_t flareStage;
    bool rollsOut;
  };
  const Case cases[] = {{"flaring", false, 3, true}, {"landing before the flare", true, 0, true},
                        {"neither", false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.liveAircraft.clear();
    LiveAircraft& a = adding();
    a.simState = SimState::active;
    a.objectId = OBJECT;
    a.onGround = false;
    a.landing = c.landing;
    a.flareStage = c.flareStage;
    a.heading = 4.5;
    a.pitch = -0.07;
    a.bank = 0.02;
    a.staticPitch = 0.01;
    a.groundEaseTicks = 350;
    a.verticalStep = -0.05;
    gf_appendSimEvent({OBJECT, 1, 0, SimEventKind::ground_data, 125, 8});
    handleSimEvents(engine);
    EXPECT_TRUE(a.onGround);
    EXPECT_DOUBLE_EQ(a.verticalStep, 0);
    EXPECT_TRUE(a.easingToGround);
    EXPECT_NEAR(a.pitchRate, 0.08 / 350, 1e-12);
    EXPECT_NEAR(a.bankRate, -0.02 / 350, 1e-12);
    EXPECT_EQ(a.rollout, c.rollsOut);
    EXPECT_EQ(a.landedHere, c.rollsOut);
    if (c.rollsOut) {
      EXPECT_FALSE(a.landing);
      EXPECT_DOUBLE_EQ(a.touchdownHeading, 4.5);
    }
  }
}

// A live aircraft created parked on a stand takes it from the static
// parking: the static aircraft there goes and no candidate for the stand is
// left to be created on top of it; candidates for other stands stay in order.
TEST_F(SimEventHandling, AnAircraftCreatedParkedTakesItsStandFromTheStaticParking) {
  StaticParking& parking = gf_staticParking();
  parking.parkCandidates.clear();
  for (const int32_t stand : {3, 5, 3, 7}) {
    ParkCandidate candidate;
    candidate.standNumber = stand;
    parking.parkCandidates.push_back(candidate);
  }
  StaticAircraft parked;
  parked.callsign = "KLM17*";
  parked.standNumber = 5;
  parked.objectId = 301;
  parked.simState = SimState::active;
  engine.staticAircraft.push_back(parked);
  LiveAircraft& a = adding(HEXID, false);
  a.phase = FlightPhase::parked;
  a.standNumber = 5;
  created(HEXID, OBJECT, 0);
  handleSimEvents(engine);

  std::vector<int32_t> left;
  for (const ParkCandidate& c : parking.parkCandidates) left.push_back(c.standNumber);
  EXPECT_EQ(left, (std::vector<int32_t>{3, 3, 7}));
  EXPECT_EQ(engine.staticAircraft.front().simState, SimState::removingfromsim);
  parking.parkCandidates.clear();
}

}  // namespace
}  // namespace qhv
