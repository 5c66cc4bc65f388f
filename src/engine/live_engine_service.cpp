// The shell's engine service carried out by the traffic engine.
#include "engine/live_engine_service.h"

#include "engine/handed_tasks.h"
#include "engine/traffic_rules.h"

namespace qhv {

// Forwards the shell's calls to one TrafficEngine. Before a tick or the handling of simulator
// events it runs the handed tasks, so the work that follows already sees their changes.
LiveEngineService::LiveEngineService(TrafficEngine& engine) : engine_(engine) {}

void LiveEngineService::reserveTrafficVectors() { engine_.reserveTrafficVectors(); }

void LiveEngineService::tick() {
  gf_runHandedTasks();
  engine_.tick();
}

void LiveEngineService::handleSimEvents() {
  gf_runHandedTasks();
  // The rules receive the engine as an argument.
  gf_trafficRules().handleSimEvents(engine_);
}

void LiveEngineService::resetTraffic() { engine_.resetTraffic(); }

void LiveEngineService::clearGhostCallsigns() { engine_.ghostCallsigns.clear(); }

int LiveEngineService::movingCount() const { return engine_.movingCount(); }

}  // namespace qhv
