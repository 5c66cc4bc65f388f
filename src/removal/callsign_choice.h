// The callsigns the main window offers for blocking and the removal of a
// blocked one: the CALLSIGN_2_OBJECTID list is filled with the callsigns of
// the moving live aircraft, or holds one empty choice again after a block,
// and the live aircraft whose callsign was blocked leaves the simulator.
// Control thread only, at the window's request; the list's control and the
// "Block" button are set through the settings' controls.
#pragma once

#include <string>

#include "aircraft/traffic_state.h"

namespace qhv {

// The callsigns of the active live aircraft that are not parked, sorted,
// become the choices; CALLSIGN_2_OBJECTID takes the first (empty without
// any) and the list is refilled. The list is enabled when it has a choice,
// "Block" when it has one and no callsign is blocked. True when there is any.
bool fillCallsignChoice(const TrafficState& traffic);
// One empty choice, CALLSIGN_2_OBJECTID empty, the list refilled; the list
// and "Block" are disabled.
void resetCallsignChoice();
// The first active live aircraft with CALLSIGN goes (nothing for an empty
// callsign).
void removeBlockedCallsign(TrafficState& traffic, const std::string& callsign);

}  // namespace qhv
