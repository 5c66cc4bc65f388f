// The soft learning of stand use at the park airport: an aircraft that ends
// its life near the park airport without having used a stand (it takes off,
// or its reports stop short of a stand) leaves a guessed ("soft") use at the
// stand that fits it best, or continues a soft stay learned before.
#pragma once

#include "aircraft/aircraft_records.h"
#include "foundation/time_texts.h"
#include "aircraft/park_airport_state.h"

namespace qhv {

// Soft uses are learned from aircraft this close to the park airport, and
// below this height unless forced.
inline constexpr double SOFT_LEARNING_RANGE_NM = 5.0;
inline constexpr double SOFT_LEARNING_BELOW_FT = 2500.0;

// `learnSoftOption` at NOW: FORCE when the aircraft prepares for take-off (or
// its stream ran out while it was not flying). LEARN_SOFT: the setting;
// RANDOM: the shuffles of the soft fit. Learned updates are counted on STATE.
void learnSoftOption(ParkAirportState& state, const LiveAircraft& aircraft, bool force, WeekTime now, bool learnSoft,
                     bool random);
// The same at the program's park airport, with LEARN_SOFT, RANDOM and the
// week time of the run.
void learnSoftOption(const LiveAircraft& aircraft, bool force);

}  // namespace qhv
