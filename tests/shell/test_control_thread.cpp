// The control thread's start-up sequence run as a whole on the test's thread:
// the working folders and the removal of the old regcode files, a rescan
// when LiveriesScanned.xml is gone, the version check skipped on a restart,
// a stop or a close during each scan, the controls after prepareControls, and
// the error line and run state of each kind of exception.
#include "shell_fixture.h"

#include <functional>
#include <new>

#include <fmt/format.h>

#include "foundation/parameter_catalogue.h"
#include "foundation/user_errors.h"
#include "platform/gui/headless_window.h"
#include "shell/control_thread.h"
#include "shell/main_window_controls.h"
#include "shell/run_state.h"
#include "shell/window_setting_controls.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::ShellTest;

// Counts the version checks and lets a test act inside two steps of the start-up. A hook may stop
// the run, request a close or throw; an empty one makes its step do nothing.
class ScriptedStartup final : public test::IdleStartup {
 public:
  bool checkVersions() override {
    ++versionChecks;
    return true;
  }
  void readAirports() override {
    if (duringReadAirports) duringReadAirports();
  }
  void scanAirports() override {
    if (duringAirportScan) duringAirportScan();
  }
  int versionChecks = 0;
  std::function<void()> duringReadAirports;
  std::function<void()> duringAirportScan;
};

class ScriptedLiveries final : public test::IdleLiveries {
 public:
  void loadLiveries() override {
    // Copied at the moment of the call and before the hook runs, since a stop in the hook leads to
    // a shutdown, which may change the setting.
    scanAsked = SCAN_LIVERIES.value;
    if (duringScan) duringScan();
  }
  bool scanAsked = false;
  std::function<void()> duringScan;
};

// controlThread runs on the test's own thread, so a test goes on only when the run returns. A hook
// or the clock therefore has to bring about its end.
class ControlThreadTest : public ShellTest {
 protected:
  // The base SetUp comes first because it moves the working folder and the settings folder into
  // the temp folder; the paths used by the run depend on both.
  void SetUp() override {
    ShellTest::SetUp();
    fs::create_directories(dir / "docs");
    gf_services().startup = &startup;
    gf_services().liveries = &liveries;
    SIM_INSTALL_PATH.value = (dir / "sim").string();
    writeParameters(true);
    fs::create_directories(dir / "output");
    // With this file present the start-up has no cause to turn the livery scan on by itself; the
    // test for a missing file removes it again.
    test::writeFile(dir / "output" / "LiveriesScanned.xml", "<liveries/>\n");
    // Every run below ends in the start-up; the user's close ends a wait that
    // a fault would make endless.
    clock.onSleep = [](StepClock::Duration sinceStart) {
      if (sinceStart > std::chrono::seconds(120)) gf_requestClose();
    };
  }
  // Replaces the whole parameters file. Only the livery scan varies; the airport scan stays on,
  // because runControlThread places its default close there. The bool is formatted as the word
  // true or false, as the file needs it.
  void writeParameters(bool scanLiveries) {
    test::writeFile(gf_parametersPath(),
                    fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n"
                                "  <parameter name=\"SIM_INSTALL_PATH\" value=\"{}\" />\n"
                                "  <parameter name=\"SCAN_LIVERIES\" value=\"{}\" />\n"
                                "  <parameter name=\"SCAN_AIRPORTS\" value=\"true\" />\n</parameters>\n",
                                (dir / "sim").string(), scanLiveries));
  }
  // Runs the start-up; the user's close during the airport scan ends it
  // unless a case stops it otherwise.
  void runControlThread() {
    // The default is used only if neither scan has a hook, so a case's own stop is not mixed with
    // a close. It stays installed after the run, and a second run in the same test uses it again.
    if (!liveries.duringScan && !startup.duringAirportScan) startup.duringAirportScan = [] { gf_requestClose(); };
    controlThread();
  }
  ScriptedStartup startup;
  ScriptedLiveries liveries;
};

// Puts two old regcode files and the current one in place before the run. The current file shows
// that the removal goes by exact names and does not take whatever begins with "AIG-regcodes".
TEST_F(ControlThreadTest, WorkingFoldersAreMadeAndTheOldRegcodeFilesRemoved) {
  fs::create_directories(dir / "input");
  for (const char* name : {"AIG-regcodes0.xml", "AIG-regcodes00.xml", "AIG-regcodes.xml"})
    test::writeFile(dir / "input" / name, "<regcodes/>\n");
  runControlThread();
  for (const char* folder :
       {"output", "output/info", "output/errors", "airports", "airports/learned", "airports/learned/stock",
        "airports/learned/simaddon", "airports/learned/thirdparty", "airports/my_ORBX", "airports/my_thirdparty",
        "input/my_regcodes"})
    EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
  EXPECT_FALSE(fs::exists(dir / "input" / "AIG-regcodes0.xml"));
  EXPECT_FALSE(fs::exists(dir / "input" / "AIG-regcodes00.xml"));
  EXPECT_TRUE(fs::exists(dir / "input" / "AIG-regcodes.xml")) << "the current file stays";
}

// The stored setting is off, so only the missing file can turn the scan on. The change is checked
// in three places: the value the scan sees, the log line and the stored parameters.
TEST_F(ControlThreadTest, ALiveriesFileThatIsGoneTurnsTheLiveryScanOn) {
  writeParameters(false);
  fs::remove(dir / "output" / "LiveriesScanned.xml");
  runControlThread();
  EXPECT_TRUE(liveries.scanAsked);
  EXPECT_NE(logText().find("File output/LiveriesScanned.xml is gone, rescan liveries\n"), std::string::npos);
  EXPECT_NE(test::readFile(gf_parametersPath()).find(R"(name="SCAN_LIVERIES" value="true")"), std::string::npos);
}

// The counterpart of the test above: the setting is off as before, but the file exists, so the
// scan must stay off and no rescan may be logged.
TEST_F(ControlThreadTest, APresentLiveriesFileLeavesTheScanSettingAlone) {
  writeParameters(false);
  runControlThread();
  EXPECT_FALSE(liveries.scanAsked);
  EXPECT_EQ(logText().find("rescan liveries"), std::string::npos);
}

TEST_F(ControlThreadTest, OnlyAFirstStartChecksForANewVersion) {
  // Set by hand to stand for the state a shutdown leaves when it posts startRun.
  restarting = true;
  runControlThread();
  EXPECT_EQ(startup.versionChecks, 0) << "a restart";
  // The first run ended with a close, and that would still count for the second run if the state
  // were not reset.
  resetRunState();
  posted.clear();
  restarting = false;
  runControlThread();
  // The counter runs over both runs. It was 0 after the first, so 1 means a single check in the
  // second.
  EXPECT_EQ(startup.versionChecks, 1) << "a start";
}

// A stop for new settings during a scan (a check box ticked, an install path
// typed) restarts the run; only the user's close ends the program.
TEST_F(ControlThreadTest, AStopDuringEachScanRestartsAndOnlyACloseEnds) {
  struct Case {
    const char* what;
    // Chooses which of the two scan hooks receives the stop.
    bool duringLiveryScan;
    std::function<void()> stop;
    AppMessage posted;
    ExitReason reason;
  };
  const Case cases[] = {
      {"new settings during the livery scan", true, [] { gf_stopRun(ExitReason::newSettings, checkBoxDelay_S); },
       AppMessage::startRun, ExitReason::notYetSet},
      {"new settings during the airport scan", false, [] { gf_stopRun(ExitReason::newSettings, checkBoxDelay_S); },
       AppMessage::startRun, ExitReason::notYetSet},
      {"close during the livery scan", true, [] { gf_requestClose(); }, AppMessage::endProgram,
       ExitReason::userClosedSim},
      {"close during the airport scan", false, [] { gf_requestClose(); }, AppMessage::endProgram,
       ExitReason::userClosedSim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunState();
    restarting = false;
    posted.clear();
    // Assigning nullptr empties a std::function, so one hook holds the stop and the other does
    // nothing. This also clears the hook of the previous case, and as one is set, runControlThread
    // adds no close of its own.
    liveries.duringScan = c.duringLiveryScan ? c.stop : nullptr;
    startup.duringAirportScan = c.duringLiveryScan ? nullptr : c.stop;
    runControlThread();
    EXPECT_EQ(posted, std::vector<AppMessage>{c.posted});
    EXPECT_EQ(exitReason.load(), c.reason) << "a restart resets the reason, an end keeps it";
    EXPECT_EQ(restarting.load(), c.posted == AppMessage::startRun);
  }
}

// Throws each kind of exception out of readAirports and lets controlThread handle it. The cases
// share the exit reason, the endProgram message and the exit line; they differ in the logged error
// lines and in whether the stop flag is set during the wait.
TEST_F(ControlThreadTest, TheErrorLineAndRunStateOfEachKindOfException) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::vector<std::string> errorLines;  // as logged, in order
    // The value of stopRequested during the wait, before the user's close. It is false for the
    // program's own user error and for an unknown exception, true for the others.
    bool stopFlagSet;
  };
  const Case cases[] = {
      {"the program's own user error", [] { throw gf_userError<NO_INSTALL_PATH>(); },
       {"Error 151: No P3D install path detected, type full Install Path above, and press Enter"}, false},
      {"a text-formatting error", [] { throw fmt::format_error("bad field"); },
       {"Error std::format error: bad field", "Error bad field"}, true},
      {"out of memory", [] { throw std::bad_alloc(); }, {"Error std::bad_alloc"}, true},
      {"a file-system error",
       [] { throw fs::filesystem_error("cannot read", std::make_error_code(std::errc::permission_denied)); },
       {fmt::format("Error {}", fs::filesystem_error("cannot read", std::make_error_code(std::errc::permission_denied))
                                    .what())},
       true},
      {"anything else", [] { throw 42; }, {"Error Unknown exception"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunState();
    restarting = false;
    posted.clear();
    gf_openLogAt(dir / "Log.txt");
    bool stopFlagSet = false;
    startup.duringReadAirports = [&] { c.raise(); };
    // The user closes the window 5 s into the wait that the error starts.
    clock.onSleep = [&, start = clock.now()](StepClock::Duration) {
      // The check of closeRequested makes this happen once, so a later sleep cannot overwrite the
      // sampled flag.
      if (clock.now() - start >= std::chrono::seconds(5) && !closeRequested) {
        // Read before the close is requested, so that it shows what the exception left and nothing
        // that the close may add.
        stopFlagSet = stopRequested;
        gf_requestClose();
      }
    };
    controlThread();
    // The hook refers to this iteration's case, so it is removed before the next one is set up.
    startup.duringReadAirports = nullptr;
    EXPECT_EQ(stopFlagSet, c.stopFlagSet);
    EXPECT_EQ(exitReason.load(), ExitReason::systemError);
    EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::endProgram});
    const std::string log = logText();
    std::size_t at = 0;
    for (const std::string& line : c.errorLines) {
      // Each search begins where the previous line was found, which checks the order as well as
      // the presence. The added newline keeps a longer line with the same beginning from matching.
      at = log.find(line + "\n", at);
      EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find("Exiting: SYSTEM ERROR\n"), std::string::npos);
  }
}

// The controls as a new run finds them; check boxes and choices start
// enabled, fields and buttons disabled (as the window creates them).
TEST_F(ControlThreadTest, ControlsAfterPrepareControls) {
  gui::HeadlessWindow window{{}, false};
  createControls(window);
  WindowSettingControls controls(window);
  // The controls must exist in the window and be linked here before prepareControls runs, since
  // the states and texts checked below are read back from that window.
  gf_setSettingControls(&controls);
  // Fixed values for the two parameters, because the expected table and the hours text below are
  // written for them.
  AUTO_RANGE.value = false;
  MAX_FIT.value = 6;
  prepareControls();

  // Points to the common base type, so that check boxes, choices, fields and buttons fit in one
  // table.
  struct Row {
    const ParameterControl* control;
    bool enabled;
  };
  const Row rows[] = {
      {&LOG, true},          {&ALWAYS_ON_TOP, true},     {&NAV_LIGHTS_WHILE_PARKED, true},
      {&GUID_CHANGES, true}, {&SCAN_LIVERIES, true},     {&LIG_PRIORITIZE, true},
      {&SCAN_AIRPORTS, true}, {&LEARN_SOFT, false},      {&TBLO_BUTTON, false},
      {&MATCHING_DEPTH, true}, {&LIGHT_AIRCRAFT, true},  {&HELICOPTERS, true},
      {&HIGH_PERF_AIRCRAFT, true}, {&RANGE, true},       {&AUTO_RANGE, true},
      {&AR_ABOVE_HEIGHT, false}, {&AIRBORNE_ONLY, true}, {&COLLISION_USER_GND, true},
      {&COLLISION_USER_AIR, true}, {&COLLISION_LIVE_PARKED_GND, true}, {&BLOCK_BUTTON, false},
      {&BLOCK_CALLSIGN, true}, {&UNBLOCK_BUTTON, false}, {&NOW_BUTTON, false},
      {&MAX_PARK_SEL, true}, {&MAX_LIVE_SEL, true},      {&STRAIGHT_PBS_ONLY, true},
      {&CS_OID_BUTTON, false}, {&CALLSIGN_2_OBJECTID, false}, {&DESTINATION, false},
      {&AIRP_RANGE, true},   {&AIRP_HEIGHT, true},       {&REREAD_BUTTON, false},
      {&parking_percentage, false}, {&MAX_FIT_FL, false}, {&WEEK, true},
      {&PARK_SOFT, true},    {&FLUSH_STATIC_BUTTON, false}, {&INITIAL_LOAD_ONLY, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(window.isEnabled(row.control->controlId), row.enabled) << "control " << row.control->controlId;
  // The choice boxes are filled and show their values.
  for (const auto* combo : {&MATCHING_DEPTH, &RANGE, &AR_ABOVE_HEIGHT, &MAX_PARK_SEL, &MAX_LIVE_SEL, &AIRP_RANGE,
                            &AIRP_HEIGHT}) {
    EXPECT_EQ(window.items(combo->controlId)->size(), combo->choices.size()) << combo->controlId;
    // The box must select the entry that belongs to the parameter's value, so the value is first
    // turned into its position in the list of choices.
    EXPECT_EQ(window.selectedItem(combo->controlId), combo->choiceIndex(combo->value.load())) << combo->controlId;
  }
  EXPECT_EQ(parking_percentage.value, 30);
  EXPECT_EQ(window.text(parking_percentage.controlId), "30");
  const auto fitTexts = window.items(MAX_FIT_FL.controlId).value();
  // An ASSERT, as the two lines below index the list and must not run on a shorter one.
  ASSERT_GE(fitTexts.size(), 2u);
  EXPECT_EQ(fitTexts[0], "0.5");
  EXPECT_EQ(fitTexts[1], "1.0");
  // MAX_FIT counts the entries from zero in steps of half an hour: 0 is 0.5, 1 is 1.0, and so 6 is
  // (6 + 1) * 0.5 = 3.5.
  EXPECT_EQ(window.text(MAX_FIT_FL.controlId), "3.5") << "the hours of MAX_FIT 6";
  // The window and the controls are locals, so the global pointer is cleared before they are
  // destroyed.
  gf_setSettingControls(nullptr);
  // The parameters are global and outlive the fixture; their defaults are put back so that later
  // tests do not inherit these values.
  AUTO_RANGE.value = AUTO_RANGE.defaultValue;
  MAX_FIT.value = MAX_FIT.defaultValue;
}

// The fixture writes the path of the sim folder into the parameters but does not create the
// folder. The Scenery path is therefore set and reported as not existing at the same time.
TEST_F(ControlThreadTest, TheStockSceneryPathFollowsTheInstallPathAndIsEmptyWithoutOne) {
  SIM_INSTALL_PATH.value = (dir / "sim").string();
  setStockSceneryPath();
  EXPECT_EQ(gf_stockSceneryPath(), dir / "sim" / "Scenery");
  EXPECT_EQ(gf_statusSnapshot().statusText,
            fmt::format("Stock airports path does not exist: {}", (dir / "sim" / "Scenery").string()));
  // Clears the first message, so that an empty status at the end shows that the second call
  // reported nothing.
  gf_clearStatus();
  SIM_INSTALL_PATH.value = "";
  setStockSceneryPath();
  EXPECT_TRUE(gf_stockSceneryPath().empty()) << "a relative Scenery folder of the working folder";
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
}

}  // namespace
}  // namespace qhv
