// The default traffic rules and their installation.
#include "engine/traffic_rules.h"

#include <atomic>

#include "engine/sim_events.h"
#include "engine/traffic_intake.h"

namespace qhv {

namespace {

TrafficRules defaultRules;
std::atomic<TrafficRules*> installedRules{&defaultRules};

}  // namespace

void TrafficRules::handleSimEvents(TrafficEngine& /*ENGINE*/) {
  // With the default rules the waiting events are discarded unread, which keeps the vector from
  // growing.
  std::lock_guard lock(simEventMutex);
  simEvents.clear();
}

// False means that no aircraft is to be taken out, so updateAllLive skips its compaction.
bool TrafficRules::updateLiveAc(TrafficEngine& /*ENGINE*/, LiveAircraft& /*AIRCRAFT*/) { return false; }

void TrafficRules::trafficIntake(TrafficEngine& engine, TrafficReport&& report) {
  // The qualified name is needed: a plain trafficIntake would find this method and call itself
  // without end.
  qhv::trafficIntake(engine, std::move(report));
}

void TrafficRules::withdrawLiveAircraft(TrafficEngine& /*ENGINE*/) {}

TrafficRules& gf_trafficRules() { return *installedRules.load(); }

void gf_setTrafficRules(TrafficRules* rules) { installedRules = rules ? rules : &defaultRules; }

}  // namespace qhv
