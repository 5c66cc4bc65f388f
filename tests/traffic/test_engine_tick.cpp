// The engine's tick: its order, the pacing of removals and creations, the
// hand-over of position updates, the intake of traffic reports, the adding
// stack, the periodic requests, and the reservation and reset of the vectors.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "traffic/live_engine_service.h"
#include "traffic/traffic_engine.h"
#include "engine_fixture.h"
#include "foundation/parameter_catalogue.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::EngineTest;

class EngineTick : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
  }
  // The reference points into the vector, which has no room reserved here, so it holds only until
  // the next aircraft is added. The aircraft starts active and airborne; tests that need another
  // state change it afterwards.
  LiveAircraft& addLive(uint32_t hexid, std::string callsign, int32_t objectId = 0) {
    AircraftIdentity identity;
    identity.airline = "DLH";
    identity.type = "A320";
    identity.callsign = std::move(callsign);
    PositionReport first;
    first.airborne = true;
    first.dueTick = 1000000;  // far ahead: no segment starts, only the position is queued
    LiveAircraft aircraft(AircraftData(std::move(identity), SizeClass::Large, 0.018), first, 0);
    aircraft.hexid = hexid;
    aircraft.objectId = objectId;
    aircraft.simState = SimState::active;
    engine.liveAircraft.push_back(std::move(aircraft));
    return engine.liveAircraft.back();
  }
  static CreationRequest request(uint32_t hexid) {
    CreationRequest r;
    r.hexid = hexid;
    r.callsign = fmt::format("C{}", hexid);
    return r;
  }
  static void queueReport(uint32_t hexid) {
    TrafficReport report;
    report.hexid = hexid;
    gf_trafficQueue().append(std::move(report), 0);
  }
  // Ticks until tickCount reaches tick.
  void tickTo(int32_t tick) {
    while (engine.tickCount < tick) gf_trafficTick(engine);
  }
  // The hexids in the order in which the creations were sent, so a test can compare the sequence
  // and not just the number.
  std::vector<uint32_t> createdHexids() {
    std::vector<uint32_t> hexids;
    for (const auto& r : simCreations()) hexids.push_back(r.hexid);
    return hexids;
  }

  // A position update of every live aircraft with an object id, as the live
  // update queues them, then the hand-over.
  // The live update queues each active aircraft's position, then hands over.
  void updateAndHandOver() { updateAllLive(engine); }

  TrafficState engine;
};

// No aircraft has the object id 150, yet its removal event must still leave the queue. A count of
// 7 keeps the tick off the multiples on which the paced work is done.
TEST_F(EngineTick, OneTickDrainsTheEventsTakesReportsAndCountsItself) {
  gf_trafficQueue().setIntakeEnabled(true);
  queueReport(11111);
  gf_appendSimEvent({150, 0, 0, SimEventKind::removed, 0, 0});
  engine.tickCount = 7;
  gf_trafficTick(engine);
  EXPECT_TRUE(simEvents.empty());
  EXPECT_EQ(gf_trafficQueue().size(), 0u);
  EXPECT_EQ(engine.tickCount, 8);
}

// Three reports need two ticks: the first takes two and leaves one, the second takes the last.
TEST_F(EngineTick, TwoReportsPerTick) {
  gf_trafficQueue().setIntakeEnabled(true);
  for (uint32_t hexid : {20001u, 20002u, 20003u}) queueReport(hexid);
  gf_trafficTick(engine);
  EXPECT_EQ(gf_trafficQueue().size(), 1u);
  gf_trafficTick(engine);
  EXPECT_EQ(gf_trafficQueue().size(), 0u);
}

TEST_F(EngineTick, OneRemovalEveryTenTicks) {
  // Removals go out on counts that are multiples of ten. Starting at 1 leaves out count 0, which
  // would be one too.
  engine.tickCount = 1;
  for (int32_t id = 100; id < 125; ++id) engine.removalQueue.push_back(id);
  // Counts 1 to 240 are run, and they hold the 24 multiples from 10 to 240. The next ten ticks
  // include 250, which sends the last of the 25.
  tickTo(241);
  EXPECT_EQ(simRemovals().size(), 24u);
  tickTo(251);
  ASSERT_EQ(simRemovals().size(), 25u);
  // The ids were queued from 100 to 124, so 124 at the end shows that the queue is worked from its
  // front.
  EXPECT_EQ(simRemovals().back(), 124);
  EXPECT_TRUE(engine.removalQueue.empty());
}

TEST_F(EngineTick, LiveCreationsGoBeforeStaticOnesAndNewStaticAllocations) {
  engine.tickCount = 1;
  engine.liveCreationQueue = {request(30001), request(30002)};
  engine.staticCreationQueue = {request(1), request(2)};
  // One creation goes out every 50 ticks. Counts 50 and 100 take the two live requests, and the
  // static queue gets its first turn at 150.
  tickTo(101);
  EXPECT_EQ(createdHexids(), (std::vector<uint32_t>{30001, 30002}));
  tickTo(151);
  EXPECT_EQ(createdHexids(), (std::vector<uint32_t>{30001, 30002, 1}));
  // A live request that arrives meanwhile goes first again.
  engine.liveCreationQueue.push_back(request(30003));
  // Count 200 goes to the live request that has just arrived, so static request 2 waits until 250.
  // Static requests move only while no live one is waiting.
  tickTo(201);
  EXPECT_EQ(createdHexids(), (std::vector<uint32_t>{30001, 30002, 1, 30003}));
  tickTo(251);
  EXPECT_EQ(createdHexids(), (std::vector<uint32_t>{30001, 30002, 1, 30003, 2}));
}

TEST_F(EngineTick, TheAddingStackGivesTheNewestHexidFirst) {
  LiveAircraft& a = addLive(0x4B1800, "SWR12");
  a.latitude = 47.45;
  a.longitude = 8.56;
  a.altitude = 1400;
  a.pitch = -0.1;
  a.heading = 3.14159265358979;
  a.liveryTitle = "Airbus A320 SWR";
  a.positions.front().airborne = false;
  a.simState = SimState::adding2sim;
  // All changes to the first aircraft have to be made before this call, because adding the second
  // may move the records and leave the reference dangling.
  addLive(0x4B1801, "SWR13").simState = SimState::adding2sim;
  engine.AddingStack = {0x4B1800, 0x4B1801};
  // Each tick takes one entry from the end of the stack, so two ticks are needed and 0x4B1801, put
  // on last, comes out first.
  gf_trafficTick(engine);
  gf_trafficTick(engine);
  ASSERT_EQ(engine.liveCreationQueue.size(), 2u);
  EXPECT_EQ(engine.liveCreationQueue[0].hexid, 0x4B1801u);
  const CreationRequest& r = engine.liveCreationQueue[1];
  EXPECT_EQ(r.hexid, 0x4B1800u);
  EXPECT_EQ(r.callsign, "SWR12");
  EXPECT_EQ(r.liveryTitle, "Airbus A320 SWR");
  EXPECT_EQ(r.position.latitude, 47.45);
  EXPECT_EQ(r.position.altitude, 1400);
  // The record holds radians and the request degrees: -0.1 becomes -5.7296, and pi becomes 180.
  EXPECT_NEAR(r.position.pitch, -5.7296, 1e-3);
  EXPECT_NEAR(r.position.heading, 180.0, 1e-9);
  EXPECT_EQ(r.position.onGround, 1u);
  EXPECT_EQ(r.position.airspeed, 0u);
}

TEST_F(EngineTick, AnAddingStackEntryWithoutCallsignAircraftOrAdding2simStateMakesNoRequest) {
  addLive(0x500000, "").simState = SimState::adding2sim;
  addLive(0x500002, "SWR14");  // removed meanwhile: back in no state that asks for a creation
  // Each entry fails for a different reason. 0x500000 has an empty callsign, 0x500001 belongs to
  // no aircraft, and 0x500002 is active and so no longer waits for a creation. All three must
  // still leave the stack, or they would block it.
  engine.AddingStack = {0x500002, 0x500001, 0x500000};
  gf_trafficTick(engine);
  gf_trafficTick(engine);
  gf_trafficTick(engine);
  EXPECT_TRUE(engine.liveCreationQueue.empty());
  EXPECT_TRUE(engine.AddingStack.empty());
  EXPECT_NE(logText().find("==> lf_handleAddingStack "), std::string::npos);
  EXPECT_NE(logText().find(" objectid = 0?\n"), std::string::npos);
}

TEST_F(EngineTick, PositionsReachTheFrontBufferWhenTheMutexIsFree) {
  addLive(0x3C0001, "DLH1", 300).latitude = 50;
  updateAndHandOver();
  // The buffers are shared with the other side of the hand-over, so even the test looks at them
  // only under the lock.
  std::lock_guard lock(simConnectMutex);
  auto& queues = gf_simWorkQueues();
  ASSERT_EQ(queues.frontBuffer().size(), 1u);
  EXPECT_EQ(queues.frontBuffer()[0].objectId, 300);
  EXPECT_TRUE(queues.backBuffer().empty());
}

TEST_F(EngineTick, ABusyMutexAtALowFrameRateDropsTheTicksUpdates) {
  addLive(0x3C0001, "DLH1", 300).latitude = 50;
  frameRate = 30;
  engine.tickCount = 1;  // off the ticks of the periodic requests, which lock
  {
    std::unique_lock held(simConnectMutex);
    // The update runs on a thread of its own so that the mutex is held by another thread than the
    // one asking for it. If the update waited, join() would never return, since the lock is
    // released only after it.
    std::thread tick([this] { updateAndHandOver(); });
    tick.join();  // the tick never waits
  }
  {
    std::lock_guard lock(simConnectMutex);
    EXPECT_TRUE(gf_simWorkQueues().frontBuffer().empty());
    EXPECT_TRUE(gf_simWorkQueues().backBuffer().empty());
  }
  engine.liveAircraft.back().latitude = 51;
  updateAndHandOver();
  std::lock_guard lock(simConnectMutex);
  // A single entry with latitude 51 shows that the dropped position is gone for good and isn't
  // delivered late together with the new one.
  ASSERT_EQ(gf_simWorkQueues().frontBuffer().size(), 1u);
  EXPECT_EQ(gf_simWorkQueues().frontBuffer()[0].latitude, 51);
}

TEST_F(EngineTick, ABusyMutexAtAHighFrameRateMakesTheTickWait) {
  addLive(0x3C0001, "DLH1", 300);
  frameRate = 60;
  engine.tickCount = 1;
  std::unique_lock held(simConnectMutex);
  // Atomic because one thread writes it while the other reads it.
  std::atomic<bool> done{false};
  std::thread tick([&] {
    updateAndHandOver();
    done = true;
  });
  // Gives the other thread time to reach the mutex. At 60 frames the update has to stay there, so
  // the flag is still false afterwards.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done);
  // Must come before join(): the thread can finish only once it gets the mutex, and joining first
  // would block both for ever.
  held.unlock();
  tick.join();
  std::lock_guard lock(simConnectMutex);
  EXPECT_EQ(gf_simWorkQueues().frontBuffer().size(), 1u);
}

TEST_F(EngineTick, ErasedRecordsAreTakenOutInOrder) {
  addLive(1000001, "A1");
  addLive(1000002, "A2").erase = true;
  addLive(1000003, "A3");
  addLive(1000004, "A4").withdrawn = true;
  engine.liveAircraft[3].erase = true;
  // One tick takes out every marked record, unlike the removals sent to the simulator, which are
  // paced. The second and the last are marked, so both a gap in the middle and the end of the
  // vector are covered.
  gf_trafficTick(engine);
  ASSERT_EQ(engine.liveAircraft.size(), 2u);
  EXPECT_EQ(engine.liveAircraft[0].hexid, 1000001u);
  EXPECT_EQ(engine.liveAircraft[1].hexid, 1000003u);
}

TEST_F(EngineTick, NearbyAircraftEveryHundredTicksOrEveryTwentyDuringAFlare) {
  rangeMeters = 18520;
  engine.tickCount = 1;
  // Counts 100, 200 and 300 each ask once, for the nearby aircraft and for the user's position.
  tickTo(301);
  EXPECT_EQ(calls.nearbyRadii, (std::vector<uint32_t>{18520, 18520, 18520}));
  EXPECT_EQ(calls.userPositionRequests, 3);
  calls.nearbyRadii.clear();
  // An aircraft in its flare, its next position far ahead: every 20 ticks.
  LiveAircraft flaring;
  flaring.simState = SimState::active;
  flaring.objectId = 200;
  flaring.hexid = 0x100001;
  flaring.flareStage = 2;
  flaring.altitude = 20;
  PositionReport ahead{};
  ahead.dueTick = 1000000;
  flaring.positions.push_back(ahead);
  engine.liveAircraft.push_back(flaring);
  tickTo(401);
  // During the flare counts 320, 340, 360, 380 and 400 ask for nearby aircraft. The user's
  // position keeps its own pace of 100 ticks, so only count 400 adds to the three requests before.
  EXPECT_EQ(calls.nearbyRadii.size(), 5u);
  EXPECT_EQ(calls.userPositionRequests, 4);
  // A go-around ends the flare, and the requests are every 100 ticks again.
  engine.liveAircraft.front().flareStage = 0;
  calls.nearbyRadii.clear();
  tickTo(601);
  EXPECT_EQ(calls.nearbyRadii.size(), 2u);
}

// The radius is the range, or the distance to the farthest object being created plus one nautical
// mile if that is more. For 10.7 nm that is 19816.4 + 1852 m, 21668 in whole metres; for 20 nm it
// is 37040 + 1852 = 38892. An object at 5 nm leaves the range of 18520 as it is, and 150 nm is cut
// to 200000.
TEST_F(EngineTick, TheNearbyRequestReachesEveryObjectStillBeingCreated) {
  // One nautical mile is one minute of latitude.
  constexpr double USER_LAT = 36.0;
  constexpr double USER_LON = -115.0;
  struct Case {
    const char* what;
    double liveNm;  // north of the user; < 0: none
    SimState liveState;
    double staticNm;  // < 0: none
    bool userKnown;
    uint32_t radiusM;
  };
  const Case cases[] = {
      {"nothing being created", -1, SimState::active, -1, true, 18520},
      {"a creation inside the range", 5, SimState::adding2sim, -1, true, 18520},
      {"a creation just outside the range", 10.7, SimState::adding2sim, -1, true, 21668},
      {"an active aircraft far out", 30, SimState::active, -1, true, 18520},
      {"a static aircraft at a farther park airport", 4, SimState::adding2sim, 20, true, 38892},
      {"a creation beyond the simulator's largest radius", 150, SimState::adding2sim, -1, true, 200000},
      {"the user's position not yet known", 10.7, SimState::adding2sim, -1, false, 18520},
  };
  rangeMeters = 18520;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.liveAircraft.clear();
    engine.staticAircraft.clear();
    if (c.liveNm >= 0) {
      LiveAircraft& a = addLive(0x100001, "A1");
      a.simState = c.liveState;
      a.latitude = USER_LAT + c.liveNm / 60.0;
      a.longitude = USER_LON;
    }
    if (c.staticNm >= 0) {
      StaticAircraft s;
      s.hexid = 7;
      s.simState = SimState::adding2sim;
      // A static aircraft is measured at its stand, the place where it is to appear.
      s.standLatitude = USER_LAT + c.staticNm / 60.0;
      s.standLongitude = USER_LON;
      engine.staticAircraft.push_back(s);
    }
    // A default position stands for a user not yet located. No distance can be taken from it, so
    // the plain range is expected.
    const UserPosition user = c.userKnown ? UserPosition{USER_LAT, USER_LON, 0} : UserPosition{};
    EXPECT_EQ(nearbyRequestRadiusM(engine, user), c.radiusM);
  }
  // The tick asks with it.
  gf_run().setUserPosition({USER_LAT, USER_LON, 0});
  // Count 100 is one on which the request is due, so a single tick is enough.
  engine.tickCount = 100;
  gf_trafficTick(engine);
  ASSERT_FALSE(calls.nearbyRadii.empty());
  EXPECT_EQ(calls.nearbyRadii.front(), 21668u);  // the last case's creation, 10.7 nm out
}

TEST_F(EngineTick, AFailedNearbyRequestEndsTheRunAndLaterRequestsAreSkipped) {
  calls.failNearby = true;
  gf_trafficTick(engine);
  EXPECT_TRUE(gf_run().simConnectError);
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
  EXPECT_EQ(restartDelay, simConnectErrorDelay_S);
  const std::string log = logText();
  EXPECT_NE(log.find("==> SimConnect request ac within range fails\nSimConnect request error\n"), std::string::npos)
      << log;
  // Counts 100 and 200 would each ask again. The single radius on record is that of the failed
  // request, so the error stops the later ones.
  tickTo(201);
  EXPECT_EQ(calls.nearbyRadii.size(), 1u);
}

// The reset also reaches state outside the engine record: the simulator events, the traffic queue
// and the parking flag of the run. The tick count goes on, so anything timed by it sees no jump
// backwards.
TEST_F(EngineTick, TheResetEmptiesEverythingButTheTickCount) {
  engine.tickCount = 12345;
  addLive(0x3C0001, "DLH1");
  engine.staticAircraft.emplace_back();
  engine.AddingStack = {1, 2};
  engine.liveCreationQueue = {request(3)};
  engine.staticCreationQueue = {request(4)};
  engine.removalQueue = {5};
  engine.ghostCallsigns = {"GHOST1"};
  engine.pendingActivations.push_back({});
  engine.flareActive = true;
  gf_appendSimEvent({});
  gf_trafficQueue().setIntakeEnabled(true);
  queueReport(20001);
  gf_run().parkingBusy = true;

  resetTraffic(engine);
  EXPECT_EQ(engine.tickCount, 12345);
  EXPECT_TRUE(engine.liveAircraft.empty());
  EXPECT_TRUE(engine.staticAircraft.empty());
  EXPECT_TRUE(engine.AddingStack.empty());
  EXPECT_TRUE(engine.liveCreationQueue.empty());
  EXPECT_TRUE(engine.staticCreationQueue.empty());
  EXPECT_TRUE(engine.removalQueue.empty());
  EXPECT_TRUE(engine.ghostCallsigns.empty());
  EXPECT_TRUE(engine.pendingActivations.empty());
  EXPECT_FALSE(engine.flareActive);
  EXPECT_TRUE(simEvents.empty());
  EXPECT_EQ(gf_trafficQueue().size(), 0u);
  EXPECT_FALSE(gf_run().parkingBusy);
}

TEST_F(EngineTick, TheVectorsAreReservedOncePerProcess) {
  reserveTrafficVectors(engine);
  EXPECT_GE(engine.liveAircraft.capacity(), 512u);
  EXPECT_GE(engine.staticAircraft.capacity(), 256u);
  EXPECT_GE(engine.AddingStack.capacity(), 64u);
  EXPECT_GE(engine.pendingActivations.capacity(), 128u);
  // Gives the memory of the empty vector back, so that its capacity tells whether the second call
  // reserved anything. It stays 0 because the reservation is made only once.
  engine.liveAircraft.shrink_to_fit();
  reserveTrafficVectors(engine);
  EXPECT_EQ(engine.liveAircraft.capacity(), 0u);
}

TEST_F(EngineTick, TheServiceCarriesOutHandedWorkBeforeTheTickAndWhilePaused) {
  LiveEngineService service(engine);
  std::vector<std::string> done;
  gf_handToControlThread("a", [&] { done.push_back("a1"); });
  gf_handToControlThread("b", [&] { done.push_back("b"); });
  // A task handed over under a name still waiting replaces the earlier one and keeps its place. So
  // a1 is never run, and a2 comes before b although it was handed over later.
  gf_handToControlThread("a", [&] { done.push_back("a2"); });
  service.tick();
  EXPECT_EQ(done, (std::vector<std::string>{"a2", "b"}));
  gf_handToControlThread("c", [&] { done.push_back("c"); });
  // Handling the events alone also carries out the waiting work. This is the way it gets done
  // while no ticks run.
  service.handleSimEvents();
  EXPECT_EQ(done.back(), "c");
  EXPECT_EQ(gf_handedTaskCount(), 0u);
}

// A live aircraft arriving as KLM1234 flies on as KLM1235, as its stand use
// says; the static aircraft made from the use under KLM1235 is the same
// aircraft and goes. The twin check searches the uses once per aircraft.
TEST_F(EngineTick, TheTwinCheckFindsTheOtherCallsignOfTheRotationOnce) {
  StandOption use;
  use.callsign = "KLM1234";
  use.coupledCallsign = "KLM1235";
  use.airline = "KLM";
  use.type = "B738";
  use.registration = "PH-BXA";
  use.weekday = 2;
  use.slots = gf_hours2bitset("20");
  use.number = 1;
  use.real = 1;
  gf_parkAirport().parkStands.emplace_back("D4", std::vector<StandOption>{use}, 52.30, 4.76, 0.0, 36.0, false, false,
                                            false);
  gf_run().weekNow = WeekTime{2, 22};
  StaticAircraft twin;
  twin.callsign = "KLM1235*";
  twin.coupledCallsign1 = "KLM1235";
  twin.airline = "KLM";
  twin.type = "B738";
  twin.hexid = 7;
  twin.objectId = 300;
  twin.simState = SimState::active;
  engine.staticAircraft.push_back(twin);
  LiveAircraft& live = addLive(4854321, "KLM1234", 301);
  // addLive sets DLH, which doesn't fit the KLM callsign, the stand use or the twin.
  live.airline = "KLM";

  LiveEngineService service(engine);
  engine.twinCheckQueue.push_back(live.hexid);
  const auto hexid = service.nextTwinCheck();
  ASSERT_TRUE(hexid);
  service.checkStaticTwin(*hexid);
  EXPECT_TRUE(live.coupledSearched);
  EXPECT_EQ(live.coupledCallsign1, "KLM1234");
  EXPECT_EQ(live.coupledCallsign2, "KLM1235");
  // The twin is only marked for removal here and is still in the vector, so it can be read after
  // the check.
  EXPECT_EQ(engine.staticAircraft.front().simState, SimState::removingfromsim);

  // With the result cleared, a second search would fill it in again from the same stand use. It
  // stays empty because coupledSearched is already set.
  live.coupledCallsign2.clear();
  service.checkStaticTwin(live.hexid);
  EXPECT_TRUE(live.coupledCallsign2.empty()) << "searched once per aircraft";
}

}  // namespace
}  // namespace qhv
