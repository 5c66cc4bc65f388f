// The run's shared values and their reset.
#include "shell/run_state.h"

#include <cmath>

namespace qhv {

// Shares a run's values between threads through the single object of gf_run. The position and the
// waiting park-airport request are copied whole under separate mutexes, so no reader gets a
// half-written one; the other values reset here are independent atomics.
bool UserPosition::known() const { return std::abs(latitude_DEG) > 0.0001 || std::abs(longitude_DEG) > 0.0001; }

void RunState::setUserPosition(const UserPosition& position) {
  std::lock_guard lock(userMutex_);
  user_ = position;
}

UserPosition RunState::userPosition() const {
  std::lock_guard lock(userMutex_);
  return user_;
}

void RunState::resetForRun() {
  simRunning = false;
  simConnectError = false;
  secondTickFlag = false;
  userOnGround = false;
  userGroundKnown = false;
  simTimeUnix_S = 0;
  setUserPosition({});
  flightPaused = false;
  secondCounter = 0;
  inStartUp = true;
  parkingUpdateRunning = false;
  reqParkingUpdate = false;
  reqRemoveBlockedCallsign = false;
  reqLimitLiveCount = -1;
  reqResetCallsignChoice = false;
  reqParkedNavLights = -1;
  reqAutoRange = false;
  // The returned request is dropped on purpose, so none from the last run carries over.
  takeParkAirportTouch();
}

void RunState::resetAll() {
  resetForRun();
  pausedTicks = 100;
  parkAirportLoaded = false;
  parkingCountdown_MIN = 20;
  parkingBusy = false;
  realTrafficOnThisPc = true;
  weekNow.store(WeekTime{});
  reqRemoveAllStatic = false;
  reqCallsignChoices = false;
  reqReRead = false;
}

void RunState::requestParkAirportTouch(const ParkAirportTouch& touch) {
  std::lock_guard lock(touchMutex_);
  touch_ = touch;
}

std::optional<RunState::ParkAirportTouch> RunState::takeParkAirportTouch() {
  std::lock_guard lock(touchMutex_);
  std::optional<ParkAirportTouch> touch;
  // Swapping with an empty optional takes and clears the request under one lock, so each is handed
  // out once.
  touch.swap(touch_);
  return touch;
}

RunState& gf_run() {
  static RunState state;
  return state;
}

}  // namespace qhv
