// The nav lights of the aircraft standing at their stands, switched together
// when the user ticks or unticks "Nav lights": every active static aircraft
// and every active live aircraft in phase "parked" gets NAV_LIGHTS_SET with
// 1 or 0. Control thread; the events are queued under simConnectMutex.
#pragma once

#include "aircraft/traffic_state.h"

namespace qhv {

void setParkedNavLights(const TrafficState& traffic, bool on);

}  // namespace qhv
