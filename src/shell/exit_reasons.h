// Why a run ends, and what follows: every thread that decides the run must end
// records one ExitReason together with the stop flag; the first stopper's
// reason stands. The outcome table says whether the program restarts the run,
// ends, or waits for the user.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace qhv {

enum class ExitReason : int32_t {
  notYetSet = 0,
  simWasClosed = 1,
  newFlight = 2,
  newSettings = 3,
  userClosedSim = 4,
  simConnectError = 5,
  readerError = 6,
  systemError = 7,
  newVersion = 8,
};

// What lf_closingDown does after a run ended for a reason.
enum class ExitOutcome {
  none,            // no reason recorded
  endProgram,      // WM_APP+2 at once
  messageThenEnd,  // show a message for 10 s, then end
  restart,         // countdown, reset, a new run
  restartNoScans,  // the same, with the scan settings turned off first
  waitForUser,     // keep the error shown until the user closes the window
};

struct ExitReasonInfo {
  ExitReason reason;
  std::string_view name;
  ExitOutcome outcome;
};

inline constexpr std::array<ExitReasonInfo, 9> exitReasonTable = {{
    {ExitReason::notYetSet, "NOT YET SET", ExitOutcome::none},
    {ExitReason::simWasClosed, "SIM WAS CLOSED", ExitOutcome::endProgram},
    {ExitReason::newFlight, "NEW FLIGHT", ExitOutcome::messageThenEnd},
    {ExitReason::newSettings, "NEW SETTINGS", ExitOutcome::restart},
    {ExitReason::userClosedSim, "USER CLOSED SIM", ExitOutcome::endProgram},
    {ExitReason::simConnectError, "SIMCONNECT ERROR", ExitOutcome::restartNoScans},
    {ExitReason::readerError, "READER ERROR", ExitOutcome::restartNoScans},
    {ExitReason::systemError, "SYSTEM ERROR", ExitOutcome::waitForUser},
    {ExitReason::newVersion, "NEW VERSION", ExitOutcome::endProgram},
}};

// Restart delays in seconds, by who stops the run.
inline constexpr int32_t newFlightDelay_S = 30;
inline constexpr int32_t installPathDelay_S = 3;
inline constexpr int32_t checkBoxDelay_S = 2;
inline constexpr int32_t simConnectErrorDelay_S = 9;
inline constexpr int32_t readerErrorDelay_S = 15;

std::string_view gf_exitReasonName(ExitReason reason);
ExitOutcome gf_exitOutcome(ExitReason reason);

// The recorded reason and restart delay of the current run.
inline std::atomic<ExitReason> exitReason{ExitReason::notYetSet};
inline std::atomic<int32_t> restartDelay{0};
// Set while a run restarts after a countdown; survives the run reset.
inline std::atomic<bool> restarting{false};

// Ends the run for reason unless another stopper came first: records the
// reason and the delay only for the first one. True when this call won.
bool gf_stopRun(ExitReason reason, int32_t delayS);
// The user closed the window: both flags always, the reason only when none
// was recorded yet.
void gf_requestClose();
// Records reason whatever was recorded before, without touching the flags
// (the control thread's handlers for errors during start-up).
void gf_forceExitReason(ExitReason reason);

// The SimClient thread ended by an exception.
void gf_simClosed();
// A SimConnect call failed: the status "SimConnect request error" (logged),
// `simConnectError` set, and the run stopped with "SIMCONNECT ERROR" and a
// restart after 9 seconds unless another stopper came first.
void gf_simConnectRequestError();
// A UDP reader ended by an error.
void gf_readerStopped(std::string_view readerName, std::string_view errorText);

}  // namespace qhv
