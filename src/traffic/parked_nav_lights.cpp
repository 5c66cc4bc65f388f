// The nav lights of the parked aircraft.
#include "traffic/parked_nav_lights.h"

#include <mutex>

namespace qhv {

namespace {

// Object 0 is the user's aircraft in the simulator, never one of ours.
void lf_queueNav(std::vector<ClientEvent>& events, const SimAircraft& a, int32_t data) {
  if (a.simState == SimState::active && a.objectId != 0)
    events.push_back({a.objectId, SimClientEvent::NAV_LIGHTS_SET, data});
}

}  // namespace

void setParkedNavLights(const TrafficState& traffic, bool on) {
  const int32_t data = on ? 1 : 0;
  std::lock_guard lock(simConnectMutex);
  auto& events = gf_simWorkQueues().clientEvents;
  for (const auto& s : traffic.staticAircraft) lf_queueNav(events, s, data);
  for (const auto& a : traffic.liveAircraft)
    if (a.phase == FlightPhase::parked) lf_queueNav(events, a, data);
}

}  // namespace qhv
