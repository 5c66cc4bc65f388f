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

// Turns scenario text into a WorldConfig, section by section. gf_readScenario loads the file and
// passes its text to gf_parseScenario, which starts from a default config and overwrites only what
// the text gives. Each object goes through lf_checkKeys before its values are taken, so a new key
// must be added both to that list and to the reading code. The first error throws, so no half-read
// config is returned.
void lf_checkKeys(const Json& object, std::initializer_list<std::string_view> knownIn, std::string_view where) {
  if (!object.is_object()) throw std::runtime_error(fmt::format("scenario: {} must be an object", where));
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const auto name : knownIn) known = known || key == name;
    if (!known) throw std::runtime_error(fmt::format("scenario: unknown key '{}' in {}", key, where));
  }
}

// An absent key leaves target alone, which is how the defaults of the config structs stay in
// force. The library's own type error is replaced by one that names the key and its section.
template <class T>
void lf_take(const Json& object, const char* key, T& target, std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  try {
    target = it->get<T>();
  } catch (const Json::exception&) {
    throw std::runtime_error(fmt::format("scenario: '{}' in {} has the wrong type", key, where));
  }
}

// Chosen for optional targets as the more specialised overload. The value is read into a plain T
// by the overload above and assigned only on success; an absent key leaves the optional as it was.
template <class T>
void lf_take(const Json& object, const char* key, std::optional<T>& target, std::string_view where) {
  if (!object.contains(key)) return;
  T value{};
  lf_take(object, key, value, where);
  target = value;
}

// Names must match exactly, lower case included: "Boat" is refused.
SIMCONNECT_SIMOBJECT_TYPE lf_objectType(const std::string& name) {
  if (name == "aircraft") return SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
  if (name == "helicopter") return SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER;
  if (name == "boat") return SIMCONNECT_SIMOBJECT_TYPE_BOAT;
  if (name == "ground") return SIMCONNECT_SIMOBJECT_TYPE_GROUND;
  throw std::runtime_error(fmt::format("scenario: unknown object type '{}' (aircraft, helicopter, boat, ground)", name));
}

void lf_readUser(const Json& u, UserAircraftConfig& user) {
  constexpr std::string_view WHERE = "user";
  lf_checkKeys(u, {"title", "atc_model", "atc_id", "lat", "lon", "alt_ft", "heading_deg", "pitch_deg", "bank_deg",
                   "on_ground", "ground_speed_kt", "lights", "static_cg_height_ft", "static_pitch_deg"},
               WHERE);
  lf_take(u, "title", user.title, WHERE);
  lf_take(u, "atc_model", user.atcModel, WHERE);
  lf_take(u, "atc_id", user.atcId, WHERE);
  lf_take(u, "lat", user.latDeg, WHERE);
  lf_take(u, "lon", user.lonDeg, WHERE);
  lf_take(u, "alt_ft", user.altFt, WHERE);
  lf_take(u, "heading_deg", user.headingDeg, WHERE);
  lf_take(u, "pitch_deg", user.pitchDeg, WHERE);
  lf_take(u, "bank_deg", user.bankDeg, WHERE);
  lf_take(u, "on_ground", user.onGround, WHERE);
  lf_take(u, "ground_speed_kt", user.groundSpeedKt, WHERE);
  lf_take(u, "lights", user.lights, WHERE);
  lf_take(u, "static_cg_height_ft", user.staticCgHeightFt, WHERE);
  lf_take(u, "static_pitch_deg", user.staticPitchDeg, WHERE);
}

BackgroundAircraftConfig lf_readBackground(const Json& b, std::size_t index) {
  // The index counts from 0, so the third entry is reported as background_ai[2].
  const std::string where = fmt::format("background_ai[{}]", index);
  lf_checkKeys(b, {"title", "atc_id", "atc_model", "type", "lat", "lon", "alt_ft", "heading_deg", "speed_kt", "on_ground"},
               where);
  BackgroundAircraftConfig a;
  lf_take(b, "title", a.title, where);
  lf_take(b, "atc_id", a.atcId, where);
  lf_take(b, "atc_model", a.atcModel, where);
  // Starting from "aircraft" sends an entry without a type through the same conversion as one that
  // names it.
  std::string type = "aircraft";
  lf_take(b, "type", type, where);
  a.type = lf_objectType(type);
  // Tested apart because lf_take passes over absent keys silently, and these two have no default
  // to fall back on here.
  if (!b.contains("lat") || !b.contains("lon")) throw std::runtime_error(fmt::format("scenario: {} needs lat and lon", where));
  lf_take(b, "lat", a.latDeg, where);
  lf_take(b, "lon", a.lonDeg, where);
  lf_take(b, "alt_ft", a.altFt, where);
  lf_take(b, "heading_deg", a.headingDeg, where);
  lf_take(b, "speed_kt", a.speedKt, where);
  // The flag is derived from the altitude first and then overwritten if on_ground is given. An
  // entry with alt_ft 5000 alone is airborne; swapping the two lines would discard the explicit
  // value.
  a.onGround = !a.altFt;
  lf_take(b, "on_ground", a.onGround, where);
  return a;
}

void lf_readFaults(const Json& f, FaultConfig& faults) {
  constexpr std::string_view WHERE = "faults";
  lf_checkKeys(f, {"refuse_titles", "lose_titles", "lose_count", "creation_delay_frames", "quit_after_s"}, WHERE);
  lf_take(f, "refuse_titles", faults.refuseTitles, WHERE);
  lf_take(f, "lose_titles", faults.loseTitles, WHERE);
  lf_take(f, "lose_count", faults.loseCount, WHERE);
  lf_take(f, "creation_delay_frames", faults.creationDelayFrames, WHERE);
  lf_take(f, "quit_after_s", faults.quitAfterS, WHERE);
}

}  // namespace

// The result counts seconds from 1970-01-01 UTC. The date and time must fill the whole text, apart
// from one final 'Z'.
double gf_parseZuluTime(std::string_view textIn) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  const std::string text(textIn);
  // %n stores how many characters were consumed and does not add to the count of 6. For
  // "2024-03-01T12:00:00Z" used is 19 of 20, so the one character left must be 'Z'; any other rest
  // is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
      !(static_cast<std::size_t>(used) == text.size() || (static_cast<std::size_t>(used) + 1 == text.size() && text.back() == 'Z')))
    throw std::runtime_error(fmt::format("scenario: zulu time '{}' is not YYYY-MM-DDTHH:MM:SSZ", textIn));
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // sscanf limits the width of a field, not its value, and accepts a minus sign, hence the range
  // tests. ok() refuses days such as 30 February. Second 60 is let through for leap seconds and
  // counts as the next minute: 23:59:60 equals 00:00:00 of the following day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
    throw std::runtime_error(fmt::format("scenario: zulu time '{}' is not a valid time", textIn));
  // sys_days counts days since 1970 without regard to the machine's time zone. 1970-01-02T00:00:10
  // gives 86400 + 10 = 86410.
  const auto at = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
  return static_cast<double>(at.time_since_epoch().count());
}

WorldConfig gf_parseScenario(std::string_view jsonText) {
  Json root;
  try {
    root = Json::parse(jsonText);
  } catch (const Json::exception& e) {
    throw std::runtime_error(fmt::format("scenario: not valid JSON: {}", e.what()));
  }
  // Also refuses a root that is not an object, such as a list, before the lookups below rely on
  // it.
  lf_checkKeys(root, {"simulator", "ground_elevation_ft", "zulu", "flight_running", "user", "background_ai", "faults"},
               "the scenario");
  WorldConfig config;
  if (const auto it = root.find("simulator"); it != root.end()) {
    lf_checkKeys(*it, {"name", "version"}, "simulator");
    lf_take(*it, "name", config.simulatorName, "simulator");
    if (const auto v = it->find("version"); v != it->end()) {
      // Read as a list first so that its length can be checked before the parts are indexed; [5,
      // 4] is refused rather than padded.
      std::vector<DWORD> parts;
      lf_take(*it, "version", parts, "simulator");
      if (parts.size() != 4) throw std::runtime_error("scenario: simulator version must be four numbers");
      config.version = {parts[0], parts[1], parts[2], parts[3]};
    }
  }
  lf_take(root, "ground_elevation_ft", config.groundElevationFt, "the scenario");
  lf_take(root, "flight_running", config.flightRunning, "the scenario");
  // A number is taken as Unix seconds directly; a text is converted to the same unit.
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
    // Built apart and then moved in, so a given list replaces the config's list as a whole, even
    // when it is empty.
    std::vector<BackgroundAircraftConfig> background;
    for (std::size_t i = 0; i < it->size(); ++i) background.push_back(lf_readBackground((*it)[i], i));
    config.backgroundAi = std::move(background);
  }
  if (const auto it = root.find("faults"); it != root.end()) lf_readFaults(*it, config.faults);
  return config;
}

// An empty file can be opened but gives an empty text, which the parser then refuses as not valid
// JSON.
WorldConfig gf_readScenario(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("scenario: cannot read {}", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return gf_parseScenario(text.str());
}

}  // namespace qhv::simstandin
