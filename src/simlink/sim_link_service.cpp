// The shell's simulator-link service and the feed's hooks.
#include "simlink/sim_link_service.h"

#include <mutex>

#include "engine/handed_tasks.h"
#include "engine/sim_calls.h"
#include "engine/sim_work_queues.h"
#include "engine/traffic_engine.h"
#include "engine/traffic_rules.h"
#include "engine/user_aircraft.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"
#include "liveries/creation_failures.h"
#include "simlink/flight_plans.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft_data.h"
#include "simlink/work_queue_flush.h"

namespace qhv {

SimLinkRunService::SimLinkRunService() { gf_setSimConnectCalls(&calls_); }

SimLinkRunService::~SimLinkRunService() {
  if (simClient_.joinable()) {
    simClient_.request_stop();
    simClient_.join();
  }
  if (&gf_simConnectCalls() == &calls_) gf_setSimConnectCalls(nullptr);
}

void SimLinkRunService::initQueues(int p3dVersion) { gf_initSimConnectQueues(p3dVersion); }

void SimLinkRunService::start() {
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
  gf_runHandedTasks();
}

bool SimLinkRunService::requestUserOnGroundEverySecond() {
  std::lock_guard lock(simConnectMutex);
  return gf_simConnectCalls().requestUserOnGroundEverySecond();
}

void SimLinkRunService::requestUserAircraft() {
  UserAircraft sample;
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

int32_t SimLinkFeedHooks::tickCount() const { return gf_trafficEngine().tickCount.load(); }

void SimLinkFeedHooks::withdrawLiveAircraft() { gf_trafficRules().withdrawLiveAircraft(gf_trafficEngine()); }

UserSample SimLinkFeedHooks::userSample() const {
  const UserAircraft user = gf_userAircraft().position();
  UserSample sample;
  sample.pitch_RAD = user.pitch;
  sample.bank_RAD = user.bank;
  sample.heading_RAD = user.heading;
  sample.altitude_FT = user.altitude;
  sample.groundSpeed_KT = user.groundVelocity;
  sample.latitude_DEG = user.latitude;
  sample.longitude_DEG = user.longitude;
  return sample;
}

}  // namespace qhv
