// Writing and reading of airport stand files.
#include "parking/stand_file.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_store.h"
#include "foundation/text_files.h"
#include "foundation/user_errors.h"
#include "foundation/xml_meta.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

// This only sizes the first allocation in readParkpositions. A file with more stands still loads,
// because the set grows.
constexpr std::size_t STAND_IDS_RESERVE = 512;

// One park-airport setting of the learned file: its name in the file, and
// its current value (a boolean as 0 or 1).
struct LearnedSetting {
  const char* name;
  bool isBool;
  // A plain function pointer that the captureless lambdas of the table convert to. It runs at each
  // save, so the file gets the setting as it stands then, not as it was when the table was built.
  int32_t (*value)();
};

// The settings a learned file keeps, in the order they are written.
const std::array<LearnedSetting, 9> learnedSettings{{
    {apf::lateralRange, false, [] { return RANGE.value.load(); }},
    {apf::autoRange, true, [] { return static_cast<int32_t>(AUTO_RANGE.value.load()); }},
    {apf::week, true, [] { return static_cast<int32_t>(WEEK.value.load()); }},
    {apf::parkSoft, true, [] { return static_cast<int32_t>(PARK_SOFT.value.load()); }},
    {apf::parkingPercentage, false, [] { return parking_percentage.value.load(); }},
    {apf::initialLoadOnly, true, [] { return static_cast<int32_t>(INITIAL_LOAD_ONLY.value.load()); }},
    // The number of half hours less one.
    {apf::maxFit, false, [] { return static_cast<int32_t>(std::lround(2.0 * MAX_FIT_FL.value.load())) - 1; }},
    {apf::maxLive, false, [] { return MAX_LIVE_SEL.value.load(); }},
    {apf::learnSoft, true, [] { return static_cast<int32_t>(LEARN_SOFT.value.load()); }},
}};

const char* lf_boolText(bool value) { return value ? "true" : "false"; }

// The appended handle is tested before the value is set, so a failed append gives false. Callers
// chain these calls with &&, and nothing more is appended after the first failure.
bool lf_addAttribute(pugi::xml_node element, const char* name, const std::string& value) {
  pugi::xml_attribute attribute = element.append_attribute(name);
  return attribute && attribute.set_value(value.c_str());
}

bool lf_addAttribute(pugi::xml_node element, const char* name, const char* value) {
  pugi::xml_attribute attribute = element.append_attribute(name);
  return attribute && attribute.set_value(value);
}

// The radius field is in nautical miles and the file in metres with one decimal, so a save rounds
// to 0.1 m: a radius of 18.04 m is written as "18.0".
std::string lf_metresText(double radiusNm) { return fmt::format("{:.1f}", radiusNm * M_PER_NM); }

// id, latitude, longitude, heading, radius, cargo or heli, ramp, and manual
// for a stand the user made.
bool lf_writeFullForm(pugi::xml_node parkpos, const Stand& stand) {
  // Six decimals of a degree keep the latitude to about 0.1 m. The heading is held in radians and
  // written in degrees; readParkpos turns it back.
  bool ok = lf_addAttribute(parkpos, "latitude", fmt::format("{:.6f}", stand.latitude)) &&
            lf_addAttribute(parkpos, "longitude", fmt::format("{:.6f}", stand.longitude)) &&
            lf_addAttribute(parkpos, "heading", fmt::format("{:.1f}", stand.heading * RAD_TO_DEG)) &&
            lf_addAttribute(parkpos, "radius", lf_metresText(stand.radius));
  // A helipad gets no cargo attribute even when its cargo flag is set, so it reads back with cargo
  // false.
  if (stand.heli) {
    ok = ok && lf_addAttribute(parkpos, "heli", "true");
  } else {
    ok = ok && lf_addAttribute(parkpos, "cargo", lf_boolText(stand.cargo));
  }
  ok = ok && lf_addAttribute(parkpos, "ramp", lf_boolText(stand.ramp));
  if (stand.manual) ok = ok && lf_addAttribute(parkpos, "manual", "true");
  return ok;
}

// The changes of a learned file: the widened radius and the changed cargo
// flag, each with its marker.
bool lf_writeChangeForm(pugi::xml_node parkpos, const Stand& stand) {
  bool ok = true;
  // The two changes are independent, and a stand may carry either or both. The value is written
  // next to its marker, and nothing else of the stand's geometry is.
  if (stand.radiusChanged) {
    ok = lf_addAttribute(parkpos, "radius_change", "true") && lf_addAttribute(parkpos, "radius", lf_metresText(stand.radius));
  }
  if (stand.cargoChanged) {
    ok = ok && lf_addAttribute(parkpos, "cargo_change", "true") &&
         lf_addAttribute(parkpos, "cargo", lf_boolText(stand.cargo));
  }
  return ok;
}

// reg; airl and type only for a registration the database does not know;
// soft for a guessed use; day, hh; cs for a use with a callsign; seen for a
// use whose last record is dated.
bool lf_writeOption(pugi::xml_node parkpos, const StandOption& option) {
  pugi::xml_node opt = parkpos.append_child(apf::optElement);
  if (!opt) return false;
  bool ok = lf_addAttribute(opt, "reg", option.registration);
  // lf_optStrings takes airline and type from the database whenever it knows the registration, so
  // they would be ignored on reading. They are stored only where the file is the sole source for
  // them.
  if (gf_findDbaseRecord(option.registration) == nullptr) {
    ok = ok && lf_addAttribute(opt, "airl", option.airline) && lf_addAttribute(opt, "type", option.type);
  }
  // Real use is the unmarked case: readStandOption gives 1 when `soft` is absent. A `real` other
  // than 0 or 1 therefore comes back as 1.
  if (option.real == 0) ok = ok && lf_addAttribute(opt, "soft", "true");
  ok = ok && lf_addAttribute(opt, "day", std::to_string(option.weekday)) &&
       lf_addAttribute(opt, "hh", gf_bitset2hours(option.slots));
  if (!option.callsign.empty()) {
    // With callsign "AB12" and coupled callsign "CD34" the text is "AB12:CD34"; without a coupled
    // one it is "AB12". A coupled callsign on its own is not written, since this block needs the
    // first one.
    const std::string cs =
        option.coupledCallsign.empty() ? option.callsign : option.callsign + ":" + option.coupledCallsign;
    ok = ok && lf_addAttribute(opt, "cs", cs);
  }
  // Day 0 means undated. Leaving `seen` out keeps that, as gf_seenDay turns the missing text back
  // into 0.
  if (option.seenDay > 0) ok = ok && lf_addAttribute(opt, "seen", gf_seenDateText(option.seenDay));
  return ok;
}

bool lf_writeParkpos(pugi::xml_node parkpositions, const Stand& stand, ApfWriteMode mode) {
  pugi::xml_node parkpos = parkpositions.append_child(apf::parkposElement);
  if (!parkpos || !lf_addAttribute(parkpos, "id", stand.name)) return false;
  // The generated form ends here, so a stand's uses reach the file in learned mode only.
  if (mode == ApfWriteMode::generated) return lf_writeFullForm(parkpos, stand);

  bool ok = true;
  // In learned mode the position is written only for a stand of a handmade airport or one the user
  // made. Other stands carry no latitude or longitude, and readParkpos returns false for such an
  // element.
  if (gf_parkAirport().handmadeAirport || stand.manual) {
    ok = lf_writeFullForm(parkpos, stand);
  } else if (stand.radiusChanged || stand.cargoChanged) {
    // A stand with neither change still gets its element, holding just the id and the uses below.
    ok = lf_writeChangeForm(parkpos, stand);
  }
  for (const StandOption& option : stand.options) {
    // Options with number 0 are left out, and the numbers themselves are not stored. Uses numbered
    // 3, 0 and 7 give two `opt` elements, which readParkpos numbers 1 and 2.
    if (option.number != 0) ok = ok && lf_writeOption(parkpos, option);
  }
  return ok;
}

// Saves document whole or not at all: written beside target, flushed to the
// disk and moved over it, so that a save that fails (or a power cut) leaves
// no file and the previous file whole.
bool lf_saveReplacing(pugi::xml_document& document, const std::filesystem::path& target) {
  std::string error;
  if (gf_saveXmlReplacing(document, target, error)) return true;
  // Only a failed save is logged here. When building the document fails, gf_writeApf returns false
  // without a log line.
  gf_logWarning(fmt::format("{}: could not save {}: {}", "gf_writeApf", target.string(), error));
  return false;
}

// The first top-level parameter named name.
pugi::xml_node lf_findParameter(const pugi::xml_document& document, std::string_view name) {
  // Every top-level `parameters` element is searched in document order, so the first match wins if
  // a name is repeated. Without a match the empty handle returned below tests as false.
  for (pugi::xml_node parameters : document.children(apf::parametersElement)) {
    for (pugi::xml_node parameter : parameters.children(apf::parameterElement)) {
      if (name == parameter.attribute("name").value()) return parameter;
    }
  }
  return {};
}

// A number attribute; 0 when it is absent or not a finite number.
double lf_finiteAttribute(pugi::xml_node element, const char* name) {
  // The number parser can accept texts such as "nan" or "inf", which would pass through all later
  // arithmetic. They become 0 here, the same as a missing attribute.
  const double value = element.attribute(name).as_double(0.0);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

std::string gf_seenDateText(int32_t day) {
  // Day 0 is 1970-01-01, so day 1 gives "1970-01-02". The zero padding yields the ten characters
  // that gf_seenDay insists on.
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

int32_t gf_seenDay(std::string_view text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  char rest = 0;
  // The trailing %c catches leftovers: "1999-5-07x" has ten characters but fills four fields, so
  // it is refused. The copy into a std::string supplies the terminating null that sscanf needs and
  // a string_view may lack.
  if (text.size() != 10 || std::sscanf(std::string(text).c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3)
    return 0;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // The scan checks digits only; this refuses days the calendar does not have, such as 1999-02-30.
  if (!date.ok()) return 0;
  const auto days = std::chrono::sys_days{date}.time_since_epoch().count();
  // 1970-01-01 and earlier dates give 0, which the writer treats as undated.
  return days > 0 ? static_cast<int32_t>(days) : 0;
}

bool gf_writeApfParameters(pugi::xml_document& document, const AirportFile& file, ApfWriteMode mode) {
  pugi::xml_node parameters = document.append_child(apf::parametersElement);
  if (!parameters) return false;
  // A generated file is a base file of the scanner, never handmade.
  const bool handmade = mode == ApfWriteMode::learned && gf_parkAirport().handmadeAirport;
  // From here on `ok` guards each append, so the first failure stops further writing and is what
  // the caller gets.
  bool ok = gf_appendParameter(parameters, apf::airportName, file.name) &&
            gf_appendParameter(parameters, apf::publisher, file.publisher);
  if (handmade) ok = ok && gf_appendBoolParameter(parameters, apf::handmade, true);
  // Altitude is the one entry that both a generated file and a handmade learned file carry. A
  // learned file of any other airport has none.
  if (handmade || mode == ApfWriteMode::generated) ok = ok && gf_appendIntParameter(parameters, apf::altitude, file.altitude);
  if (mode == ApfWriteMode::generated) {
    ok = ok && gf_appendIntParameter(parameters, apf::numParkpos, static_cast<int32_t>(file.stands.size()));
  }
  if (handmade) {
    ok = ok && gf_appendIntParameter(parameters, apf::qfReal, file.qfReal) &&
         gf_appendIntParameter(parameters, apf::qfSoft, file.qfSoft);
  }
  if (file.publisher == apf::unknownPublisher) ok = ok && gf_appendParameter(parameters, apf::bglPath, file.bglPath);
  // The settings below belong to the park airport of the running program, not to the AirportFile,
  // so a generated file ends before them.
  if (mode == ApfWriteMode::generated) return ok;

  for (const LearnedSetting& setting : learnedSettings) {
    // Booleans come through the same int32_t and are told apart by isBool. For MAX_FIT the table
    // converts hours to a step: MAX_FIT_FL 1.5 gives lround(3.0) - 1 = 2.
    const int32_t value = setting.value();
    ok = ok && (setting.isBool ? gf_appendBoolParameter(parameters, setting.name, value != 0)
                               : gf_appendIntParameter(parameters, setting.name, value));
  }
  return ok;
}

// The document is built completely in memory before the disk is touched, so a failure in any
// element returns false with the target file unchanged.
bool AirportFile::gf_writeApf(const std::filesystem::path& target, ApfWriteMode mode) const {
  pugi::xml_document document;
  if (!gf_writeMeta(document) || !gf_writeApfParameters(document, *this, mode)) return false;
  pugi::xml_node parkpositions = document.append_child(apf::parkpositionsElement);
  if (!parkpositions) return false;
  for (const Stand& stand : stands) {
    if (!lf_writeParkpos(parkpositions, stand, mode)) return false;
  }
  return lf_saveReplacing(document, target);
}

std::optional<bool> readBoolParameter(const pugi::xml_document& document, std::string_view name) {
  const pugi::xml_node parameter = lf_findParameter(document, name);
  // An absent parameter gives no value rather than false, so a caller can keep its own default.
  if (!parameter) return std::nullopt;
  return parameter.attribute("value").as_bool(false);
}

std::optional<int32_t> readIntParameter(const pugi::xml_document& document, std::string_view name) {
  const pugi::xml_node parameter = lf_findParameter(document, name);
  if (!parameter) return std::nullopt;
  return static_cast<int32_t>(parameter.attribute("value").as_int(0));
}

std::optional<std::string> readStringParameter(const pugi::xml_document& document, std::string_view name) {
  const pugi::xml_node parameter = lf_findParameter(document, name);
  if (!parameter) return std::nullopt;
  return std::string(parameter.attribute("value").value());
}

namespace {

// The attributes of one `opt` element, found in one pass (the first of a
// name counts): a stand file holds tens of thousands of them.
struct OptAttributes {
  // These are handles into the parsed document, not copies, so they must not outlive it. One that
  // was not found reads as an empty text or as the given default.
  pugi::xml_attribute reg, airl, type, cs, day, hh, soft, seen;
};

OptAttributes lf_optAttributes(pugi::xml_node opt) {
  OptAttributes found;
  for (pugi::xml_attribute attribute : opt.attributes()) {
    const std::string_view name = attribute.name();
    pugi::xml_attribute* slot = name == "reg"    ? &found.reg
                                : name == "airl" ? &found.airl
                                : name == "type" ? &found.type
                                : name == "cs"   ? &found.cs
                                : name == "day"  ? &found.day
                                : name == "hh"   ? &found.hh
                                : name == "soft" ? &found.soft
                                : name == "seen" ? &found.seen
                                                 : nullptr;
    // Attributes with unknown names are passed over. The second test keeps the first of a repeated
    // name.
    if (slot != nullptr && !*slot) *slot = attribute;
  }
  return found;
}

OptStrings lf_optStrings(const OptAttributes& attributes) {
  OptStrings strings;
  const std::string_view cs = attributes.cs.value();
  // Only the first colon splits: "AB1:CD2:EF3" gives "AB1" and "CD2:EF3". Without a colon the
  // coupled callsign stays empty.
  const std::size_t colon = cs.find(':');
  if (colon == std::string_view::npos) {
    strings.callsign = cs;
  } else {
    strings.callsign = cs.substr(0, colon);
    strings.coupledCallsign = cs.substr(colon + 1);
  }
  const std::string_view registration = attributes.reg.value();
  // An empty registration is not looked up, so its airline and type come from the element itself.
  const DbaseRecord* record = registration.empty() ? nullptr : gf_findDbaseRecord(registration);
  if (record != nullptr) {
    strings.type = record->type;
    // When a record is found, the element's own `airl` and `type` are ignored even if present.
    strings.airline = record->opr.empty() ? record->airl : record->opr;
  } else {
    strings.airline = attributes.airl.value();
    strings.type = attributes.type.value();
  }
  return strings;
}

}  // namespace

OptStrings readOptAttributes(pugi::xml_node opt) { return lf_optStrings(lf_optAttributes(opt)); }

StandOption readStandOption(pugi::xml_node opt, int32_t number, int32_t source) {
  // The attributes are collected once and used both for the texts and for the remaining fields,
  // which saves a second pass over the element.
  const OptAttributes attributes = lf_optAttributes(opt);
  OptStrings strings = lf_optStrings(attributes);
  StandOption option;
  option.airline = std::move(strings.airline);
  option.type = std::move(strings.type);
  option.registration = attributes.reg.value();
  option.callsign = std::move(strings.callsign);
  option.coupledCallsign = std::move(strings.coupledCallsign);
  option.slots = gf_hours2bitset(attributes.hh.value());
  option.number = number;
  option.weekday = attributes.day.as_int(0);
  option.source = source;
  option.real = attributes.soft.as_bool(false) ? 0 : 1;
  option.seenDay = gf_seenDay(attributes.seen.value());
  return option;
}

bool readParkpos(pugi::xml_node parkpos, std::string id, int32_t source, std::vector<Stand>& stands) {
  const double latitude = lf_finiteAttribute(parkpos, "latitude");
  const double longitude = lf_finiteAttribute(parkpos, "longitude");
  // Both must be 0 for the stand to be refused; one on the equator at longitude 10 is kept. The
  // check comes before the uses are read, so `stands` is untouched on false.
  if (latitude == 0.0 && longitude == 0.0) return false;
  // The radius goes to the Stand constructor in metres as read, although the writer takes the
  // radius field as nautical miles. Converting it here as well would scale it twice.
  const double radiusM = lf_finiteAttribute(parkpos, "radius");

  std::vector<StandOption> options;
  int32_t number = 0;
  for (pugi::xml_node opt : parkpos.children(apf::optElement)) {
    // Counting starts at 1 because number 0 marks an option that lf_writeParkpos leaves out.
    options.push_back(readStandOption(opt, ++number, source));
  }

  const bool heli = parkpos.attribute("heli").as_bool(false);
  const bool ramp = parkpos.attribute("ramp").as_bool(false);
  const bool cargo = parkpos.attribute("cargo").as_bool(false);
  const double headingRad = lf_finiteAttribute(parkpos, "heading") * DEG_TO_RAD;
  stands.emplace_back(std::move(id), std::move(options), latitude, longitude, headingRad, radiusM, cargo, ramp, heli);
  return true;
}

void readParkpositions(const pugi::xml_document& document, std::vector<Stand>& stands) {
  const pugi::xml_node parkpositions = document.child(apf::parkpositionsElement);
  if (!parkpositions) return;
  std::unordered_set<std::string> seenIds;
  seenIds.reserve(STAND_IDS_RESERVE);
  for (pugi::xml_node parkpos : parkpositions.children(apf::parkposElement)) {
    std::string id = parkpos.attribute("id").value();
    // The set keeps its own copy, so `id` can still be moved into the stand below. A missing id
    // reads as "", so two elements without one count as a repeat.
    if (!seenIds.insert(id).second) {
      // The repeat is checked before the position, so it throws even if one of the two would have
      // been skipped. Stands appended before the throw remain in `stands`.
      throw gf_userError<REPEATED_STAND>(id);
    }
    // The result is deliberately unused: an element without a position is passed over and reading
    // goes on with the next.
    readParkpos(parkpos, std::move(id), OPTION_SOURCE_BASE, stands);
  }
}

}  // namespace qhv
