// The save of the park airport's learned stand file when the park airport is
// closed: what the program learned there (stand uses, widened stands,
// changed cargo flags, stands the user added) and, for a handmade airport,
// all of its stands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "aircraft/stand_records.h"

namespace qhv {

// The file content to save: with HANDMADE every stand with every option and
// the quality factors computed anew; otherwise each stand with its learned
// options only, and only the stands that are manual, keep an option, or have
// a changed radius or cargo flag.
AirportFile gf_learnedFileContent(const std::vector<Stand>& stands, const std::string& icao,
                                  const ParkAirportInfo& info, bool handmade);

// Writes the learned file of ICAO to PATH (its folders created), keeping the
// file it replaces as one previous generation; the write replaces the file
// at once or not at all. Shows the outcome on the status line (logged) with
// the clock time of NOW_S and UPDATE_COUNT, which is then reset. True when
// the file was written.
bool saveLearnedFile(const std::vector<Stand>& stands, const std::string& icao, const ParkAirportInfo& info,
                     bool handmade, const std::filesystem::path& path, int32_t& updateCount, double nowS);

}  // namespace qhv
