// The program's static parking: the one `StaticParking` of the control
// thread and the entry points that the park-airport code, the traffic
// engine's tick, the run loop and the main window's counts call. They work on
// the park airport's stands and the program's traffic state with the current
// settings, the traffic time source as the clock and the callsigns the
// Traffic Reader collected.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "aircraft/park_airport_state.h"
#include "parking/static_parking.h"

namespace qhv {

StaticParking& gf_staticParking();

// The callsigns the Traffic Reader collected since the parking update began;
// the reader stops collecting and empties its set.
std::unordered_set<std::string> takeFeedCallsigns();

// `calcStaticParking`: the full calculation after the park airport's stands
// were read.
void calcStaticParking();
// `adjustParking`: the 20-minute renewal or the "Now" button.
void adjustParking();
// Candidates wait for their static aircraft.
bool gf_hasParkCandidates();
// `allocateStatic`: one candidate becomes a static aircraft (every 50 ticks).
void allocateStatic();
// `checkMaxPark` after a live aircraft came to rest at a stand; COUNT_NEW
// when it is not yet counted among the parked ones.
void checkMaxPark(bool countNew);
// The live aircraft HEXID, about to be created at AT (STANDING there), was
// removed for the max-park limit and still stands at its stand: it stays out.
bool gf_keptOutParked(uint32_t hexid, LatLon at, bool standing);
// `countStaticParked`: the static aircraft that are active or being removed;
// WITH_HOURS refreshes their average parked hours (`staticAverageHours`).
int32_t countStaticParked(bool withHours);

// `saveLearnedFile`: the learned stand file of STATE's park airport, where
// its stand file's learned file lies, with its learned-update count.
void saveLearnedFile(ParkAirportState& state);

// Once per process: room for the candidates.
void gf_reserveParkingVectors();

}  // namespace qhv
