// The JSON scenario of a stand-in session (see README.md beside this file):
// simulator name and version, ground elevation, zulu time, whether a flight
// runs, the user aircraft, the background AI and the faults to inject.
// Unknown keys are refused, so that a misspelt key does not pass unnoticed.
#pragma once

#include "world_config.h"

#include <filesystem>
#include <string_view>

namespace qhv::simstandin {

// Throws std::runtime_error with a text naming the bad key.
WorldConfig gf_parseScenario(std::string_view jsonText);
WorldConfig gf_readScenario(const std::filesystem::path& path);

// "YYYY-MM-DDTHH:MM:SS" with an optional "Z" as Unix seconds; throws
// std::runtime_error for another form.
double gf_parseZuluTime(std::string_view textIn);

}  // namespace qhv::simstandin
