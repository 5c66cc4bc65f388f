// What removing an aircraft means in each sim state: a buffered one is only
// marked, a creation not yet passed on is taken back (from its own kind's
// queue, by hexid, one request), a sent one is removed once it exists, an
// existing object is queued for removal and frees its stand; and the
// withdrawal of the live aircraft when RealTraffic goes away.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "engine_fixture.h"
#include "foundation/parameter_catalogue.h"
#include "removal/removal_rules.h"
#include "traffic/live_update.h"

namespace qhv {
namespace {

using test::EngineTest;

class RemovalRules : public EngineTest {
 protected:
  static LiveAircraft live(uint32_t hexid, SimState state, int32_t objectId = 0) {
    AircraftIdentity identity;
    identity.callsign = "DLH4AB";
    LiveAircraft a(AircraftData(std::move(identity), SizeClass::Large, 0.018), PositionReport{}, 0);
    a.hexid = hexid;
    a.simState = state;
    a.objectId = objectId;
    return a;
  }
  static CreationRequest request(uint32_t hexid) {
    CreationRequest r;
    r.hexid = hexid;
    r.callsign = "DLH4AB";
    return r;
  }
  TrafficState engine;
};

TEST_F(RemovalRules, RemovalBySimState) {
  struct Case {
    const char* what;
    SimState state;
    int32_t objectId;
    bool onStack, liveRequest, staticRequestSameHexid;
    bool erase, withdrawn, removeWhenCreated;
    SimState stateAfter;
    std::size_t removals;
  };
  const std::vector<Case> cases{
      {"buffer", SimState::buffer, 0, false, false, false, true, false, false, SimState::buffer, 0},
      {"adding2sim, still on the stack", SimState::adding2sim, 0, true, false, false, false, true, false,
       SimState::adding2sim, 0},
      {"adding2sim, request queued", SimState::adding2sim, 0, false, true, false, false, true, false,
       SimState::adding2sim, 0},
      {"adding2sim, request sent", SimState::adding2sim, 0, false, false, true, false, false, true,
       SimState::adding2sim, 0},
      {"active", SimState::active, 160, false, false, false, false, false, false, SimState::removingfromsim, 1},
      {"active without an object", SimState::active, 0, false, false, false, false, false, false,
       SimState::removingfromsim, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.AddingStack.clear();
    engine.liveCreationQueue.clear();
    engine.removalQueue.clear();
    LiveAircraft a = live(0x3C0001, c.state, c.objectId);
    if (c.onStack) engine.AddingStack = {0x3C0002, 0x3C0001};
    if (c.liveRequest) engine.liveCreationQueue = {request(0x3C0003), request(0x3C0001), request(0x3C0001)};
    // A static request with the same callsign is not this aircraft's.
    engine.staticCreationQueue = {request(17)};
    removeAircraftFromSim(engine, a);
    EXPECT_EQ(a.erase, c.erase);
    EXPECT_EQ(a.withdrawn, c.withdrawn);
    EXPECT_EQ(a.removeWhenCreated, c.removeWhenCreated);
    EXPECT_EQ(a.simState, c.stateAfter);
    EXPECT_EQ(engine.removalQueue.size(), c.removals);
    EXPECT_EQ(engine.staticCreationQueue.size(), 1u);
    if (c.onStack) { EXPECT_EQ(engine.AddingStack, std::vector<uint32_t>{0x3C0002}); }
    if (c.liveRequest) { EXPECT_EQ(engine.liveCreationQueue.size(), 2u) << "one request taken out"; }
    // A second removal of a marked aircraft changes nothing.
    removeAircraftFromSim(engine, a);
    EXPECT_EQ(engine.removalQueue.size(), c.removals);
  }
  EXPECT_NE(logText().find("removeAircraftFromSim removing act"), std::string::npos);
}

TEST_F(RemovalRules, AnActiveLiveAircraftFreesItsStand) {
  auto& park = gf_parkAirport();
  park.parkStands.emplace_back("A1", std::vector<StandOption>{}, 50.0, 8.5, 0.0, 30.0, false, false, false);
  park.parkStands.back().number = 1;
  park.parkStands.back().occupied = true;
  LiveAircraft a = live(0x3C0001, SimState::active, 160);
  a.standNumber = 1;
  removeAircraftFromSim(engine, a);
  EXPECT_FALSE(park.parkStands[0].occupied);
}

TEST_F(RemovalRules, WithdrawalRemovesTheActiveTakesBackUnsentCreationsAndKeepsTheBuffered) {
  engine.liveAircraft = {live(0x3C0001, SimState::active, 160), live(0x3C0002, SimState::adding2sim),
                         live(0x3C0003, SimState::adding2sim), live(0x3C0004, SimState::buffer)};
  engine.liveCreationQueue = {request(0x3C0002)};
  withdrawLiveAircraft(engine);
  ASSERT_EQ(engine.liveAircraft.size(), 3u);
  EXPECT_EQ(engine.liveAircraft[0].simState, SimState::removingfromsim);
  EXPECT_TRUE(engine.liveAircraft[1].removeWhenCreated) << "its request was sent already";
  EXPECT_EQ(engine.liveAircraft[2].simState, SimState::buffer);
  EXPECT_TRUE(engine.liveCreationQueue.empty());
}

// A new static aircraft may stand where an old one is still being removed,
// and a live aircraft where an earlier one's removal is queued: the first
// record with the stand's number can be the one that goes, and the make-way
// and conflict rules count every record on the stand.
TEST_F(RemovalRules, EveryAircraftOnTheStandCountsNotOnlyTheFirstRecord) {
  auto& park = gf_parkAirport();
  park.parkStands.clear();
  park.parkStands.emplace_back("A1", std::vector<StandOption>{}, 50.0, 8.5, 0.0, 30.0, false, false, false);
  park.parkStands.back().number = 1;
  park.parkStands.emplace_back("A2", std::vector<StandOption>{}, 50.0002, 8.5, 0.0, 30.0, false, false, false);
  park.parkStands.back().number = 2;
  const Stand stand = park.parkStands[0];
  LiveAircraft arriving = live(0x3C00A0, SimState::active, 170);
  arriving.callsign = "AAL12";

  for (const auto& [old, fresh] : {std::pair{1u, 2u}, std::pair{3u, 4u}}) {
    StaticAircraft s;
    s.hexid = old;
    s.standNumber = 1;
    s.objectId = static_cast<int32_t>(100 + old);
    s.simState = SimState::removingfromsim;
    engine.staticAircraft.push_back(s);
    s.hexid = fresh;
    s.objectId = static_cast<int32_t>(100 + fresh);
    s.simState = SimState::active;
    engine.staticAircraft.push_back(s);
  }
  makeWayAtStand(engine, arriving, stand);
  EXPECT_EQ(engine.staticAircraft[1].simState, SimState::removingfromsim) << "the new static on the stand";
  EXPECT_EQ(engine.staticAircraft[3].simState, SimState::removingfromsim) << "and the one after it";
  EXPECT_EQ(engine.removalQueue, (std::deque<int32_t>{102, 104}));

  struct Case {
    const char* what;
    void (*rule)(TrafficState&, const LiveAircraft&, const Stand&);
  };
  const std::vector<Case> cases{
      {"born on the stand", [](TrafficState& t, const LiveAircraft& a,
                               const Stand& s) { EXPECT_TRUE(settleStandConflict(t, s.number, a.callsign)); }},
      {"parking on the stand", [](TrafficState& t, const LiveAircraft& a, const Stand& s) { clearStandLive(t, s.number, a); }},
      {"parking next to it",
       [](TrafficState& t, const LiveAircraft& a, const Stand& s) {
         Stand next = *gf_parkAirport().standByNumber(2);
         next.adjacent = {s.number};
         clearAdjacentLive(t, s.number, a, next);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.removalQueue.clear();
    engine.liveAircraft = {live(0x3C00A1, SimState::removingfromsim, 171), live(0x3C00A2, SimState::active, 172)};
    for (auto& a : engine.liveAircraft) {
      a.phase = FlightPhase::parked;
      a.standNumber = 1;
    }
    c.rule(engine, arriving, stand);
    EXPECT_EQ(engine.liveAircraft[1].simState, SimState::removingfromsim);
    EXPECT_EQ(engine.removalQueue, std::deque<int32_t>{172});
  }
  park.parkStands.clear();
}

// A rule that removes a live aircraft says why in the log, with the stand it
// held; the same aircraft removed again for the same reason within the quiet
// time (it came back and went again) writes no second line. The stream
// running dry is one such rule.
TEST_F(RemovalRules, ALiveRemovalSaysWhyOncePerAircraftAndReason) {
  LOG.value = true;
  auto& stands = gf_parkAirport().parkStands;
  stands.emplace_back("E7", std::vector<StandOption>{}, 33.94, -118.40, 0.0, 20.0, false, false, false);
  stands.back().number = 7;
  LiveAircraft parked = live(0x3C0001, SimState::active, 160);
  parked.callsign = "AAL612";
  parked.standNumber = 7;
  LiveAircraft flying = live(0x3C0002, SimState::active, 161);
  flying.callsign = "SWA1722";
  flying.phase = FlightPhase::flying;
  flying.positions.clear();

  gf_logLiveRemoval(parked, "parked too long (95 min)");
  gf_logLiveRemoval(parked, "parked too long (95 min)");
  gf_logLiveRemoval(parked, "its stand is taken");
  nextPosMain(engine, flying);
  ASSERT_EQ(flying.simState, SimState::removingfromsim);

  const std::string log = logText();
  const auto count = [&log](const std::string& line) {
    std::size_t n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("E7      : AAL612   removed, parked too long (95 min)\n"), 1u) << log;
  EXPECT_EQ(count("E7      : AAL612   removed, its stand is taken\n"), 1u) << log;
  EXPECT_EQ(count("          SWA1722  removed, its stream ran dry (flying)\n"), 1u) << log;
}

}  // namespace
}  // namespace qhv
