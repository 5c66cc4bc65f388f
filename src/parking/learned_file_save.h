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

// A learned use not recorded again on this many later days of learning at
// its airport is not saved again.
inline constexpr int32_t LEARNED_USE_KEEP_DAYS = 120;

// The file content to save: with HANDMADE every stand with every option and
// the quality factors computed anew; otherwise each stand with its learned
// options only, and only the stands that are manual, keep an option, or have
// a changed radius or cargo flag. With TODAY_DAY (UTC, days since 1970) the
// learned uses recorded in this session are dated TODAY_DAY, and a use is
// left out when more than LEARNED_USE_KEEP_DAYS of the days the uses are
// dated with (the days of learning there) came after its own: the days the
// airport was not watched do not age its uses. A handmade airport's file is
// the user's and keeps every use.
AirportFile gf_learnedFileContent(const std::vector<Stand>& stands, const std::string& icao,
                                  const ParkAirportInfo& info, bool handmade, int32_t todayDay = 0);

// Writes the learned file of ICAO to PATH (its folders created), keeping the
// file it replaces as one previous generation; the write replaces the file
// at once or not at all; its uses are dated and aged by the day of NOW_S.
// Shows the outcome on the status line (logged) with the clock time of NOW_S
// and UPDATE_COUNT, which is then reset. True when the file was written.
bool saveLearnedFile(const std::vector<Stand>& stands, const std::string& icao, const ParkAirportInfo& info,
                     bool handmade, const std::filesystem::path& path, int32_t& updateCount, double nowS);

}  // namespace qhv
