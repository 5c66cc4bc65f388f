// The window's requests as the engine carries them out on the control
// thread: the CALLSIGN_2_OBJECTID list of the moving live aircraft and its
// reset after a block, the removal of the blocked callsign, the parked
// aircraft's nav lights, and the 61-second rule that removes a static
// aircraft duplicating a live one on the ground.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "foundation/parameter_catalogue.h"
#include "traffic/live_engine_service.h"

namespace qhv {
namespace {

using test::EngineTest;

// The list's entries and selection and what is enabled.
class ChoiceControls final : public SettingControls {
 public:
  // Claims each id, so no control is treated as absent.
  bool hasControl(uint16_t) const override { return true; }
  void setChecked(uint16_t, bool) override {}
  void setText(uint16_t, const std::string&) override {}
  void setEntries(uint16_t id, const std::vector<std::string>& newEntries, int newSelected) override {
    entries[id] = newEntries;
    selected[id] = newSelected;
  }
  void select(uint16_t id, int index) override { selected[id] = index; }
  void setEnabled(uint16_t id, bool on) override { enabled[id] = on; }
  std::map<uint16_t, std::vector<std::string>> entries;
  std::map<uint16_t, int> selected;
  std::map<uint16_t, bool> enabled;
};

class EngineWindowRequests : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The controls are registered by pointer to a fixture member, so TearDown has to unregister
    // them before the fixture is destroyed.
    gf_setSettingControls(&controls);
  }
  void TearDown() override {
    gf_setSettingControls(nullptr);
    // These values are global; clearing them and leaving one empty choice keeps a callsign from
    // leaking into the next test.
    BLOCK_CALLSIGN.value = std::string();
    CALLSIGN_2_OBJECTID.value = std::string();
    callsignChoices->replace({""});
    EngineTest::TearDown();
  }
  // The phase does not set onGround, so a taxiing aircraft counts as airborne unless the caller
  // says otherwise. The returned reference holds only until the next aircraft is added, as the
  // list may move its records.
  LiveAircraft& addLive(const std::string& callsign, SimState state, FlightPhase phase, int32_t objectId,
                        const std::string& registration = "", bool onGround = false) {
    AircraftIdentity identity;
    identity.callsign = callsign;
    identity.registration = registration;
    LiveAircraft a(AircraftData(std::move(identity), SizeClass::Large, 0.018), PositionReport{}, 0);
    a.hexid = 0x3C0000 + static_cast<uint32_t>(traffic.liveAircraft.size());
    a.simState = state;
    a.phase = phase;
    a.objectId = objectId;
    a.onGround = onGround;
    traffic.liveAircraft.push_back(std::move(a));
    return traffic.liveAircraft.back();
  }
  // The callsign is stored as given; a test that wants the star of a static aircraft has to write
  // it itself.
  StaticAircraft& addStatic(const std::string& callsign, SimState state, int32_t objectId,
                            const std::string& registration = "") {
    StaticAircraft s;
    s.callsign = callsign;
    s.registration = registration;
    s.hexid = static_cast<uint32_t>(traffic.staticAircraft.size() + 1);
    s.simState = state;
    s.objectId = objectId;
    traffic.staticAircraft.push_back(std::move(s));
    return traffic.staticAircraft.back();
  }
  // Object ids in the order they were queued. Nothing in these tests empties the queue, so later
  // expectations include earlier removals.
  std::vector<int32_t> removedObjects() const { return {traffic.removalQueue.begin(), traffic.removalQueue.end()}; }

  TrafficState traffic;
  // Declared after traffic because it is built from a reference to it.
  LiveEngineService service{traffic};
  ChoiceControls controls;
};

TEST_F(EngineWindowRequests, TheChoicesAreTheMovingLiveCallsignsSortedAndAResetLeavesOneEmptyChoice) {
  addLive("UAL12", SimState::active, FlightPhase::flying, 11);
  addLive("AAL7", SimState::active, FlightPhase::parked, 12);       // parked: not moving
  addLive("DAL3", SimState::adding2sim, FlightPhase::birth, 0);     // not yet in the simulator
  addLive("SWA99", SimState::removingfromsim, FlightPhase::taxi, 14);
  addLive("ASA5", SimState::active, FlightPhase::taxi, 15);
  addLive("BAW1", SimState::active, FlightPhase::pushing_back, 16);
  const auto list = CALLSIGN_2_OBJECTID.controlId;
  const auto block = BLOCK_BUTTON.controlId;

  // Three of the six qualify, added as UAL12, ASA5, BAW1 and listed sorted. Pushing back counts as
  // moving, and the first entry becomes the selection.
  service.fillCallsignChoice();
  EXPECT_EQ(*callsignChoices->snapshot(), (std::vector<std::string>{"ASA5", "BAW1", "UAL12"}));
  EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "ASA5");
  EXPECT_EQ(controls.entries[list], (std::vector<std::string>{"ASA5", "BAW1", "UAL12"}));
  EXPECT_EQ(controls.selected[list], 0);
  EXPECT_TRUE(controls.enabled[list]) << "the user can choose";
  EXPECT_TRUE(controls.enabled[block]);

  // With a callsign blocked already, a second one cannot be blocked.
  BLOCK_CALLSIGN.value = std::string("QFA1");
  service.fillCallsignChoice();
  EXPECT_TRUE(controls.enabled[list]);
  EXPECT_FALSE(controls.enabled[block]);

  // A reset leaves a list holding one empty string, unlike the fill with nothing moving below,
  // which leaves a list without entries.
  service.resetCallsignChoice();
  EXPECT_EQ(*callsignChoices->snapshot(), std::vector<std::string>{""});
  EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "");
  EXPECT_EQ(controls.entries[list], std::vector<std::string>{""});
  EXPECT_FALSE(controls.enabled[list]);
  EXPECT_FALSE(controls.enabled[block]);

  // Nothing moving: an empty list, nothing to choose or block.
  traffic.liveAircraft.clear();
  // Cleared so that the disabled block button below comes from the empty list and not from a
  // callsign already blocked.
  BLOCK_CALLSIGN.value = std::string();
  service.fillCallsignChoice();
  EXPECT_TRUE(callsignChoices->snapshot()->empty());
  EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "");
  EXPECT_FALSE(controls.enabled[list]);
  EXPECT_FALSE(controls.enabled[block]);
}

TEST_F(EngineWindowRequests, TheBlockedCallsignLeavesTheSimulator) {
  addLive("UAL12", SimState::adding2sim, FlightPhase::birth, 0);
  addLive("UAL12", SimState::active, FlightPhase::flying, 21);
  addLive("UAL12", SimState::active, FlightPhase::taxi, 22);
  addLive("UAL123", SimState::active, FlightPhase::flying, 23);
  // The record still being added is passed over, and the search stops at object 21, so 22 stays.
  // The match is on the whole callsign, which spares UAL123.
  service.removeBlockedCallsign("UAL12");
  EXPECT_EQ(removedObjects(), std::vector<int32_t>{21}) << "the first active one";
  EXPECT_EQ(traffic.liveAircraft[0].simState, SimState::adding2sim);
  EXPECT_EQ(traffic.liveAircraft[3].simState, SimState::active);
  service.removeBlockedCallsign("");
  EXPECT_EQ(removedObjects().size(), 1u);
}

TEST_F(EngineWindowRequests, NavLightsGoToEveryActiveStaticAndParkedLiveAircraft) {
  addStatic("UAL5*", SimState::active, 31);
  addStatic("UAL6*", SimState::adding2sim, 0);
  addStatic("UAL7*", SimState::removingfromsim, 33);
  addLive("AAL1", SimState::active, FlightPhase::parked, 41);
  addLive("AAL2", SimState::active, FlightPhase::taxi, 42);
  addLive("AAL3", SimState::removingfromsim, FlightPhase::parked, 43);
  // Added last, yet its event is expected before that of live aircraft 41: static aircraft are
  // served first, then the parked live ones.
  addStatic("UAL8*", SimState::active, 34);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    {
      // The lock covers just the clearing and is released before the service is called. Without
      // the clearing, the second pass would also see the first pass's events.
      std::lock_guard lock(simConnectMutex);
      gf_simWorkQueues().clientEvents.clear();
    }
    service.setParkedNavLights(on);
    const int32_t data = on ? 1 : 0;
    EXPECT_EQ(clientEvents(), (std::vector<ClientEvent>{{31, SimClientEvent::NAV_LIGHTS_SET, data},
                                                         {34, SimClientEvent::NAV_LIGHTS_SET, data},
                                                         {41, SimClientEvent::NAV_LIGHTS_SET, data}}));
  }
}

// A static aircraft duplicates a live one if its callsign is the live callsign plus a star, or if
// both have the same non-empty registration. For each live aircraft the first duplicate in list
// order decides: an active one is removed and the run ends, any other state passes the turn to the
// next live aircraft.
TEST_F(EngineWindowRequests, AStaticDuplicateOfALiveAircraftOnTheGroundGoesOnePerRun) {
  addLive("AAL9", SimState::active, FlightPhase::flying, 50, "N9AA", false);
  addLive("UAL12", SimState::active, FlightPhase::taxi, 51, "", true);
  addLive("DAL3", SimState::active, FlightPhase::parked, 52, "N301DL", true);
  addLive("SWA4", SimState::adding2sim, FlightPhase::birth, 0, "N4SW", true);
  addStatic("AAL9*", SimState::active, 60, "N9AA");   // its live aircraft flies
  addStatic("UAL1*", SimState::active, 61);           // another callsign
  addStatic("UAL12", SimState::active, 62);           // no star
  addStatic("SWA4*", SimState::active, 63, "N4SW");   // its live aircraft is not in the simulator yet
  // Being first in the list, this record shields 65 behind it in each run of this test.
  addStatic("UAL12*", SimState::adding2sim, 0);       // UAL12's first duplicate is not active yet
  addStatic("UAL12*", SimState::active, 65);
  addStatic("KLM7*", SimState::active, 66, "N301DL");  // DAL3's registration
  addStatic("DAL3*", SimState::active, 67);
  addStatic("", SimState::active, 68);                 // no registration matches no registration

  service.removeStaticDuplicate();
  EXPECT_EQ(removedObjects(), std::vector<int32_t>{66}) << "UAL12's turn ends at its inactive duplicate, DAL3's does not";
  service.removeStaticDuplicate();
  EXPECT_EQ(removedObjects(), std::vector<int32_t>{66}) << "DAL3's first duplicate is still being removed";
  // The simulator confirmed the removal: the record is gone.
  std::erase_if(traffic.staticAircraft, [](const StaticAircraft& s) { return s.objectId == 66; });
  // With 66 erased, 67 is DAL3's first duplicate and matches by its starred callsign.
  service.removeStaticDuplicate();
  EXPECT_EQ(removedObjects(), (std::vector<int32_t>{66, 67}));
  std::erase_if(traffic.staticAircraft, [](const StaticAircraft& s) { return s.objectId == 67; });
  // Object 65 is still active and starred, but stays because UAL12's first duplicate is still
  // being added.
  service.removeStaticDuplicate();
  EXPECT_EQ(removedObjects(), (std::vector<int32_t>{66, 67})) << "nothing else duplicates a live aircraft on the ground";
}

}  // namespace
}  // namespace qhv
