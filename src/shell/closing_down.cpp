// Shutdown and restart of a run.
#include "shell/closing_down.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "foundation/traffic_time.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/step_clock.h"
#include "shell/window_link.h"

namespace qhv {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto systemErrorPoll = milliseconds(500);
constexpr auto newFlightMessage = seconds(10);

// Stops the run's threads: traffic intake off, the SimClient thread asked to
// stop, the readers' stop bytes set, then the link closed after half a second.
void lf_stopRunThreads() {
  auto& services = gf_services();
  services.feed->setTrafficIntake(false);
  services.simLink->requestStop();
  services.feed->stopReaders();
  gf_stepClock().sleepFor(milliseconds(500));
  services.feed->closeLink();
  services.feed->joinReaders();
}

// What a user does about the error shown; the headless program prints it,
// since it cannot wait for an install path or a close.
std::string lf_whatToDo(const StatusSnapshot& status) {
  return status.userError ? gf_whatToDo(*status.userError) : std::string(LOG_ADVICE);
}

void lf_reportErrorWithoutWindow() {
  const StatusSnapshot status = gf_statusSnapshot();
  const std::string& error = status.errorText;
  std::fputs(fmt::format("{}: {}\nWhat to do: {}\n", productName, error.empty() ? "SYSTEM ERROR" : error,
                         lf_whatToDo(status))
                 .c_str(),
             stderr);
  gf_setProgramExitCode(1);
}

// After "SYSTEM ERROR" the error stays until the user closes the window or
// types a valid install path (which turns the reason into "NEW SETTINGS").
void lf_waitAfterSystemError() {
  if (exitReason != ExitReason::systemError) return;
  if (gf_headless()) {
    lf_reportErrorWithoutWindow();
    return;
  }
  gf_log(fmt::format("What to do: {}", lf_whatToDo(gf_statusSnapshot())));
  auto& clock = gf_stepClock();
  while (!closeRequested && exitReason != ExitReason::newSettings) clock.sleepFor(systemErrorPoll);
  if (closeRequested) gf_setStatus(fmt::format("User closed {}", productName), true);
}

void lf_cleanUpRun() {
  auto& services = gf_services();
  if (services.parking->parkAirportSet()) services.parking->clearParkAirport();
  services.simLink->clearLiveryCache();
  services.simLink->removeFlightPlanFolder();
  gf_setStringParameter(DESTINATION, "");
  gf_setStringParameter(BLOCK_CALLSIGN, "");
  services.engine->clearGhostCallsigns();
  services.liveries->logMatchingSummary();
  services.simLink->logNoMatchList();
}

// The restart branch; false when the user closed the window meanwhile, so
// that the program ends instead.
bool lf_prepareRestart(ExitOutcome outcome) {
  restarting = true;
  gf_clearError();
  gf_clearStatus();
  gf_setStatus("Prepare for a restart ...", true);
  if (outcome == ExitOutcome::restartNoScans) {
    SCAN_LIVERIES.value = false;
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_AIRPORTS.value = false;
    gf_saveBoolParameter(SCAN_AIRPORTS);
  }
  restartCountdown();
  // The close is tested before the reset, which clears the flags.
  if (closeRequested) {
    restarting = false;
    return false;
  }
  gf_services().simLink->join();
  resetRunState();
  return true;
}

}  // namespace

void lf_closingDown() {
  try {
    gf_log(fmt::format("Exiting: {}", gf_exitReasonName(exitReason)));
    lf_stopRunThreads();
    lf_waitAfterSystemError();
    lf_cleanUpRun();

    const ExitOutcome outcome = gf_exitOutcome(exitReason);
    const bool restart = (outcome == ExitOutcome::restart || outcome == ExitOutcome::restartNoScans) &&
                         lf_prepareRestart(outcome);
    if (!restart) {
      restarting = false;
      if (exitReason == ExitReason::newFlight) {
        gf_setStatus(fmt::format("New flight detected, {} will close, please restart manually ...", productName),
                     true);
        gf_stepClock().sleepFor(newFlightMessage);
      }
      gf_services().simLink->join();
    }
    gf_postAppMessage(restart ? AppMessage::startRun : AppMessage::endProgram);
  } catch (const std::exception& e) {
    gf_setStatus(fmt::format("{} exception {}", "lf_closingDown", e.what()), true);
    restarting = false;
    // The window must stay closable whatever failed here.
    gf_postAppMessage(AppMessage::endProgram);
  }
  gf_flushLog();
}

void restartCountdown() {
  const int32_t delay = restartDelay;
  if (delay <= 0) return;
  gf_log(fmt::format("Restarting after {} seconds\n\n\n\n\n", delay));
  for (int32_t k = delay; k >= 1; --k) {
    // Headless every status is a printed line: the countdown is printed once.
    if (k == delay || !gf_headless())
      gf_setStatus(fmt::format("Restarting after {} second{}", k, k == 1 ? "" : "s"), false);
    gf_stepClock().sleepFor(seconds(1));
  }
}

void resetRunState() {
  auto& services = gf_services();
  services.feed->resetForRun();
  services.simLink->resetForRun();
  services.engine->resetTraffic();
  gf_display().resetForRun();
  gf_resetStatusLine();
  gf_run().resetForRun();
  closeRequested = false;
  stopRequested = false;
  exitReason = ExitReason::notYetSet;
  rtProfessional = false;
  lastTrafficTimestamp = 0;
  gf_clearStockSceneryPath();
  gf_setRange(RANGE.value);
}

}  // namespace qhv
