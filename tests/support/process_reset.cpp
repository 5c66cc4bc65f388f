// The one reset of the process-wide state that the test programs share:
// before every test, every subsystem's state goes back to what a new process
// starts with, so that no test sees what an earlier one left and the tests of
// a program pass in any order.
#include <type_traits>
#include <variant>

#include "aircraft/handed_tasks.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/traffic_state.h"
#include "aircraft/user_aircraft.h"
#include "feed/feed_state.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_queue.h"
#include "foundation/download.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "foundation/status_sink.h"
#include "foundation/stop_flags.h"
#include "foundation/text_files.h"
#include "foundation/traffic_time.h"
#include "liveries/creation_failures.h"
#include "liveries/livery_data.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_matching.h"
#include "liveries/regcode_processing.h"
#include "liveries/scan_reports.h"
#include "parking/park_airport_service.h"
#include "parking/static_parking_program.h"
#include "platform/message_box.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "removal/removal_rules.h"
#include "scanner/airport_scan.h"
#include "scanner/airport_stand_files.h"
#include "scanner/scan_log.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/step_clock.h"
#include "shell/window_bands.h"
#include "shell/window_link.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_connection.h"
#include "simlink/user_aircraft_data.h"
#include "support/testsupport.h"
#include "traffic/collision_avoidance.h"
#include "traffic/traffic_engine.h"

namespace qhv::test {

namespace {

// Puts globals, singletons and installed hooks back by hand, with one helper for each group of
// subsystems and gf_resetProcessState calling them in a fixed order. Hooks go back to null or
// empty, so that later code does not call into objects of a finished test. Plain values have their
// start value written out here, which has to agree with the one at their definition. A new
// process-wide variable needs a line here too, or its value passes from one test to the next.
template <class P>
void lf_toDefault(P& parameter) {
  parameter.value = parameter.defaultValue;
}

// Every setting of the catalogue at its default, and what derives from them.
void lf_resetSettings() {
  const StartupLists& lists = gf_startupLists();
  for (BoolParameter* p : lists.bools) lf_toDefault(*p);
  for (CheckBoxParameter* p : lists.checkBoxes) lf_toDefault(*p);
  for (IntParameter* p : lists.ints) lf_toDefault(*p);
  for (ComboParameter* p : lists.combos) lf_toDefault(*p);
  for (StringParameter* p : lists.strings) lf_toDefault(*p);
  for (EditParameter* p : lists.edits) lf_toDefault(*p);
  // Each entry is a variant of pointers to parameter types. The constexpr test drops the
  // assignment for a button at compile time; an ordinary if would still have to compile it. A
  // setting that is also in a startup list is just set twice, to the same default.
  for (const ShownSetting& setting : gf_shownSettings())
    std::visit(
        [](auto* p) {
          // A button has no value.
          if constexpr (!std::is_same_v<decltype(p), ParameterButton*>) lf_toDefault(*p);
        },
        setting);
  for (StringParameter* p : {&meta::author, &meta::date, &meta::version, &meta::copyright, &meta::MSFS, &meta::P3D})
    lf_toDefault(*p);
  callsignChoices->replace({""});
  // One range in two units, both computed from the default so that they agree. The cast drops any
  // fraction of a metre.
  rangeNm = RANGE.defaultValue;
  rangeMeters = static_cast<int32_t>(RANGE.defaultValue * NM_TO_M);
}

void lf_resetFoundation() {
  // Left true, this would carry a stop into the next test. A thread still running from an earlier
  // test loses its stop request here, so tests have to join their threads first.
  stopRequested = false;
  closeRequested = false;
  gf_closeLog();
  gf_setStatusSink(nullptr);
  gf_setSettingControls(nullptr);
  gf_resetSettingsStore();
  gf_setSyncCall(nullptr);
  gf_resetDownloadServerNotice();
  inFlightTasks = 0;
  maxScanTasks = 1;
  rtProfessional = false;
  lastTrafficTimestamp = 0;
  lf_resetSettings();
}

void lf_resetShell() {
  gf_resetServices();
  gf_run().resetAll();
  gf_display().resetAll();
  // The echo can capture a test object, as EngineTest's does with this, so it goes before the
  // later groups publish anything.
  gf_setStatusEcho(nullptr);
  gf_resetStatusLine();
  gf_setStepClock(nullptr);
  gf_setAppMessagePoster(nullptr);
  gf_setTopmostHandler(nullptr);
  gf_setInvalidateHandler(nullptr);
  gf_setHeadless(false);
  gf_setProgramExitCode(0);
  exitReason = ExitReason::notYetSet;
  restartDelay = 0;
  restarting = false;
  gf_resetStartupValues();
  gf_setMessageBoxHandler({});
}

void lf_resetSimulatorLink() {
  gf_setSimConnectCalls(nullptr);
  gf_simClientState().clear();
  {
    // One lock covers the handle and the work queues, the same one EngineTest takes to copy the
    // queues. It is released before the resets below.
    std::lock_guard lock(simConnectMutex);
    simConnectHandle = nullptr;
    gf_simWorkQueues().clear();
  }
  gf_resetUserAircraftData();
  userObjectId = INITIAL_USER_OBJECT_ID;
  simConnectMajorVersion = 5;
  frameRate = 0;
}

void lf_resetTraffic() {
  TrafficState& traffic = gf_trafficState();
  resetTraffic(traffic);
  // What a run keeps: the ticks since the program started.
  traffic.tickCount = 0;
  traffic.flareActive = false;
  resetUserCollisionCheck();
  gf_userAircraft().reset();
  gf_parkAirport() = ParkAirportState{};
  gf_staticParking().resetForRun();
  gf_clearHandedTasks();
  parkedLiveList.clear();
  // -1 stands for no average, as in IdleEngine's counts, and fits the list emptied above.
  averageParkedHours = -1;
  loggedRemovals.clear();
  gf_resetFeedForRun();
  gf_trafficQueue().clear();
  // Intake starts off, so a test that needs it has to switch it on itself.
  gf_trafficQueue().setIntakeEnabled(false);
  qnh = STANDARD_QNH_HPA;
}

void lf_resetReferenceData() {
  gf_resetLiveryIndexes();
  gf_creationFailures().resetForRun();
  gf_resetMatchStepCounts();
  liveriesList.clear();
  lf_clearScanLists();
  regcodeReportLines.clear();
  gf_setDbase({});
  gf_resetAirports();
  gf_resetScanLog();
  gf_resetScanCounts();
  tbloReady = false;
}

}  // namespace

// OnTestStart calls this before the fixture is built, so the hooks that a SetUp installs stay in
// place for the test.
void gf_resetProcessState() {
  // The display and the status line first: later resets publish to them.
  lf_resetShell();
  lf_resetSimulatorLink();
  lf_resetTraffic();
  lf_resetReferenceData();
  // The log closes and the status sink goes only here, so both are still as the last test left
  // them while the groups above run.
  lf_resetFoundation();
  // What the resets above published goes too.
  gf_display().resetAll();
  gf_resetStatusLine();
}

}  // namespace qhv::test
