// The airport stand file: writing it from an `AirportFile` (the learned file
// of the park airport, or a generated file of the airport scanner) and
// reading its parameters, stands and stand uses back. The document has three
// top-level elements and no common root: the meta block, `parameters` with
// <parameter name=".." value=".."/> entries, and `parkpositions` with one
// `parkpos` per stand and its `opt` children.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "aircraft/stand_records.h"

namespace qhv {

// Element, attribute and parameter names of stand files.
namespace apf {
inline constexpr const char* parametersElement = "parameters";
inline constexpr const char* parameterElement = "parameter";
inline constexpr const char* parkpositionsElement = "parkpositions";
inline constexpr const char* parkposElement = "parkpos";
inline constexpr const char* optElement = "opt";

inline constexpr const char* airportName = "airport_name";
inline constexpr const char* publisher = "publisher";
inline constexpr const char* handmade = "handmade";
inline constexpr const char* altitude = "altitude";
inline constexpr const char* numParkpos = "num_parkpos";
inline constexpr const char* qfReal = "Qf_real";
inline constexpr const char* qfSoft = "Qf_soft";
inline constexpr const char* bglPath = "BGLpath";
inline constexpr const char* rtTrafficWeek = "RT_traffic_week";
// The learned-file settings, in the order they are written.
inline constexpr const char* lateralRange = "LATERAL_RANGE";
inline constexpr const char* autoRange = "AUTO_RANGE";
inline constexpr const char* week = "WEEK";
inline constexpr const char* parkSoft = "PARK_SOFT";
inline constexpr const char* parkingPercentage = "parking_percentage";
inline constexpr const char* initialLoadOnly = "INITIAL_LOAD_ONLY";
inline constexpr const char* maxFit = "MAX_FIT";
inline constexpr const char* maxLive = "MAX_LIVE";
inline constexpr const char* learnSoft = "LEARN_SOFT";

// The publisher whose generated files name their scenery file (BGLpath).
inline constexpr std::string_view unknownPublisher = "unknown";
}  // namespace apf

// Appends the `parameters` element of file to document: airport_name and
// publisher; handmade, altitude, Qf_real and Qf_soft for a handmade park
// airport (learned mode only); altitude and num_parkpos in generated mode;
// BGLpath for the publisher "unknown"; in learned mode then the park-airport
// settings. False when an element or attribute cannot be appended.
bool gf_writeApfParameters(pugi::xml_document& document, const AirportFile& file, ApfWriteMode mode);

// The value of the top-level parameter name; none when there is no such
// parameter. A parameter without `value` reads as false, 0 or "". A boolean
// is true when its value begins with 1, t, T, y or Y.
std::optional<bool> readBoolParameter(const pugi::xml_document& document, std::string_view name);
std::optional<int32_t> readIntParameter(const pugi::xml_document& document, std::string_view name);
std::optional<std::string> readStringParameter(const pugi::xml_document& document, std::string_view name);

// The texts of one `opt` element.
struct OptStrings {
  std::string callsign;
  std::string coupledCallsign;
  std::string airline;
  std::string type;
};

// The callsigns from `cs` (split at the first ':'); airline and type from
// the aircraft database when it knows `reg` (the operator before the
// airline), else from `airl` and `type`.
OptStrings readOptAttributes(pugi::xml_node opt);

// The date a use was last recorded as written in `seen` (YYYY-MM-DD, UTC),
// from days since 1970; and back: 0 for a text that is no such date.
std::string gf_seenDateText(int32_t day);
int32_t gf_seenDay(std::string_view text);

// One `opt` element as a stand use with the given number and source.
StandOption readStandOption(pugi::xml_node opt, int32_t number, int32_t source);

// Appends the stand of one `parkpos` element, named id, to stands, its uses
// numbered 1..n with source. A parkpos without a position (latitude and
// longitude both 0, or not numbers) is skipped; false then.
bool readParkpos(pugi::xml_node parkpos, std::string id, int32_t source, std::vector<Stand>& stands);

// Appends every `parkpos` of the top-level `parkpositions` to stands (source
// 1); nothing when there is no `parkpositions`. Throws UserErrorException 94
// "Parking position {} appears more than once?" for a repeated id.
void readParkpositions(const pugi::xml_document& document, std::vector<Stand>& stands);

}  // namespace qhv
