// The shell's simulator-link service.
#include "simlink/sim_link_service.h"

#include <mutex>

#include "aircraft/handed_tasks.h"
#include "simlink/sim_calls.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/user_aircraft.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"
#include "liveries/creation_failures.h"
#include "simlink/flight_plans.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft_data.h"
#include "simlink/work_queue_flush.h"

namespace qhv {

// Runs the simulator link for one run after another: start launches the SimClient thread,
// requestStop and join end it, and resetForRun puts the shared state back. resetForRun must follow
// join, because part of what it clears is used by that thread without a lock. The engine reaches
// SimConnect through the installed calls_, so the object has to outlive that use.
SimLinkRunService::SimLinkRunService() { gf_setSimConnectCalls(&calls_); }

SimLinkRunService::~SimLinkRunService() {
  // The thread may still call through calls_, so it ends before the calls are uninstalled.
  if (simClient_.joinable()) {
    simClient_.request_stop();
    simClient_.join();
  }
  // Calls installed by someone else in the meantime stay in place.
  if (&gf_simConnectCalls() == &calls_) gf_setSimConnectCalls(nullptr);
}

void SimLinkRunService::initQueues(int p3dVersion) { gf_initSimConnectQueues(p3dVersion); }

void SimLinkRunService::start() {
  // Assigning a new jthread would also stop and join the old one, but would not run the tasks it
  // handed over.
  join();
  simClient_ = std::jthread(SimClient);
}

void SimLinkRunService::requestStop() {
  if (simClient_.joinable()) simClient_.request_stop();
}

void SimLinkRunService::join() {
  if (simClient_.joinable()) {
    simClient_.request_stop();
    simClient_.join();
  }
  // Runs even without a thread to join, so tasks left by one that has already ended are not lost.
  gf_runHandedTasks();
}

bool SimLinkRunService::requestUserOnGroundEverySecond() {
  std::lock_guard lock(simConnectMutex);
  return gf_simConnectCalls().requestUserOnGroundEverySecond();
}

void SimLinkRunService::requestUserAircraft() {
  UserAircraft sample;
  // Yields the previous answer, so the position set below lags one request behind.
  gf_requestUserAircraft(sample);
  gf_userAircraft().setPosition(sample);
  gf_run().setUserPosition({sample.latitude, sample.longitude, sample.altitude});
}

void SimLinkRunService::requestUserTitleAndModel() { gf_requestUserTitleAndModel(); }

void SimLinkRunService::clearPositionBuffers() {
  std::lock_guard lock(simConnectMutex);
  gf_simWorkQueues().clearPositionBuffers();
}

void SimLinkRunService::clearLiveryCache() { gf_creationFailures().clearLiveryCache(); }

void SimLinkRunService::removeFlightPlanFolder() { gf_removeFlightPlanFolder(); }

void SimLinkRunService::createFlightPlanFolder() { gf_createFlightPlanFolder(); }

void SimLinkRunService::logNoMatchList() { gf_logNoMatchList(); }

void SimLinkRunService::resetForRun() {
  // Read anew for each run.
  simConnectMajorVersion = P3D_VERSION.value.load();
  gf_simClientState().clear();
  {
    std::lock_guard lock(simConnectMutex);
    // The SimClient thread has been joined and closed its connection; a
    // handle left over would only be a stale one.
    simConnectHandle = nullptr;
    gf_simWorkQueues().clear();
  }
  gf_resetUserAircraftData();
  gf_creationFailures().resetForRun();
  gf_clearHandedTasks();
  gf_run().simRunning = false;
  gf_run().userGroundKnown = false;
  gf_run().simConnectError = false;
}

}  // namespace qhv
