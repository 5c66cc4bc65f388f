// The control thread's start-up sequence and its exception handlers.
#include "shell/control_thread.h"

#include <atomic>
#include <mutex>
#include <new>

#include <fmt/format.h>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "foundation/user_errors.h"
#include "platform/known_folders.h"
#include "shell/closing_down.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/main_window_commands.h"
#include "shell/run_loop.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "shell/window_link.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

// Carries one run from its first check to its shutdown on the control thread. lf_startUpAndRun
// prepares the run in a fixed order and ends in runTrafficLoop. controlThread wraps it, turns an
// escaping exception into a recorded exit reason and then calls lf_closingDown on every path. The
// values below outlive a run until gf_resetStartupValues clears them; the path is shared under
// stockMutex, the two numbers as atomics.
constexpr const char* workingFolders[] = {
    "output",           "output/info",      "output/errors",   "airports",         "airports/learned",
    "airports/learned/stock", "airports/learned/simaddon", "airports/learned/thirdparty", "airports/my_ORBX",
    "airports/my_thirdparty", "input/my_regcodes",
};

// Values the start-up keeps for the rest of the run.
std::mutex stockMutex;
fs::path stockSceneryPath;
bool dbaseRead = false;  // control thread only: the database is read once per process
std::atomic<int32_t> savedMaxLive{0};
std::atomic<int32_t> runStartRange{0};

// Shows the error, but takes over the exit reason only while no stop is pending. If the user has
// already closed the window, userClosedSim stays recorded and its outcome is endProgram; forcing
// systemError then would turn that into waitForUser.
void lf_stopOnError(std::string_view text) {
  gf_setError(text);
  if (!stopRequested.load()) {
    stopRequested = true;
    gf_forceExitReason(ExitReason::systemError);
    restartDelay = 0;
  }
}

void lf_countAirportFiles() {
  auto& display = gf_display();
  display.orbxFileCount = static_cast<int>(gf_countFiles("airports/my_ORBX"));
  display.thirdpartyFileCount = static_cast<int>(gf_countFiles("airports/my_thirdparty"));
  gf_invalidateBand(Band::infoPanel);
}

// Steps 1-21 of the start-up; false when the run must not start.
void lf_startUpAndRun() {
  auto& services = gf_services();
  auto& run = gf_run();
  // The path is relative, so this tests the process's current folder. It comes before
  // createFolders, which would otherwise create its folder tree in the wrong place.
  if (!fs::is_directory("docs"))
    throw gf_userError<NOT_IN_OWN_FOLDER>(productName, productName);

  gf_loadParameters();
  gf_invalidateBand(Band::infoPanel);
  gf_flushLog();
  createFolders();
  savedMaxLive = MAX_LIVE_SEL.value.load();

  // A restarted run skips the version check through the short circuit. Returning here still leads
  // to lf_closingDown, because controlThread calls it after a normal return too.
  if (!restarting && !services.startup->checkVersions()) return;

  prepareControls();
  run.weekNow = gf_weekTimeNow();
  // The flag is set only after readDbase returns, so a read that throws is tried again by the next
  // run.
  if (!dbaseRead) {
    services.startup->readDbase();
    dbaseRead = true;
  }
  services.startup->readAirports();

  ALL_INSTALL_PATH.value = SIM_INSTALL_PATH.value.get();
  ALL_INSTALL_PATH.enable();
  ALL_INSTALL_PATH.showValue();
  if (ALL_INSTALL_PATH.value.empty()) services.startup->detectInstallPath();
  gf_invalidateBand(Band::controlPanel);

  // With an error code, exists answers false on a file system error instead of throwing, so an
  // unreadable path counts as absent and the start-up goes on.
  std::error_code ec;
  run.realTrafficOnThisPc = fs::exists(gf_realTrafficJarPath(), ec);
  gf_setStatus(fmt::format("RealTraffic {}detected at this PC", run.realTrafficOnThisPc ? "" : "not "), true);
  runStartRange = RANGE.value.load();

  gf_flushLog();
  setStockSceneryPath();
  maxScanTasks = gf_hardwareThreadCount();
  inFlightTasks = 0;

  const fs::path liveriesScanned = "output/LiveriesScanned.xml";
  // Without the scan result there is nothing to load, so the setting is switched on, and saved,
  // before loadLiveries runs. If SCAN_LIVERIES is already on, nothing needs changing.
  if (!fs::exists(liveriesScanned, ec) && !SCAN_LIVERIES.value) {
    gf_setStatus(fmt::format("File {} is gone, rescan liveries", liveriesScanned.string()), true);
    SCAN_LIVERIES.value = true;
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_LIVERIES.showValue();
    gf_invalidateBand(Band::controlPanel);
  }
  services.liveries->loadLiveries();
  if (gf_stopping()) return;

  if (SCAN_AIRPORTS.value) {
    // Zeroed so that the panel doesn't show the previous counts during the scan;
    // lf_countAirportFiles fills them in again afterwards, whether or not a scan ran.
    gf_display().orbxFileCount = 0;
    gf_display().thirdpartyFileCount = 0;
    gf_invalidateBand(Band::infoPanel);
    services.startup->scanAirports();
  }
  lf_countAirportFiles();

  // A stop during the scans ends the start-up here; lf_closingDown then does
  // what its reason asks (a restart for new settings, the end for a close).
  if (gf_stopping()) return;
  services.simLink->createFlightPlanFolder();
  services.parking->readMyParkAirports();
  REREAD_BUTTON.enable();
  const std::string destination = DESTINATION.value.get();
  if (!destination.empty())
    if (const auto position = services.startup->airportPosition(destination)) {
      // Reached only for a destination whose position is known; an unknown one is passed over
      // without an error.
      setDestination(destination, *position);
      gf_carryOutWindowRequests();
    }
  gf_setWindowTopmost(ALWAYS_ON_TOP.value);
  runTrafficLoop();
}

}  // namespace

void controlThread() {
  try {
    lf_startUpAndRun();
  } catch (const UserErrorException& e) {
    // Only the reason is recorded, and the stop flag stays as it was. A later gf_stopRun then
    // fails, since the reason is no longer notYetSet, while gf_requestClose still raises the flag.
    gf_setUserError(e);
    gf_forceExitReason(ExitReason::systemError);
  } catch (const fmt::format_error& e) {
    // format_error and bad_alloc both derive from std::exception, so their handlers must stand
    // before the general one to be reached.
    gf_setError(fmt::format("std::format error: {}", e.what()));
    lf_stopOnError(e.what());
  } catch (const std::bad_alloc& e) {
    lf_stopOnError(e.what());
  } catch (const std::exception& e) {
    lf_stopOnError(e.what());
  } catch (...) {
    gf_setError("Unknown exception");
    gf_forceExitReason(ExitReason::systemError);
  }
  gf_flushLog();
  lf_closingDown();
}

void createFolders() {
  // create_directories accepts folders that already exist, so this can run at every start. A real
  // failure throws and ends the start-up through controlThread's handlers.
  for (const char* folder : workingFolders) fs::create_directories(folder);
  for (const char* old : {"input/AIG-regcodes0.xml", "input/AIG-regcodes00.xml"})
    if (fs::exists(old)) fs::remove(old);
}

void prepareControls() {
  for (auto* box : {&LOG, &ALWAYS_ON_TOP, &NAV_LIGHTS_WHILE_PARKED, &GUID_CHANGES, &SCAN_LIVERIES, &LIG_PRIORITIZE,
                    &SCAN_AIRPORTS, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AUTO_RANGE, &AIRBORNE_ONLY,
                    &COLLISION_USER_GND, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &STRAIGHT_PBS_ONLY, &WEEK,
                    &PARK_SOFT, &INITIAL_LOAD_ONLY})
    box->enable(true);
  LEARN_SOFT.enable(false);
  TBLO_BUTTON.enable(false);
  for (auto* combo : {&MATCHING_DEPTH, &MAX_PARK_SEL, &MAX_LIVE_SEL, &AIRP_RANGE, &AIRP_HEIGHT}) {
    combo->fillComboBox();
    combo->enable(true);
  }
  RANGE.fillComboBox();
  // RANGE and AR_ABOVE_HEIGHT are enabled in opposition: with AUTO_RANGE on, RANGE is locked and
  // AR_ABOVE_HEIGHT is open. This needs the loaded settings, so gf_loadParameters must have run.
  RANGE.enable(!AUTO_RANGE.value);
  AR_ABOVE_HEIGHT.fillComboBox();
  AR_ABOVE_HEIGHT.enable(AUTO_RANGE.value);
  BLOCK_BUTTON.enable(false);
  BLOCK_CALLSIGN.enable(true);
  UNBLOCK_BUTTON.enable(!BLOCK_CALLSIGN.value.empty());
  NOW_BUTTON.enable(false);
  CS_OID_BUTTON.enable(false);
  CALLSIGN_2_OBJECTID.enable(false);
  DESTINATION.enable(false);
  // Stays off until lf_startUpAndRun has read the park airports, and is enabled right after that.
  REREAD_BUTTON.enable(false);
  parking_percentage.value = 30;
  parking_percentage.fillComboBox();
  parking_percentage.enable(false);
  MAX_FIT_FL.value = gf_fitIndexToHours(MAX_FIT.value);
  MAX_FIT_FL.fillComboBox();
  MAX_FIT_FL.enable(false);
  FLUSH_STATIC_BUTTON.enable(false);
}

void setStockSceneryPath() {
  // Without an install path there is no stock scenery (not a relative
  // "Scenery" folder of the working folder).
  const std::string installPath = SIM_INSTALL_PATH.value.get();
  const fs::path path = installPath.empty() ? fs::path() : fs::path(installPath) / "Scenery";
  {
    // The lock covers just the assignment, so readers of the path don't wait for the disk check
    // below. A path that doesn't exist is reported but still kept.
    std::lock_guard lock(stockMutex);
    stockSceneryPath = path;
  }
  std::error_code ec;
  if (!path.empty() && !fs::exists(path, ec))
    gf_setStatus(fmt::format("Stock airports path does not exist: {}", path.string()), true);
}

int32_t gf_savedMaxLive() { return savedMaxLive; }
void gf_setSavedMaxLive(int32_t value) { savedMaxLive = value; }
int32_t gf_runStartRange() { return runStartRange; }
void gf_setRunStartRange(int32_t value) { runStartRange = value; }

void gf_clearStockSceneryPath() {
  std::lock_guard lock(stockMutex);
  stockSceneryPath.clear();
}

void gf_resetStartupValues() {
  gf_clearStockSceneryPath();
  dbaseRead = false;
  savedMaxLive = 0;
  runStartRange = 0;
}

// Returns a copy made under the lock; a reference could be read while another thread changes the
// path.
fs::path gf_stockSceneryPath() {
  std::lock_guard lock(stockMutex);
  return stockSceneryPath;
}

}  // namespace qhv
