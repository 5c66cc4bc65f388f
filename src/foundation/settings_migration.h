// The start-up read of the settings and the version migration: the
// catalogue is read from parameters.xml, parameters.xml and the working
// folder are migrated when the stored program version is older than the
// running one, and the values that follow from others are derived (MAX_FIT_FL
// from MAX_FIT, the traffic range from RANGE). Also the snapping functions
// that turn free numbers into choices.
#pragma once

#include <cstdint>

namespace qhv {

// The whole start-up read; once per run start, on the control thread.
// File-system errors of the migration other than "not found" are thrown as
// std::filesystem::filesystem_error naming the operation.
void gf_loadParameters();

// The version check and migration of parameters.xml and the working folder.
// The running version is stored in PROGRAM_VERSION only after every step has
// run, so a migration that fails runs again at the next start.
void gf_migrateParameters();

// The MAX_FIT_FL hours of a fit index (a count of half hours).
float gf_fitIndexToHours(int32_t index);
// The RANGE choice for a range in nautical miles.
int32_t gf_snapRange(int32_t nm);
// The AIRP_HEIGHT choice for a height in feet.
int32_t gf_snapHeight(int32_t feet);
// The MAX_PARK_SEL / MAX_LIVE_SEL choice for an older count (-1 and every
// other negative count are taken as very large).
int32_t gf_snapCount(int32_t countIn);
// The AIRP_RANGE choice for an older airport range in nautical miles.
int32_t gf_snapAirportRange(int32_t nm);

// MAX_FIT := index clamped to [0, 47]; MAX_FIT_FL := its hours, selected in
// the list when it is a choice; unless quiet, a detail line about both.
void gf_logMaxFit(int32_t index, bool quiet);

// RANGE := nm clamped to its choices' range (selected in the list when it is
// a choice); `rangeNm` := nm, `rangeMeters` := nm x 1852, which it returns.
int32_t gf_setRange(int32_t nm);

}  // namespace qhv
