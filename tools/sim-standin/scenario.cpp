// Reading the JSON scenario into a WorldConfig.
#include "scenario.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

namespace qhv::simstandin {
namespace {

using Json = nlohmann::json;

void lf_checkKeys(const Json& OBJECT, std::initializer_list<std::string_view> KNOWN, std::string_view WHERE) {
  if (!OBJECT.is_object()) throw std::runtime_error(fmt::format("scenario: {} must be an object", WHERE));
  for (const auto& [key, value] : OBJECT.items()) {
    bool known = false;
    for (const auto name : KNOWN) known = known || key == name;
    if (!known) throw std::runtime_error(fmt::format("scenario: unknown key '{}' in {}", key, WHERE));
  }
}

template <class T>
void lf_take(const Json& OBJECT, const char* KEY, T& TARGET, std::string_view WHERE) {
  const auto it = OBJECT.find(KEY);
  if (it == OBJECT.end()) return;
  try {
    TARGET = it->get<T>();
  } catch (const Json::exception&) {
    throw std::runtime_error(fmt::format("scenario: '{}' in {} has the wrong type", KEY, WHERE));
  }
}

template <class T>
void lf_take(const Json& OBJECT, const char* KEY, std::optional<T>& TARGET, std::string_view WHERE) {
  if (!OBJECT.contains(KEY)) return;
  T value{};
  lf_take(OBJECT, KEY, value, WHERE);
  TARGET = value;
}

SIMCONNECT_SIMOBJECT_TYPE lf_objectType(const std::string& NAME) {
  if (NAME == "aircraft") return SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
  if (NAME == "helicopter") return SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER;
  if (NAME == "boat") return SIMCONNECT_SIMOBJECT_TYPE_BOAT;
  if (NAME == "ground") return SIMCONNECT_SIMOBJECT_TYPE_GROUND;
  throw std::runtime_error(fmt::format("scenario: unknown object type '{}' (aircraft, helicopter, boat, ground)", NAME));
}

void lf_readUser(const Json& U, UserAircraftConfig& USER) {
  constexpr std::string_view WHERE = "user";
  lf_checkKeys(U, {"title", "atc_model", "atc_id", "lat", "lon", "alt_ft", "heading_deg", "pitch_deg", "bank_deg",
                   "on_ground", "ground_speed_kt", "lights", "static_cg_height_ft", "static_pitch_deg"},
               WHERE);
  lf_take(U, "title", USER.title, WHERE);
  lf_take(U, "atc_model", USER.atcModel, WHERE);
  lf_take(U, "atc_id", USER.atcId, WHERE);
  lf_take(U, "lat", USER.latDeg, WHERE);
  lf_take(U, "lon", USER.lonDeg, WHERE);
  lf_take(U, "alt_ft", USER.altFt, WHERE);
  lf_take(U, "heading_deg", USER.headingDeg, WHERE);
  lf_take(U, "pitch_deg", USER.pitchDeg, WHERE);
  lf_take(U, "bank_deg", USER.bankDeg, WHERE);
  lf_take(U, "on_ground", USER.onGround, WHERE);
  lf_take(U, "ground_speed_kt", USER.groundSpeedKt, WHERE);
  lf_take(U, "lights", USER.lights, WHERE);
  lf_take(U, "static_cg_height_ft", USER.staticCgHeightFt, WHERE);
  lf_take(U, "static_pitch_deg", USER.staticPitchDeg, WHERE);
}

BackgroundAircraftConfig lf_readBackground(const Json& B, std::size_t INDEX) {
  const std::string where = fmt::format("background_ai[{}]", INDEX);
  lf_checkKeys(B, {"title", "atc_id", "atc_model", "type", "lat", "lon", "alt_ft", "heading_deg", "speed_kt", "on_ground"},
               where);
  BackgroundAircraftConfig a;
  lf_take(B, "title", a.title, where);
  lf_take(B, "atc_id", a.atcId, where);
  lf_take(B, "atc_model", a.atcModel, where);
  std::string type = "aircraft";
  lf_take(B, "type", type, where);
  a.type = lf_objectType(type);
  if (!B.contains("lat") || !B.contains("lon")) throw std::runtime_error(fmt::format("scenario: {} needs lat and lon", where));
  lf_take(B, "lat", a.latDeg, where);
  lf_take(B, "lon", a.lonDeg, where);
  lf_take(B, "alt_ft", a.altFt, where);
  lf_take(B, "heading_deg", a.headingDeg, where);
  lf_take(B, "speed_kt", a.speedKt, where);
  a.onGround = !a.altFt;
  lf_take(B, "on_ground", a.onGround, where);
  return a;
}

void lf_readFaults(const Json& F, FaultConfig& FAULTS) {
  constexpr std::string_view WHERE = "faults";
  lf_checkKeys(F, {"refuse_titles", "lose_titles", "lose_count", "quit_after_s"}, WHERE);
  lf_take(F, "refuse_titles", FAULTS.refuseTitles, WHERE);
  lf_take(F, "lose_titles", FAULTS.loseTitles, WHERE);
  lf_take(F, "lose_count", FAULTS.loseCount, WHERE);
  lf_take(F, "quit_after_s", FAULTS.quitAfterS, WHERE);
}

}  // namespace

double gf_parseZuluTime(std::string_view TEXT) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  const std::string text(TEXT);
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
      !(static_cast<std::size_t>(used) == text.size() || (static_cast<std::size_t>(used) + 1 == text.size() && text.back() == 'Z')))
    throw std::runtime_error(fmt::format("scenario: zulu time '{}' is not YYYY-MM-DDTHH:MM:SSZ", TEXT));
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
    throw std::runtime_error(fmt::format("scenario: zulu time '{}' is not a valid time", TEXT));
  const auto at = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
  return static_cast<double>(at.time_since_epoch().count());
}

WorldConfig gf_parseScenario(std::string_view JSON_TEXT) {
  Json root;
  try {
    root = Json::parse(JSON_TEXT);
  } catch (const Json::exception& e) {
    throw std::runtime_error(fmt::format("scenario: not valid JSON: {}", e.what()));
  }
  lf_checkKeys(root, {"simulator", "ground_elevation_ft", "zulu", "flight_running", "user", "background_ai", "faults"},
               "the scenario");
  WorldConfig config;
  if (const auto it = root.find("simulator"); it != root.end()) {
    lf_checkKeys(*it, {"name", "version"}, "simulator");
    lf_take(*it, "name", config.simulatorName, "simulator");
    if (const auto v = it->find("version"); v != it->end()) {
      std::vector<DWORD> parts;
      lf_take(*it, "version", parts, "simulator");
      if (parts.size() != 4) throw std::runtime_error("scenario: simulator version must be four numbers");
      config.version = {parts[0], parts[1], parts[2], parts[3]};
    }
  }
  lf_take(root, "ground_elevation_ft", config.groundElevationFt, "the scenario");
  lf_take(root, "flight_running", config.flightRunning, "the scenario");
  if (const auto it = root.find("zulu"); it != root.end()) {
    if (it->is_number())
      config.zuluEpochS = it->get<double>();
    else if (it->is_string())
      config.zuluEpochS = gf_parseZuluTime(it->get<std::string>());
    else
      throw std::runtime_error("scenario: zulu must be a text or Unix seconds");
  }
  if (const auto it = root.find("user"); it != root.end()) lf_readUser(*it, config.user);
  if (const auto it = root.find("background_ai"); it != root.end()) {
    if (!it->is_array()) throw std::runtime_error("scenario: background_ai must be a list");
    std::vector<BackgroundAircraftConfig> background;
    for (std::size_t i = 0; i < it->size(); ++i) background.push_back(lf_readBackground((*it)[i], i));
    config.backgroundAi = std::move(background);
  }
  if (const auto it = root.find("faults"); it != root.end()) lf_readFaults(*it, config.faults);
  return config;
}

WorldConfig gf_readScenario(const std::filesystem::path& PATH) {
  std::ifstream in(PATH, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("scenario: cannot read {}", PATH.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return gf_parseScenario(text.str());
}

}  // namespace qhv::simstandin
