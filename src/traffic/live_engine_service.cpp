// The shell's engine service carried out by the traffic engine.
#include "traffic/live_engine_service.h"

#include "aircraft/handed_tasks.h"
#include "removal/removal_rules.h"
#include "traffic/sim_event_handling.h"
#include "traffic/traffic_engine.h"

namespace qhv {

LiveEngineService::LiveEngineService(TrafficState& traffic) : traffic_(traffic) {}

void LiveEngineService::reserveTrafficVectors() { qhv::reserveTrafficVectors(traffic_); }

void LiveEngineService::tick() {
  gf_runHandedTasks();
  gf_trafficTick(traffic_);
}

void LiveEngineService::handleSimEvents() {
  gf_runHandedTasks();
  if (liveWithdrawalRequested.exchange(false)) withdrawLiveAircraft(traffic_);
  qhv::handleSimEvents(traffic_);
}

void LiveEngineService::resetTraffic() { qhv::resetTraffic(traffic_); }

void LiveEngineService::clearGhostCallsigns() { traffic_.ghostCallsigns.clear(); }

int LiveEngineService::movingCount() const { return traffic_.movingCount(); }

}  // namespace qhv
