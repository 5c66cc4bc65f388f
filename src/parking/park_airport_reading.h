// Reading the park airport's stands: the stand file chosen for it (a local
// file of the airport scanner, or the archived file downloaded from the
// maker's server), the learned file laid over it, the stands numbered and
// their overlaps found, the park-airport settings that follow from the
// file's quality, the window's copies and a summary in the log. Also the
// distance from a position to an airport's nearest stand, for the
// closest-airport search.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/geometry.h"
#include "aircraft/park_airport_state.h"

namespace qhv {

// Where a downloaded archived stand file is kept.
inline const std::filesystem::path downloadedStandFile{"airports/park_airport.xml"};
// Two stands overlap when their radii add up to more than this many times
// their distance.
inline constexpr double ADJACENT_FACTOR = 1.1;

// Reads the stand file NAME (`gf_standFileName`) of STATE's park airport into
// STATE, whose stands and header the caller emptied. Empty on success, else
// the reason ("{}: xml is empty", "{}: no park airport set", a failed
// download, "{}: could not load file: {}", "{}: refused to load
// (copyright)", "no stands found", "gf_readApf: <error>"). Only a reading
// with stands counts as a loaded park airport. Throws UserErrorException 65
// for a file without altitude and 94 for a repeated stand id.
std::string gf_readApf(const std::string& name, ParkAirportState& state);

// Numbers the stands 1..n and gives each the numbers of the stands it
// overlaps.
void gf_numberStands(std::vector<Stand>& stands);

// Fetches the archived stand file NAME from the download server into TARGET
// (text mode). Empty on success, else "failed to download: '{}'" (removing
// what was received); no request at all without a download server.
std::string lf_downloadStandFile(const std::string& name, const std::filesystem::path& target);

// The distance in nautical miles from POSITION to the nearest stand of the
// airport CODE, with that stand's id in standName; 100 when there is none.
double gf_readDestApfForClosestStand(std::string_view code, const LatLon& position, std::string& standName);

}  // namespace qhv
