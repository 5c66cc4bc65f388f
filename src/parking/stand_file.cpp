// Writing and reading of airport stand files.
#include "parking/stand_file.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_store.h"
#include "foundation/text_files.h"
#include "foundation/version.h"
#include "foundation/xml_meta.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

constexpr int32_t REPEATED_STAND_CODE = 94;
constexpr std::size_t STAND_IDS_RESERVE = 512;

// One park-airport setting of the learned file: its name in the file, and
// its current value (a boolean as 0 or 1).
struct LearnedSetting {
  const char* name;
  bool isBool;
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

const char* lf_boolText(bool VALUE) { return VALUE ? "true" : "false"; }

bool lf_addAttribute(pugi::xml_node ELEMENT, const char* NAME, const std::string& VALUE) {
  pugi::xml_attribute attribute = ELEMENT.append_attribute(NAME);
  return attribute && attribute.set_value(VALUE.c_str());
}

bool lf_addAttribute(pugi::xml_node ELEMENT, const char* NAME, const char* VALUE) {
  pugi::xml_attribute attribute = ELEMENT.append_attribute(NAME);
  return attribute && attribute.set_value(VALUE);
}

std::string lf_metresText(double RADIUS_NM) { return fmt::format("{:.1f}", RADIUS_NM * M_PER_NM); }

// id, latitude, longitude, heading, radius, cargo or heli, ramp, and manual
// for a stand the user made.
bool lf_writeFullForm(pugi::xml_node PARKPOS, const Stand& STAND) {
  bool ok = lf_addAttribute(PARKPOS, "latitude", fmt::format("{:.6f}", STAND.latitude)) &&
            lf_addAttribute(PARKPOS, "longitude", fmt::format("{:.6f}", STAND.longitude)) &&
            lf_addAttribute(PARKPOS, "heading", fmt::format("{:.1f}", STAND.heading * RAD_TO_DEG)) &&
            lf_addAttribute(PARKPOS, "radius", lf_metresText(STAND.radius));
  if (STAND.heli) {
    ok = ok && lf_addAttribute(PARKPOS, "heli", "true");
  } else {
    ok = ok && lf_addAttribute(PARKPOS, "cargo", lf_boolText(STAND.cargo));
  }
  ok = ok && lf_addAttribute(PARKPOS, "ramp", lf_boolText(STAND.ramp));
  if (STAND.manual) ok = ok && lf_addAttribute(PARKPOS, "manual", "true");
  return ok;
}

// The changes of a learned file: the widened radius and the changed cargo
// flag, each with its marker.
bool lf_writeChangeForm(pugi::xml_node PARKPOS, const Stand& STAND) {
  bool ok = true;
  if (STAND.radiusChanged) {
    ok = lf_addAttribute(PARKPOS, "radius_change", "true") && lf_addAttribute(PARKPOS, "radius", lf_metresText(STAND.radius));
  }
  if (STAND.cargoChanged) {
    ok = ok && lf_addAttribute(PARKPOS, "cargo_change", "true") &&
         lf_addAttribute(PARKPOS, "cargo", lf_boolText(STAND.cargo));
  }
  return ok;
}

// reg; airl and type only for a registration the database does not know;
// soft for a guessed use; day, hh; cs for a use with a callsign.
bool lf_writeOption(pugi::xml_node PARKPOS, const StandOption& OPTION) {
  pugi::xml_node opt = PARKPOS.append_child(apf::optElement);
  if (!opt) return false;
  bool ok = lf_addAttribute(opt, "reg", OPTION.registration);
  if (gf_findDbaseRecord(OPTION.registration) == nullptr) {
    ok = ok && lf_addAttribute(opt, "airl", OPTION.airline) && lf_addAttribute(opt, "type", OPTION.type);
  }
  if (OPTION.real == 0) ok = ok && lf_addAttribute(opt, "soft", "true");
  ok = ok && lf_addAttribute(opt, "day", std::to_string(OPTION.weekday)) &&
       lf_addAttribute(opt, "hh", gf_bitset2hours(OPTION.slots));
  if (!OPTION.callsign.empty()) {
    const std::string cs =
        OPTION.coupledCallsign.empty() ? OPTION.callsign : OPTION.callsign + ":" + OPTION.coupledCallsign;
    ok = ok && lf_addAttribute(opt, "cs", cs);
  }
  return ok;
}

bool lf_writeParkpos(pugi::xml_node PARKPOSITIONS, const Stand& STAND, ApfWriteMode MODE) {
  pugi::xml_node parkpos = PARKPOSITIONS.append_child(apf::parkposElement);
  if (!parkpos || !lf_addAttribute(parkpos, "id", STAND.name)) return false;
  if (MODE == ApfWriteMode::generated) return lf_writeFullForm(parkpos, STAND);

  bool ok = true;
  if (handmadeAirport || STAND.manual) {
    ok = lf_writeFullForm(parkpos, STAND);
  } else if (STAND.radiusChanged || STAND.cargoChanged) {
    ok = lf_writeChangeForm(parkpos, STAND);
  }
  for (const StandOption& option : STAND.options) {
    if (option.number != 0) ok = ok && lf_writeOption(parkpos, option);
  }
  return ok;
}

// Saves DOCUMENT beside TARGET first and then moves it over TARGET, so that
// a save that fails leaves no file and the previous file whole.
bool lf_saveReplacing(pugi::xml_document& DOCUMENT, const std::filesystem::path& TARGET) {
  std::filesystem::path temporary = TARGET;
  temporary += ".tmp";
  std::error_code error;
  if (!gf_saveXml(DOCUMENT, temporary)) {
    if (std::filesystem::is_regular_file(temporary, error)) std::filesystem::remove(temporary, error);
    gf_logWarning(fmt::format("{}: could not save {}", "gf_writeApf", TARGET.string()));
    return false;
  }
  std::filesystem::rename(temporary, TARGET, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    gf_logWarning(fmt::format("{}: could not save {}", "gf_writeApf", TARGET.string()));
    return false;
  }
  return true;
}

// The first top-level parameter named NAME.
pugi::xml_node lf_findParameter(const pugi::xml_document& DOCUMENT, std::string_view NAME) {
  for (pugi::xml_node parameters : DOCUMENT.children(apf::parametersElement)) {
    for (pugi::xml_node parameter : parameters.children(apf::parameterElement)) {
      if (NAME == parameter.attribute("name").value()) return parameter;
    }
  }
  return {};
}

// A number attribute; 0 when it is absent or not a finite number.
double lf_finiteAttribute(pugi::xml_node ELEMENT, const char* NAME) {
  const double value = ELEMENT.attribute(NAME).as_double(0.0);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

bool gf_writeApfParameters(pugi::xml_document& DOCUMENT, const AirportFile& FILE, ApfWriteMode MODE) {
  pugi::xml_node parameters = DOCUMENT.append_child(apf::parametersElement);
  if (!parameters) return false;
  // A generated file is a base file of the scanner, never handmade.
  const bool handmade = MODE == ApfWriteMode::learned && handmadeAirport;
  bool ok = gf_appendParameter(parameters, apf::airportName, FILE.name) &&
            gf_appendParameter(parameters, apf::publisher, FILE.publisher);
  if (handmade) ok = ok && gf_appendBoolParameter(parameters, apf::handmade, true);
  if (handmade || MODE == ApfWriteMode::generated) ok = ok && gf_appendIntParameter(parameters, apf::altitude, FILE.altitude);
  if (MODE == ApfWriteMode::generated) {
    ok = ok && gf_appendIntParameter(parameters, apf::numParkpos, static_cast<int32_t>(FILE.stands.size()));
  }
  if (handmade) {
    ok = ok && gf_appendIntParameter(parameters, apf::qfReal, FILE.qfReal) &&
         gf_appendIntParameter(parameters, apf::qfSoft, FILE.qfSoft);
  }
  if (FILE.publisher == apf::unknownPublisher) ok = ok && gf_appendParameter(parameters, apf::bglPath, FILE.bglPath);
  if (MODE == ApfWriteMode::generated) return ok;

  for (const LearnedSetting& setting : learnedSettings) {
    const int32_t value = setting.value();
    ok = ok && (setting.isBool ? gf_appendBoolParameter(parameters, setting.name, value != 0)
                               : gf_appendIntParameter(parameters, setting.name, value));
  }
  return ok;
}

bool AirportFile::gf_writeApf(const std::filesystem::path& TARGET, ApfWriteMode MODE) const {
  pugi::xml_document document;
  if (!gf_writeMeta(document) || !gf_writeApfParameters(document, *this, MODE)) return false;
  pugi::xml_node parkpositions = document.append_child(apf::parkpositionsElement);
  if (!parkpositions) return false;
  for (const Stand& stand : stands) {
    if (!lf_writeParkpos(parkpositions, stand, MODE)) return false;
  }
  return lf_saveReplacing(document, TARGET);
}

std::optional<bool> readBoolParameter(const pugi::xml_document& DOCUMENT, std::string_view NAME) {
  const pugi::xml_node parameter = lf_findParameter(DOCUMENT, NAME);
  if (!parameter) return std::nullopt;
  return parameter.attribute("value").as_bool(false);
}

std::optional<int32_t> readIntParameter(const pugi::xml_document& DOCUMENT, std::string_view NAME) {
  const pugi::xml_node parameter = lf_findParameter(DOCUMENT, NAME);
  if (!parameter) return std::nullopt;
  return static_cast<int32_t>(parameter.attribute("value").as_int(0));
}

std::optional<std::string> readStringParameter(const pugi::xml_document& DOCUMENT, std::string_view NAME) {
  const pugi::xml_node parameter = lf_findParameter(DOCUMENT, NAME);
  if (!parameter) return std::nullopt;
  return std::string(parameter.attribute("value").value());
}

OptStrings readOptAttributes(pugi::xml_node OPT) {
  OptStrings strings;
  const std::string_view cs = OPT.attribute("cs").value();
  const std::size_t colon = cs.find(':');
  if (colon == std::string_view::npos) {
    strings.callsign = cs;
  } else {
    strings.callsign = cs.substr(0, colon);
    strings.coupledCallsign = cs.substr(colon + 1);
  }
  const std::string_view registration = OPT.attribute("reg").value();
  const DbaseRecord* record = registration.empty() ? nullptr : gf_findDbaseRecord(registration);
  if (record != nullptr) {
    strings.type = record->type;
    strings.airline = record->opr.empty() ? record->airl : record->opr;
  } else {
    strings.airline = OPT.attribute("airl").value();
    strings.type = OPT.attribute("type").value();
  }
  return strings;
}

StandOption readStandOption(pugi::xml_node OPT, int32_t NUMBER, int32_t SOURCE) {
  OptStrings strings = readOptAttributes(OPT);
  StandOption option;
  option.airline = std::move(strings.airline);
  option.type = std::move(strings.type);
  option.registration = OPT.attribute("reg").value();
  option.callsign = std::move(strings.callsign);
  option.coupledCallsign = std::move(strings.coupledCallsign);
  option.slots = gf_hours2bitset(OPT.attribute("hh").value());
  option.number = NUMBER;
  option.weekday = OPT.attribute("day").as_int(0);
  option.source = SOURCE;
  option.real = OPT.attribute("soft").as_bool(false) ? 0 : 1;
  return option;
}

bool readParkpos(pugi::xml_node PARKPOS, std::string ID, int32_t SOURCE, std::vector<Stand>& STANDS) {
  const double latitude = lf_finiteAttribute(PARKPOS, "latitude");
  const double longitude = lf_finiteAttribute(PARKPOS, "longitude");
  if (latitude == 0.0 && longitude == 0.0) return false;
  const double radiusM = lf_finiteAttribute(PARKPOS, "radius");

  std::vector<StandOption> options;
  int32_t number = 0;
  for (pugi::xml_node opt : PARKPOS.children(apf::optElement)) {
    options.push_back(readStandOption(opt, ++number, SOURCE));
  }

  const bool heli = PARKPOS.attribute("heli").as_bool(false);
  const bool ramp = PARKPOS.attribute("ramp").as_bool(false);
  const bool cargo = PARKPOS.attribute("cargo").as_bool(false);
  const double headingRad = lf_finiteAttribute(PARKPOS, "heading") * DEG_TO_RAD;
  STANDS.emplace_back(std::move(ID), std::move(options), latitude, longitude, headingRad, radiusM, cargo, ramp, heli);
  return true;
}

void readParkpositions(const pugi::xml_document& DOCUMENT, std::vector<Stand>& STANDS) {
  const pugi::xml_node parkpositions = DOCUMENT.child(apf::parkpositionsElement);
  if (!parkpositions) return;
  std::unordered_set<std::string> seenIds;
  seenIds.reserve(STAND_IDS_RESERVE);
  for (pugi::xml_node parkpos : parkpositions.children(apf::parkposElement)) {
    std::string id = parkpos.attribute("id").value();
    if (!seenIds.insert(id).second) {
      throw UserErrorException(REPEATED_STAND_CODE, fmt::format("Parking position {} appears more than once?", id));
    }
    readParkpos(parkpos, std::move(id), OPTION_SOURCE_BASE, STANDS);
  }
}

}  // namespace qhv
