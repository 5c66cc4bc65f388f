// The entry points of the stand learning and static parking that the traffic
// engine and the simulator link call and that are not built yet. Each
// answers as an airport without learned data would: nothing soft is learned,
// the max-park limit holds, no static aircraft waits. The static-parking and
// park-airport code replaces these one by one.
#pragma once

#include <string>

#include "aircraft/aircraft_records.h"

namespace qhv {

// `checkMaxPark`.
void checkMaxPark(bool liveArrived);

// ---- the static parking's share of the tick and the run
bool gf_hasParkCandidates();
// `allocateStatic`: one chosen stand becomes a static aircraft.
void allocateStatic();
void gf_reserveParkingVectors();

}  // namespace qhv
