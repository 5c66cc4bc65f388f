// The live update of one aircraft, called by the tick for every live aircraft:
// an aircraft in "buffer" goes through the buffer stage (spawning.h); an
// active one is advanced along its stream of positions and its position
// update queued. Also the take-off signs of a taxiing aircraft, which the
// stream filters raise.
#pragma once

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// `updateLiveAc`: true when the record is to be taken out (its erase or
// withdrawn flag is set).
bool updateLiveAc(TrafficState& traffic, LiveAircraft& aircraft);

// `beforeTakeOff`: a taxiing aircraft shows take-off signs: take-off mode,
// throttle idle, spoilers in, flaps 1, the take-off lights and the wider
// timing window.
void beforeTakeOff(TrafficState& traffic, LiveAircraft& aircraft);

}  // namespace qhv
