// Recording of exit reasons: first stopper wins.
#include "shell/exit_reasons.h"

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "foundation/time_texts.h"
#include "shell/run_state.h"
#include "shell/status_line.h"

namespace qhv {

std::string_view gf_exitReasonName(ExitReason reason) {
  for (const auto& row : exitReasonTable)
    if (row.reason == reason) return row.name;
  return "UNKNOWN";
}

ExitOutcome gf_exitOutcome(ExitReason reason) {
  for (const auto& row : exitReasonTable)
    if (row.reason == reason) return row.outcome;
  return ExitOutcome::endProgram;
}

bool gf_stopRun(ExitReason reason, int32_t delayS) {
  if (stopRequested.load()) return false;
  // The reason is claimed first, so that whoever sees the stop flag also sees
  // the reason of the one stopper that won.
  // A stopper that loses the reason changes nothing: the winner sets the
  // flag itself, and a reason recorded without the flag (the wait after a
  // start-up error) is ended only by a typed install path or a close.
  ExitReason expected = ExitReason::notYetSet;
  if (!exitReason.compare_exchange_strong(expected, reason)) return false;
  restartDelay = delayS;
  stopRequested = true;
  return true;
}

void gf_requestClose() {
  closeRequested = true;
  stopRequested = true;
  ExitReason expected = ExitReason::notYetSet;
  exitReason.compare_exchange_strong(expected, ExitReason::userClosedSim);
}

void gf_forceExitReason(ExitReason reason) { exitReason = reason; }

void gf_simClosed() {
  if (stopRequested.load()) return;
  gf_log(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcClockText(), productName));
  gf_stopRun(ExitReason::simWasClosed, 0);
}

void gf_simConnectRequestError() {
  gf_setStatus("SimConnect request error", true);
  gf_run().simConnectError = true;
  gf_stopRun(ExitReason::simConnectError, simConnectErrorDelay_S);
}

void gf_readerStopped(std::string_view readerName, std::string_view errorText) {
  gf_setStatus(fmt::format("The {} has stopped with error: {}", readerName, errorText), true);
  gf_stopRun(ExitReason::readerError, readerErrorDelay_S);
}

}  // namespace qhv
