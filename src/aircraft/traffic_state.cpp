// The lookups over the traffic engine's state and its one instance.
#include "aircraft/traffic_state.h"

#include <algorithm>

namespace qhv {

// Linear search from the oldest record. The pointer leads into the vector itself, so adding or
// compacting live aircraft can leave it dangling; look the aircraft up again afterwards.
LiveAircraft* TrafficState::findLive(uint32_t hexid) {
  auto it = std::find_if(liveAircraft.begin(), liveAircraft.end(), [hexid](const LiveAircraft& a) { return a.hexid == hexid; });
  return it == liveAircraft.end() ? nullptr : &*it;
}

LiveAircraft* TrafficState::findLiveByObjectId(int32_t objectId) {
  auto it = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                         [objectId](const LiveAircraft& a) { return a.objectId == objectId; });
  return it == liveAircraft.end() ? nullptr : &*it;
}

// A static aircraft keeps its static id in the hexid field, hence the comparison with that member.
StaticAircraft* TrafficState::findStatic(uint32_t staticId) {
  auto it = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                         [staticId](const StaticAircraft& a) { return a.hexid == staticId; });
  return it == staticAircraft.end() ? nullptr : &*it;
}

// Parked aircraft still count in activeLiveCount: of five live aircraft with four active, one of
// those parked, this returns 3 and activeLiveCount 4.
int TrafficState::movingCount() const {
  return static_cast<int>(std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft& a) {
    return a.simState == SimState::active && a.phase != FlightPhase::parked;
  }));
}

int TrafficState::activeLiveCount() const {
  return static_cast<int>(std::count_if(liveAircraft.begin(), liveAircraft.end(),
                                        [](const LiveAircraft& a) { return a.simState == SimState::active; }));
}

TrafficState& gf_trafficState() {
  static TrafficState state;
  return state;
}

}  // namespace qhv
