// The values one run of the traffic service shares between its threads:
// the simulator's state as the SimClient thread last reported it, the user
// aircraft's position, the second-tick flag, the scheduler's counters and the
// requests from the main window. All are atomics or snapshot-guarded, and
// resetRunState puts them back between runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/geometry.h"
#include "foundation/time_texts.h"

namespace qhv {

struct UserPosition {
  double latitude_DEG = 0;
  double longitude_DEG = 0;
  double altitude_FT = 0;
  // True once the position lies away from 0/0 by more than 0.0001 degree.
  bool known() const;
};

class RunState {
 public:
  // Written by the SimClient thread.
  std::atomic<bool> simRunning{false};
  std::atomic<bool> simConnectError{false};
  std::atomic<bool> secondTickFlag{false};
  std::atomic<bool> userOnGround{false};
  std::atomic<bool> userGroundKnown{false};
  std::atomic<double> simTimeUnix_S{0};

  void setUserPosition(const UserPosition& position);
  UserPosition userPosition() const;

  // Control thread.
  std::atomic<bool> flightPaused{false};
  std::atomic<int32_t> pausedTicks{100};
  std::atomic<int32_t> secondCounter{0};
  std::atomic<bool> inStartUp{true};
  std::atomic<bool> parkingUpdateRunning{false};
  std::atomic<bool> parkAirportLoaded{false};
  std::atomic<int32_t> parkingCountdown_MIN{20};  // not reset by a restart
  std::atomic<bool> parkingBusy{false};
  std::atomic<bool> realTrafficOnThisPc{true};

  // The week time of now, read and written whole.
  AtomicWeekTime weekNow;

  // Requests from the main window, cleared when carried out.
  std::atomic<bool> reqRemoveAllStatic{false};
  std::atomic<bool> reqCallsignChoices{false};
  std::atomic<bool> reqRemoveBlockedCallsign{false};
  std::atomic<bool> reqReRead{false};
  std::atomic<bool> reqParkingUpdate{false};
  std::atomic<int32_t> reqLimitLiveCount{-1};  // a new MAX_LIVE_SEL to apply, -1 none
  std::atomic<bool> reqResetCallsignChoice{false};
  // The parked aircraft's nav lights on (1) or off (0), -1 none.
  std::atomic<int> reqParkedNavLights{-1};
  // The automatic range, asked for when AUTO_RANGE was ticked.
  std::atomic<bool> reqAutoRange{false};

  // A destination whose airport joins the park airports in sight.
  struct ParkAirportTouch {
    std::string code;
    LatLon position;
  };
  void requestParkAirportTouch(const ParkAirportTouch& touch);
  std::optional<ParkAirportTouch> takeParkAirportTouch();

  // Back to the start values of a run (the shell's share of resetRunState).
  void resetForRun();
  // Back to the values of a new process: the run's values and those a
  // restart keeps (the parking countdown, the loaded park airport, ...).
  void resetAll();

 private:
  mutable std::mutex userMutex_;
  UserPosition user_;
  std::mutex touchMutex_;
  std::optional<ParkAirportTouch> touch_;
};

// The one run state of the program.
RunState& gf_run();

}  // namespace qhv
