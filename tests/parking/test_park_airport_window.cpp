// What the main window shows of the park airport once the program's
// park-airport service has read the KLAX capture fixture with the user
// aircraft on stand S4: the airport, the stand file's airport name and
// publisher, the quality, the stand count, the reserved stand and the stand
// under the user (which the simulator link asks of the service).
#include <gtest/gtest.h>

#include <filesystem>

#include "aircraft/handed_tasks.h"
#include "aircraft/traffic_state.h"
#include "aircraft/user_aircraft.h"
#include "park_airport_fixture.h"
#include "parking/park_airport_service.h"
#include "platform/gui/headless_window.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/main_window_paint.h"
#include "shell/run_state.h"
#include "shell/window_bands.h"
#include "simlink/user_aircraft_data.h"

namespace qhv::test {
namespace {

namespace fs = std::filesystem;

class PaintHandler final : public gui::WindowHandler {
 public:
  void onPaint(gui::Canvas& canvas) override {
    paintMainWindow(canvas, [](uint16_t) { return true; });
  }
  void onClicked(gui::ControlId) override {}
  void onSelectionChanged(gui::ControlId) override {}
  void onEnter(gui::ControlId) override {}
  void onCloseRequested() override {}
  void onAppMessage(gui::AppMessage) override {}
};

class ParkAirportWindowTest : public ParkAirportFolderTest {
 protected:
  void SetUp() override {
    ParkAirportFolderTest::SetUp();
    gf_setSavedMaxLive(MAX_LIVE_SEL.value);
  }
  void TearDown() override {
    service_.clearParkAirport();
    ParkAirportFolderTest::TearDown();
  }
  ParkAirportService service_;
};

TEST_F(ParkAirportWindowTest, TheStatisticsBandAndTheUserStand) {
  fs::copy_file(parkingFixturePath("KLAX.xml"), "airports/my_thirdparty/KLAX.xml");
  const LatLon s4{33.941650, -118.407400};
  auto& run = gf_run();
  run.userGroundKnown = true;
  run.userOnGround = true;
  run.setUserPosition({s4.lat, s4.lon, 125});

  service_.readMyParkAirports();
  service_.updateStaticParking(true);  // KLAX becomes the park airport
  service_.updateStaticParking(true);  // its stands are read
  ASSERT_TRUE(service_.parkAirportHasStands());

  // The simulator link's once-a-second user sample asks for the stand under the user.
  UserAircraft sample;
  sample.latitude = s4.lat;
  sample.longitude = s4.lon;
  gf_onUserSample(sample, 1);
  gf_runHandedTasks();
  gf_display().simConnected = true;

  gui::HeadlessWindow window{{}, false};
  PaintHandler handler;
  window.setHandler(&handler);
  const gui::DisplayList painted = window.paintNow();
  for (const char* shown : {"KLAX (LAX)", " Los Angeles International Airport, stock, wk=0", "qf: 63", "# stands:  14",
                            "reserved stand: S4", ", user stand S4"}) {
    EXPECT_NE(painted.findTextContaining(shown), nullptr) << shown << "\n" << ::testing::PrintToString(painted.texts());
  }
}

// The reserved stand's name comes from my_park_airports.txt as the user
// wrote it: it is shown printable and cut before the field beside it.
TEST_F(ParkAirportWindowTest, TheReservedStandIsShownPrintableAndCutBeforeTheNextField) {
  auto& display = gf_display();
  display.setText(DisplayText::parkAirportText, "EHAM");
  display.parkStandsRead = true;
  gui::HeadlessWindow window{{}, false};
  PaintHandler handler;
  window.setHandler(&handler);
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"G12A", "reserved stand: G12A"},
      {"G1\x1b[2J\x07\x7f", "reserved stand: G1?[2J??"},
      // Bytes that are not UTF-8 are U+FFFD once among the display values.
      {"\xff\xfe" "B" + std::string(300, 'A'), "reserved stand: \xEF\xBF\xBD\xEF\xBF\xBD" "BAA..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    display.setText(DisplayText::reservedStandText, c.name);
    const gui::DisplayList painted = window.paintNow();
    const gui::DrawOp* reserved = painted.findTextContaining("reserved stand: ");
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(reserved->text, c.shown);
    const gui::DrawOp* updates = painted.findTextContaining("# updates:");
    ASSERT_NE(updates, nullptr);
    EXPECT_LT(reserved->rect.right, updates->rect.left);
  }
}

}  // namespace
}  // namespace qhv::test

namespace qhv::test {
namespace {

TEST_F(ParkAirportWindowTest, TheEndOfTheParkAirportTakesItsLiveAircraftOnTheGround) {
  auto& traffic = gf_trafficState();
  auto live = [](const char* callsign, FlightPhase phase, SimState simState) {
    LiveAircraft a;
    a.callsign = callsign;
    a.hexid = 10000 + static_cast<uint32_t>(phase);
    a.phase = phase;
    a.simState = simState;
    a.standNumber = 7;
    a.objectId = simState == SimState::active ? 200 : 0;
    return a;
  };
  traffic.liveAircraft = {live("PARKED", FlightPhase::parked, SimState::active),
                          live("WAITING", FlightPhase::taxi, SimState::adding2sim),
                          live("SENT", FlightPhase::pushing_back, SimState::adding2sim),
                          live("FLYING", FlightPhase::flying, SimState::active)};
  CreationRequest waiting;
  waiting.callsign = "WAITING";
  traffic.liveCreationQueue.push_back(waiting);

  service_.clearParkAirport();
  const auto& a = traffic.liveAircraft;
  EXPECT_EQ(a[0].standNumber, 0);
  EXPECT_NE(a[0].simState, SimState::active) << "its removal is queued";
  EXPECT_TRUE(a[1].erase) << "its request was taken back";
  EXPECT_TRUE(traffic.liveCreationQueue.empty());
  EXPECT_TRUE(a[2].removeWhenCreated);
  EXPECT_EQ(a[3].standNumber, 7);
  EXPECT_EQ(a[3].simState, SimState::active);
  traffic.liveAircraft.clear();
  traffic.removalQueue.clear();
}

}  // namespace
}  // namespace qhv::test
