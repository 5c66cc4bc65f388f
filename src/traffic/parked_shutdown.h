// The shut-down of a parked aircraft: throttle idle, flaps up, engines off,
// and the lights of an aircraft at its stand. Used when a static aircraft
// becomes active and when a live aircraft arrives at its stand.
#pragma once

#include "aircraft/aircraft_records.h"

namespace qhv {

// `shutDownParked`: throttle 0, flaps 0, ENGINE_AUTO_SHUTDOWN; nav light as
// NAV_LIGHTS_WHILE_PARKED, beacon, landing, taxi and strobes off, logo on,
// cabin on unless the stand is a cargo stand (and with RANDOM on, nine times
// in ten).
void shutDownParked(SimAircraft& aircraft);

}  // namespace qhv
