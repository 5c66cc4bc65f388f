// The main window's commands, driven through the headless window: check
// boxes, choices, buttons and the edit fields' Enter.
#include "shell_fixture.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <thread>

#include "foundation/parameter_catalogue.h"
#include "platform/gui/headless_window.h"
#include "shell/display_values.h"
#include "shell/main_window_commands.h"
#include "shell/main_window_controls.h"
#include "shell/main_window_paint.h"
#include "shell/run_loop.h"
#include "shell/run_state.h"
#include "shell/window_bands.h"
#include "shell/window_setting_controls.h"

namespace qhv {
namespace {

using test::ShellTest;

// Plays the user at a headless window and checks what each command changes. Clicks, selections and
// typed text are injected, processPending delivers them to CommandHandler, and that passes them to
// the program's command functions. The cases then read the settings, the saved parameters, the
// status line, the control states and the painted labels. Settings, run state and display values
// are process-wide, so a case sets up what it depends on. Work that belongs to the control thread
// is only requested here, and the last case runs those requests on a second thread.
class CommandHandler final : public gui::WindowHandler {
 public:
  explicit CommandHandler(gui::GuiWindow& window) : window_(window) {}
  void onPaint(gui::Canvas& canvas) override {
    // An id for which the window has no answer is painted as disabled.
    paintMainWindow(canvas, [this](uint16_t id) { return window_.isEnabled(id).value_or(false); });
  }
  void onClicked(gui::ControlId id) override { lf_HandleWMCOMMAND(window_, id); }
  void onSelectionChanged(gui::ControlId id) override { lf_HandleWMCOMMAND(window_, id); }
  void onEnter(gui::ControlId id) override { onEditFieldEnter(window_, id); }
  void onCloseRequested() override {}
  void onAppMessage(gui::AppMessage) override {}

 private:
  gui::GuiWindow& window_;
};

class StartupWithAirport final : public test::IdleStartup {
 public:
  std::optional<LatLon> airportPosition(const std::string& code) const override {
    // KLAX is the only airport this start-up knows. Any other code gets no position, which is how
    // a well-formed destination becomes "unknown" in the cases below.
    if (code == "KLAX") return LatLon{33.9425, -118.408};
    return std::nullopt;
  }
};

class CommandTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The handler is connected before the controls are made, and the setting controls are
    // registered before the fields are enabled, because enable names no window and has to find it
    // through them. The final processPending leaves nothing queued for the case itself.
    window.setHandler(&handler);
    createControls(window);
    gf_setSettingControls(&controls);
    gf_services().startup = &startup;
    for (auto* field : {&BLOCK_CALLSIGN, &DESTINATION, &ALL_INSTALL_PATH}) field->enable(true);
    gf_setInvalidateHandler([this](const BandRect& r) { window.invalidate({r.left, r.top, r.right, r.bottom}); });
    window.processPending();
  }
  void TearDown() override {
    // The repaint handler captures this fixture, and the setting controls are one of its members,
    // so both are disconnected before the fixture goes away.
    gf_setInvalidateHandler(nullptr);
    gf_setSettingControls(nullptr);
    ShellTest::TearDown();
  }
  void enter(const EditParameter& field, const std::string& text) {
    // The injected input takes effect only when processPending runs; without it the checks would
    // read the state from before the entry.
    window.injectTyping(field.controlId, text);
    window.injectEnter(field.controlId);
    window.processPending();
  }
  std::string statusText() { return gf_statusSnapshot().statusText; }
  std::string parameters() { return test::readFile(gf_parametersPath()); }

  // The window is declared first because the handler and the setting controls are constructed with
  // a reference to it. Members are built in this order and destroyed in the reverse one.
  gui::HeadlessWindow window{{}, false};
  CommandHandler handler{window};
  WindowSettingControls controls{window};
  StartupWithAirport startup;
};

TEST_F(CommandTest, BlockCallsignFieldValidatesUpperCasesAndBlocks) {
  // Three characters are too few. A refused callsign empties the field as well as leaving the
  // setting empty.
  enter(BLOCK_CALLSIGN, "ABC");
  EXPECT_EQ(statusText(), "callsign 'ABC' is not valid");
  EXPECT_TRUE(BLOCK_CALLSIGN.value.empty());
  EXPECT_EQ(window.text(BLOCK_CALLSIGN.controlId), "");

  // Typed in lower case, the callsign must come back in upper case in the setting, the field and
  // the file.
  enter(BLOCK_CALLSIGN, "dal1234");
  EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "DAL1234");
  EXPECT_EQ(window.text(BLOCK_CALLSIGN.controlId), "DAL1234");
  EXPECT_TRUE(gf_run().reqRemoveBlockedCallsign);
  EXPECT_EQ(window.isEnabled(UNBLOCK_BUTTON.controlId), true);
  EXPECT_NE(parameters().find(R"(name="BLOCK_CALLSIGN" value="DAL1234")"), std::string::npos);

  // The same callsign again is only reported as already set.
  enter(BLOCK_CALLSIGN, "DAL1234");
  EXPECT_EQ(statusText(), "callsign 'DAL1234' was already set ...");

  window.injectClick(UNBLOCK_BUTTON.controlId);
  window.processPending();
  EXPECT_TRUE(BLOCK_CALLSIGN.value.empty());
  EXPECT_EQ(statusText(), "no more blocking of live aircraft 'DAL1234'");
  EXPECT_EQ(window.isEnabled(UNBLOCK_BUTTON.controlId), false);
}

TEST_F(CommandTest, DestinationFieldRules) {
  // The parameter file may not exist yet. Counting that as empty text lets the same comparison
  // work before and after, and it fails if the empty entry creates or changes the file.
  const std::string before = test::fileExists(gf_parametersPath()) ? parameters() : "";
  enter(DESTINATION, "");
  EXPECT_EQ(statusText(), "destination set to empty");
  EXPECT_EQ(window.isEnabled(REREAD_BUTTON.controlId), true);
  EXPECT_EQ(test::fileExists(gf_parametersPath()) ? parameters() : "", before) << "an empty entry is not saved";

  // The refusals come in two stages: "LAX" fails on its form and is never looked up, while "ZZZZ"
  // has the right form but no position in the start-up's data.
  enter(DESTINATION, "LAX");
  EXPECT_EQ(statusText(), "destination 'LAX' is not valid");
  enter(DESTINATION, "zzzz");
  EXPECT_EQ(statusText(), "destination 'ZZZZ' is unknown ...");
  enter(DESTINATION, "klax");
  EXPECT_EQ(statusText(), "New destination: KLAX");
  EXPECT_EQ(DESTINATION.value.get(), "KLAX");
  EXPECT_EQ(window.isEnabled(REREAD_BUTTON.controlId), false);
  enter(DESTINATION, "KLAX");
  EXPECT_EQ(statusText(), "destination 'KLAX' was already set ...");
}

TEST_F(CommandTest, ScanLiveriesRestartsOnlyBeforeRealTrafficConnected) {
  SCAN_LIVERIES.value = false;
  // The click toggles the check box in the window, so box and setting must start out equal; with
  // both off, one click means on.
  window.setChecked(SCAN_LIVERIES.controlId, false);
  gf_run().inStartUp = true;
  window.injectClick(SCAN_LIVERIES.controlId);
  window.processPending();
  EXPECT_TRUE(SCAN_LIVERIES.value);
  EXPECT_EQ(window.isChecked(SCAN_LIVERIES.controlId), true);
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::newSettings);
  EXPECT_EQ(restartDelay, 2);
  EXPECT_NE(parameters().find(R"(name="SCAN_LIVERIES" value="true")"), std::string::npos);

  resetRunState();
  gf_run().inStartUp = false;
  // The box is still ticked from the first part, so it takes two clicks to tick it again. The
  // status checked below is the one from the second click.
  window.injectClick(SCAN_LIVERIES.controlId);  // off
  window.injectClick(SCAN_LIVERIES.controlId);  // on again, later in the run
  window.processPending();
  EXPECT_FALSE(stopRequested);
  EXPECT_EQ(statusText(),
            "Your liveries will be scanned at the next start of Quillhaven_P3D (worth it after adding or removing AI "
            "aircraft)");
}

TEST_F(CommandTest, MaxFitChoiceOfThreeAndAHalfHoursSavesSix) {
  // The list has to be filled before an index can be looked up in it, and a negative index stops
  // the case before the selection.
  MAX_FIT_FL.fillComboBox();
  MAX_FIT_FL.enable(true);
  window.processPending();
  const int index = MAX_FIT_FL.choiceIndex(3.5f);
  ASSERT_GE(index, 0);
  window.injectSelect(MAX_FIT_FL.controlId, index);
  window.processPending();
  // The choice is made on MAX_FIT_FL, but the whole number in MAX_FIT is what is set and saved:
  // 3.5 becomes 6.
  EXPECT_EQ(MAX_FIT.value, 6);
  EXPECT_NE(parameters().find(R"(name="MAX_FIT" value="6")"), std::string::npos);
}

TEST_F(CommandTest, NowDoesNothingBeforeAParkAirportIsLoaded) {
  // The button is enabled on purpose, so that the click gets through and only the missing park
  // airport can hold the command back.
  NOW_BUTTON.enable(true);
  window.processPending();
  gf_run().parkAirportLoaded = false;
  window.injectClick(NOW_BUTTON.controlId);
  window.processPending();
  EXPECT_FALSE(gf_run().reqParkingUpdate);
  EXPECT_FALSE(gf_run().parkingBusy);
}

TEST_F(CommandTest, CheckBoxTicksSavesAndShowsItsStatus) {
  window.injectClick(AIRBORNE_ONLY.controlId);
  window.processPending();
  EXPECT_TRUE(AIRBORNE_ONLY.value);
  EXPECT_EQ(statusText(), "Be aware, airborne live traffic only!  (greater than 300 ft above ground ...)");
  EXPECT_NE(parameters().find(R"(name="AIRBORNE_ONLY" value="true")"), std::string::npos);
  // The label turns yellow.
  const auto paint = window.paintNow();
  const auto* label = paint.findText("AirOnly");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->colour, colours::yellow);
  window.injectClick(AIRBORNE_ONLY.controlId);
  window.processPending();
  EXPECT_FALSE(AIRBORNE_ONLY.value);
  EXPECT_EQ(statusText(), "");
}

// Every change that alters a label's colour repaints the control panel, so
// the label shows the new colour without waiting for some other repaint.
TEST_F(CommandTest, LabelsAreRepaintedInTheirNewColourAfterEveryChange) {
  // These settings outlive a case, so they are put back before each round and once more at the
  // end.
  const auto restore = [] {
    AEROWINX.value = false;
    STRAIGHT_PBS_ONLY.value = false;
    MAX_PARK_SEL.value = MAX_PARK_SEL.defaultValue;
    MAX_LIVE_SEL.value = MAX_LIVE_SEL.defaultValue;
    AUTO_RANGE.value = AUTO_RANGE.defaultValue;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* label;
    gui::Colour colour;
  };
  const Case cases[] = {
      {"AEROWINX ticked", [&] { window.injectClick(AEROWINX.controlId); }, "Aerowinx", colours::yellow},
      {"STRAIGHT_PBS_ONLY ticked", [&] { window.injectClick(STRAIGHT_PBS_ONLY.controlId); },
       "Straight push backs only", colours::black},
      {"MAX_PARK_SEL set to 0", [&] { window.injectSelect(MAX_PARK_SEL.controlId, MAX_PARK_SEL.choiceIndex(0)); },
       "Max park (static+live):", colours::yellow},
      {"AUTO_RANGE turned off",
       [&] {
         // The range must be on in both the setting and the check box before the click, or the
         // click would turn it on instead of off.
         AUTO_RANGE.value = true;
         window.setChecked(AUTO_RANGE.controlId, true);
         window.processPending();
         window.injectClick(AUTO_RANGE.controlId);
       },
       "Ah:", colours::grey},
      // As the livery step does it, from the control thread.
      {"LIGHT_AIRCRAFT disabled", [] { std::thread([] { LIGHT_AIRCRAFT.enable(false); }).join(); },
       "Light aircraft", colours::grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore();
    LIGHT_AIRCRAFT.enable(true);
    for (auto* combo : {&MAX_PARK_SEL, &MAX_LIVE_SEL}) {
      // The lists are filled before c.change runs, since the MAX_PARK_SEL case looks up its index
      // only then.
      combo->fillComboBox();
      combo->enable(true);
    }
    window.processPending();
    const int paintsBefore = window.paintCount();
    c.change();
    window.processPending();
    // Without a new paint, lastPaint would return an older picture, so the round ends here with a
    // failure.
    if (window.paintCount() == paintsBefore) {
      ADD_FAILURE() << "nothing was repainted";
      continue;
    }
    // lastPaint is used and not paintNow, which would paint by itself and so hide a change that
    // forgot to ask for a repaint.
    const auto paint = window.lastPaint();
    const auto* label = paint.findText(c.label);
    if (label == nullptr) {
      ADD_FAILURE() << "the label was not painted";
      continue;
    }
    // Painting may record a label that lies outside the repainted area, where a user would still
    // see the old colour. The label's top left corner must therefore lie inside the clip.
    EXPECT_TRUE(paint.clip.contains({label->rect.left, label->rect.top})) << "the repaint left the label out";
    EXPECT_EQ(label->colour, c.colour);
  }
  restore();
  LIGHT_AIRCRAFT.enable(true);
}

// A text that is not valid UTF-8 (a title from the simulator, a status) is
// made valid once where it enters the display values: every repaint draws
// it, and none writes a log line about it.
TEST_F(CommandTest, InvalidUtf8IsMadeValidOnceNotReportedOnEveryRepaint) {
  auto& display = gf_display();
  display.simConnected = true;
  // The byte C3 opens a two-byte character but "(" cannot continue it, and FF is never valid in
  // UTF-8, so each becomes one replacement character. The status below ends a three-byte character
  // after two bytes, and those two bytes give two replacements.
  display.setText(DisplayText::userTitleShown, "Airbus A320 \xC3(\xFF)");
  gf_setStatus("Status \xE2\x82 cut short", true);
  std::vector<std::string> texts;
  for (int paint = 0; paint < 5; ++paint) texts = window.paintNow().texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Airbus A320 \xEF\xBF\xBD(\xEF\xBF\xBD)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Status \xEF\xBF\xBD\xEF\xBF\xBD cut short"), texts.end());
  EXPECT_EQ(logText().find("TextOut"), std::string::npos) << logText();
  display.simConnected = false;
  display.setText(DisplayText::userTitleShown, "");
}

// The length rules of the two fields count characters, not bytes.
TEST_F(CommandTest, LengthChecksCountCharacters) {
  // The literal is split because a hex escape takes in every hex digit that follows, and B and C
  // are hex digits.
  enter(BLOCK_CALLSIGN, "\xC3\x84" "BC");  // "ÄBC": three characters in four bytes
  EXPECT_EQ(statusText(), "callsign '\xC3\x84" "BC' is not valid");
  // The rule must see eight characters here, although the text is nine bytes long.
  enter(BLOCK_CALLSIGN, "\xC3\x84" "BCDEFGH");  // eight characters in nine bytes
  EXPECT_EQ(statusText().find("is not valid"), std::string::npos);
  EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "\xC3\x84" "BCDEFGH");
  enter(DESTINATION, "\xC3\x96" "MKO");  // four characters in five bytes: looked up
  EXPECT_EQ(statusText(), "destination '\xC3\x96" "MKO' is unknown ...");
}

// What the control thread owns (the aircraft, the park airports, what the
// automatic range is taken from) is not touched by the window's commands:
// they leave a request that the control thread's one-second work carries out.
class ThreadNotingEngine final : public test::IdleEngine {
 public:
  // The call is noted together with the thread it came from, so the case can tell work done by the
  // window from work done by the control thread.
  void setParkedNavLights(bool on) override { calls.push_back({fmt::format("nav lights {}", on), std::this_thread::get_id()}); }
  std::vector<std::pair<std::string, std::thread::id>> calls;
};

class ThreadNotingParking final : public test::IdleParking {
 public:
  void touchParkAirport(const std::string& code, const LatLon&) override {
    calls.push_back({"touch " + code, std::this_thread::get_id()});
  }
  // The fixed distance only gives the caller an answer; what matters is that the call was noted.
  double firstParkAirportDistance_NM(double, double) const override {
    calls.push_back({"distance", std::this_thread::get_id()});
    return 10000;
  }
  // Mutable, because the distance query is const and still has to add its note.
  mutable std::vector<std::pair<std::string, std::thread::id>> calls;
};

TEST_F(CommandTest, CommandsLeaveControlThreadWorkAsRequests) {
  ThreadNotingEngine engine;
  ThreadNotingParking parking;
  gf_services().engine = &engine;
  gf_services().parking = &parking;
  // Both settings start as off, in the window too, so that one click each turns them on and leaves
  // a request.
  NAV_LIGHTS_WHILE_PARKED.value = false;
  window.setChecked(NAV_LIGHTS_WHILE_PARKED.controlId, false);
  AUTO_RANGE.value = false;
  window.setChecked(AUTO_RANGE.controlId, false);
  window.processPending();

  window.injectClick(NAV_LIGHTS_WHILE_PARKED.controlId);
  window.injectClick(AUTO_RANGE.controlId);
  enter(DESTINATION, "klax");
  // The text after the check is evaluated only when the check fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(engine.calls.empty()) << engine.calls.front().first << " on the GUI thread";
  EXPECT_TRUE(parking.calls.empty()) << parking.calls.front().first << " on the GUI thread";

  std::thread::id control;
  std::thread([&] {
    // The id is written in the thread and read only after join, so the two threads never use it at
    // the same time.
    control = std::this_thread::get_id();
    gf_carryOutWindowRequests();
  }).join();
  using Call = std::pair<std::string, std::thread::id>;
  EXPECT_EQ(engine.calls, (std::vector<Call>{{"nav lights true", control}}));
  // The order counts as well: the new destination's airport is touched before the distance is
  // asked for, and both calls must carry the control thread's id.
  EXPECT_EQ(parking.calls, (std::vector<Call>{{"touch KLAX", control}, {"distance", control}}));
  // Carried out once.
  gf_carryOutWindowRequests();
  // The second call finds the requests already used up, so the counts stay at one and two.
  EXPECT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(parking.calls.size(), 2u);
  // These settings are process-wide, so their defaults are restored for whatever runs next.
  NAV_LIGHTS_WHILE_PARKED.value = NAV_LIGHTS_WHILE_PARKED.defaultValue;
  AUTO_RANGE.value = AUTO_RANGE.defaultValue;
}

}  // namespace
}  // namespace qhv
