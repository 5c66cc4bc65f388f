// The learned file of a park airport laid over the stands of its base file:
// the park-airport settings the user chose there are applied, widened
// stands and changed cargo flags merged, learned stand uses added where they
// are new, and the stands the user made appended. A learned file that holds
// the parameter handmade replaces the base file's stands instead.
#pragma once

#include <cstdint>
#include <filesystem>

#include <pugixml.hpp>

#include "aircraft/park_airport_state.h"
#include "aircraft/stand_records.h"

namespace qhv {

// Applies the learned file at PATH to the settings and to STATE's stands
// (compared with the base file's name in STATE's `parkAirportInfo`); sets or
// clears STATE's `handmadeAirport`. A file that cannot be loaded, one
// without the meta block and a handmade file with a repeated stand id are not
// laid over the stands: the base file's stands stay, and the file is copied
// to gf_unreadableLearnedPath before the save at close can replace it, which
// the status line (logged) tells. Ordinary problems are logged.
void lf_readLearned(const std::filesystem::path& path, ParkAirportState& state);

// Where a learned file at PATH that is not read is kept: beside it, its stem
// followed by "_unreadable_" and the UTC time it was last written
// (YYYYMMDD-HHMMSS), a name no save uses. Empty when PATH has no time.
std::filesystem::path gf_unreadableLearnedPath(const std::filesystem::path& path);

// When PARKPOS names STAND: merges its radius and cargo changes and its new
// learned uses into STAND and gives true; otherwise false.
bool mergeLearnedParkpos(Stand& stand, pugi::xml_node parkpos);

// The same learned use: weekday, kind, registration, airline and type equal,
// and at least one half-hour in common. Callsigns are not compared.
bool sameLearnedOption(const StandOption& newOption, const StandOption& existing);

// A learned MAX_LIVE as a MAX_LIVE_SEL choice: above 299 or negative 500,
// 88..299 100, 63..87 75, 38..62 50, 18..37 25, 1..17 10, 0 0.
int32_t gf_snapLearnedMaxLive(int32_t value);
// A learned parking_percentage to the nearest multiple of 5, within 0..100.
int32_t gf_snapLearnedParkingPercentage(int32_t value);

}  // namespace qhv
