// The shell's engine service carried out by the traffic engine.
#include "traffic/live_engine_service.h"

#include "aircraft/handed_tasks.h"
#include "aircraft/park_airport_state.h"
#include "parking/stand_learning.h"
#include "shell/run_state.h"
#include "parking/static_parking_program.h"
#include "removal/callsign_choice.h"
#include "removal/removal_rules.h"
#include "removal/static_duplicates.h"
#include "traffic/collision_avoidance.h"
#include "traffic/parked_nav_lights.h"
#include "traffic/sim_event_handling.h"
#include "traffic/traffic_engine.h"

namespace qhv {

// Passes each call of the shell on to the traffic engine's free functions, with one shared traffic
// state that must outlive this object. Ticks and simulator events run the handed-over tasks first,
// so the work after them sees their results. Twin checks take two calls: nextTwinCheck yields an
// id from the queue, and checkStaticTwin looks that aircraft up and handles it.
LiveEngineService::LiveEngineService(TrafficState& traffic) : traffic_(traffic) {}

void LiveEngineService::reserveTrafficVectors() { qhv::reserveTrafficVectors(traffic_); }

void LiveEngineService::tick() {
  gf_runHandedTasks();
  gf_trafficTick(traffic_);
}

void LiveEngineService::handleSimEvents() {
  gf_runHandedTasks();
  // The exchange reads and clears the request in one step, so one request causes one withdrawal,
  // and a request made meanwhile waits for the next call. The withdrawal comes before the events
  // are handled.
  if (liveWithdrawalRequested.exchange(false)) withdrawLiveAircraft(traffic_);
  qhv::handleSimEvents(traffic_);
}

void LiveEngineService::resetTraffic() {
  qhv::resetTraffic(traffic_);
  // The position of the last static check lives outside the traffic state, so it needs its own
  // reset.
  resetUserCollisionCheck();
}

void LiveEngineService::clearGhostCallsigns() { traffic_.ghostCallsigns.clear(); }

void LiveEngineService::removeAllStatic() { qhv::removeAllStatic(traffic_); }

void LiveEngineService::checkStaticTwin(uint32_t hexid) {
  LiveAircraft* a = traffic_.findLive(hexid);
  // The id may have waited in the queue while its aircraft went away; there is then nothing to
  // compare.
  if (a == nullptr) return;
  // The stand uses name the other callsign of the aircraft's rotation, by
  // which its static twin may be known; they are searched once.
  if (!a->coupledSearched) {
    lf_searchForCoupledCsAroundThisTime(gf_parkAirport().parkStands, gf_run().weekNow.load(), *a);
    a->coupledSearched = true;
  }
  removeStaticTwin(traffic_, *a, a->onGround);
}

// Hands out the ids in the order they were queued, each entry once; an empty result means that no
// check is waiting.
std::optional<uint32_t> LiveEngineService::nextTwinCheck() {
  if (traffic_.twinCheckQueue.empty()) return std::nullopt;
  const uint32_t hexid = traffic_.twinCheckQueue.front();
  traffic_.twinCheckQueue.pop_front();
  return hexid;
}

void LiveEngineService::clearReservedStand() { qhv::clearReservedStand(traffic_); }

void LiveEngineService::avoidCollisions() { avoidUserCollisions(traffic_); }

void LiveEngineService::limitLiveCount(int32_t maxLive) { qhv::limitLiveCount(traffic_, maxLive); }

void LiveEngineService::fillCallsignChoice() { qhv::fillCallsignChoice(traffic_); }

// The qualifier is essential: without it the method would call itself without end.
void LiveEngineService::resetCallsignChoice() { qhv::resetCallsignChoice(); }

void LiveEngineService::removeBlockedCallsign(const std::string& callsign) {
  qhv::removeBlockedCallsign(traffic_, callsign);
}

void LiveEngineService::removeStaticDuplicate() { qhv::removeStaticDuplicate(traffic_); }

void LiveEngineService::setParkedNavLights(bool on) { qhv::setParkedNavLights(traffic_, on); }

int LiveEngineService::movingCount() const { return traffic_.movingCount(); }

int LiveEngineService::parkedCount(double& averageHours) const {
  // Count first, then read the average, which is kept outside this class; staticCount follows the
  // same order.
  const int count = countParkedLive(traffic_, true);
  averageHours = averageParkedHours;
  return count;
}

int LiveEngineService::staticCount(double& averageHours) const {
  const int count = countStaticParked(true);
  averageHours = gf_staticParking().staticAverageHours;
  return count;
}

int LiveEngineService::candidateCount() const { return static_cast<int>(gf_staticParking().parkCandidates.size()); }

}  // namespace qhv
