// The choice of an installed livery for an aircraft that goes into the
// simulator: a cascade of steps from the aircraft's own registration, over
// its airline's liveries of its type and of similar types, to the generic
// liveries and any livery of its type or a similar one. MATCHING_DEPTH (1..4)
// limits how far the cascade goes. The chosen title is a view into the livery
// indexes; an empty view means no livery. Runs on the control thread and
// reads the indexes without locks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "aircraft/aircraft_records.h"

namespace qhv {

// The titles the simulator refused to create; the matching never chooses one
// of them and goes on to its next step when a list holds nothing else.
using FailedLiveries = std::span<const std::string_view>;

// The live matches per step 1..6 (index 0 is step 1) since the process began.
using MatchStepCounts = std::array<int64_t, 6>;
const MatchStepCounts& gf_matchStepCounts();
// Back to no matches counted (a new process).
void gf_resetMatchStepCounts();

// For a live aircraft: sets its livery title (or leaves it empty), counts the
// step that found it, logs it when LOG is on and sets the FSLTL flag from it.
void matchLivery(AircraftData& aircraft, FailedLiveries failedLiveries);

// For a static aircraft on a stand: an aircraft that has a title keeps it;
// otherwise its cargo flag becomes the stand's and the cascade runs. Nothing
// is counted. True when the aircraft has a livery title.
bool matchLiveryAtStand(AircraftData& aircraft, std::string_view standName, bool standCargo,
                        FailedLiveries failedLiveries);

}  // namespace qhv
