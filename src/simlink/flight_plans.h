// The small AI flight plans that let the simulator show a live aircraft with
// its departure and destination airports: one .pln file in the simulator's
// AceXML form per simulator object, named after the object id, in the folder
// "orig_dest" of the per-user data folder (`flightPlanFolder`). The folder is
// created at every start of the control thread and removed, with every plan
// in it, at every shutdown. Control thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "aircraft/aircraft_records.h"

namespace qhv {

inline constexpr std::string_view FLIGHT_PLAN_FOLDER_NAME = "orig_dest";

// `flightPlanFolder`: the per-user data folder followed by "orig_dest", as an
// absolute path (the simulator, another process, opens the plans by it).
std::filesystem::path gf_flightPlanFolder();

// Creates the data folder when it is missing and then "orig_dest" inside it.
// A path that exists but is no folder throws std::filesystem::filesystem_error
// (its text says the path exists); so does a folder that cannot be made.
void gf_createFlightPlanFolder();

// The plan's file name relative to `flightPlanFolder`: "{objectId}.pln".
std::filesystem::path gf_flightPlanPath(int32_t objectId);

// "IFR" for Buzjets, Large and Heavy; "VFR" for Light, HighPerf and Rotorcraft.
std::string_view gf_flightRules(SizeClass aircraftClass);

// The eight LF-terminated lines of the plan; origin and destination are
// escaped for XML text.
std::string gf_flightPlanText(const AircraftData& aircraft);

// Writes the plan to path, truncating an older file. False (and nothing is
// written) when path does not name a file directly inside `flightPlanFolder`,
// when the file cannot be opened, or when the write fails.
bool gf_writeFlightPlan(const std::filesystem::path& path, const AircraftData& aircraft);

// Removes `flightPlanFolder` with everything in it; a failure is logged
// ("gf_removeFlightPlanFolder: {}"). A missing folder is no failure.
void gf_removeFlightPlanFolder();

}  // namespace qhv
