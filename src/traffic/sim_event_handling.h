// The handling of the simulator's answers about the program's objects: the
// SimClient thread queues them as SimEvents (aircraft/sim_events.h); the
// engine drains them at the start of every tick. Also `liveryRespawn`, which
// starts the re-creation of an aircraft with another livery. Control thread
// only.
#pragma once

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Step 1 of every tick, and of every step while no flight runs.
void handleSimEvents(TrafficState& traffic);
// The object is removed to be created again with another livery.
void liveryRespawn(TrafficState& traffic, LiveAircraft& aircraft);

}  // namespace qhv
