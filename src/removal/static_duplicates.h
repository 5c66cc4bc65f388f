// The static-duplicate rule of the run loop's 61-second work: a static
// aircraft that stands for a live aircraft on the ground (its callsign is the
// live callsign with "*", or it has the live registration) leaves the
// simulator. Control thread only.
#pragma once

#include "aircraft/traffic_state.h"

namespace qhv {

// For each active live aircraft on the ground, in order, the first static
// aircraft that duplicates it is found; when that one is active it is
// removed and the rule ends. At most one removal; true when there was one.
bool removeStaticDuplicate(TrafficState& traffic);

}  // namespace qhv
