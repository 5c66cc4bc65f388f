// The arrival of a live aircraft at its stand: when an aircraft in phase
// "parking" reaches the end of its drive, it either finds its stand taken
// (and is removed), stopped short of the stand point (and taxis on), or has
// arrived: it parks, the stand is occupied, a cargo stand may be learned as a
// passenger stand, and the stand use is recorded. What the arrival asks of
// the traffic engine (removal, shutting the parked aircraft down, the twin
// check, the max-park limit) comes in as `ArrivalSteps`; each of them is
// required.
#pragma once

#include <cstdint>
#include <functional>

#include "aircraft/aircraft_records.h"
#include "foundation/time_texts.h"
#include "aircraft/park_airport_state.h"

namespace qhv {

struct ArrivalSteps {
  // Removes the aircraft from the simulator; frees its stand.
  std::function<void(LiveAircraft& aircraft)> removeAircraftFromSim;
  // Lights and engines off for a parked aircraft.
  std::function<void(LiveAircraft& aircraft)> shutDownParked;
  // Appends the hexid to the queue of the static-twin check.
  std::function<void(uint32_t hexid)> queueTwinCheck;
  // Keeps the parked aircraft within the max-park limit (the arrival is
  // already counted).
  std::function<void()> checkMaxPark;
};

enum class ArrivalOutcome {
  standTaken,  // another aircraft stands there: this one was removed
  shortOfStand,  // more than 2 m from the stand point: back to "taxi"
  parked,
};

// The arrival of AIRCRAFT at the stand it holds, at week time NOW. Throws
// std::invalid_argument when a step is missing.
ArrivalOutcome arriveAtStand(ParkAirportState& state, LiveAircraft& aircraft, WeekTime now, const ArrivalSteps& steps);

}  // namespace qhv
