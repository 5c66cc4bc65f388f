// Tests of one stand use (`StandOption`) against an aircraft: whether the use
// belongs to the aircraft's airline and type, and whether it is a real use
// of this aircraft by callsign or by airline and type. The stand search for
// live aircraft and the learning of stand use share them.
#pragma once

#include "engine/aircraft_records.h"
#include "parking/stand_records.h"

namespace qhv {

// Airline and type are equal.
bool sameAirlineType(const StandOption& option, const AircraftData& aircraft);

// The option is numbered and real, and its callsign or coupled callsign is
// the aircraft's callsign, or its airline and type are the aircraft's.
bool matchesAircraft(const StandOption& option, const AircraftData& aircraft);

}  // namespace qhv
