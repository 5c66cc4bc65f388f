// The tables of simulation variables, units and simulator events the
// stand-in models, and the byte packing of data definitions.
#include "sim_variables.h"

#include "sim_geo.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qhv::simstandin {
namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

struct UnitInfo {
  Quantity quantity;
  std::string_view name;
  double factor;
};

constexpr UnitInfo UNITS[] = {
    {Quantity::angle, "radians", 1.0},
    {Quantity::angle, "radian", 1.0},
    {Quantity::angle, "degrees", 180.0 / std::numbers::pi},
    {Quantity::angle, "degree", 180.0 / std::numbers::pi},
    {Quantity::length, "feet", 1.0},
    {Quantity::length, "foot", 1.0},
    {Quantity::length, "meters", 0.3048},
    {Quantity::length, "meter", 0.3048},
    {Quantity::speed, "knots", 1.0},
    {Quantity::speed, "knot", 1.0},
    {Quantity::speed, "meters per second", 1852.0 / 3600.0},
    {Quantity::speed, "feet per second", 1852.0 / 3600.0 / 0.3048},
    {Quantity::verticalSpeed, "feet per second", 1.0},
    {Quantity::verticalSpeed, "feet per minute", 60.0},
    {Quantity::verticalSpeed, "meters per second", 0.3048},
    {Quantity::flag, "bool", 1.0},
    {Quantity::seconds, "seconds", 1.0},
    {Quantity::seconds, "second", 1.0},
    {Quantity::number, "number", 1.0},
    {Quantity::mask, "mask", 1.0},
    {Quantity::percent, "percent", 1.0},
    {Quantity::percent, "percent over 100", 0.01},
};

std::chrono::sys_seconds lf_zuluSeconds(const WorldView& WORLD) {
  return std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(WORLD.zuluEpochS))));
}

double lf_zuluTimeOfDay(const WorldView& WORLD) {
  const double day = std::floor(WORLD.zuluEpochS / SECONDS_PER_DAY);
  return WORLD.zuluEpochS - day * SECONDS_PER_DAY;
}

double lf_zuluDayOfYear(const WorldView& WORLD) {
  using namespace std::chrono;
  const sys_days today = floor<days>(lf_zuluSeconds(WORLD));
  const year_month_day date(today);
  return static_cast<double>((today - sys_days(date.year() / January / 1)).count() + 1);
}

double lf_zuluYear(const WorldView& WORLD) {
  using namespace std::chrono;
  return static_cast<double>(static_cast<int>(year_month_day(floor<days>(lf_zuluSeconds(WORLD))).year()));
}

using O = SimObject;
using W = WorldView;

constexpr VariableInfo VARIABLES[] = {
    {"TITLE", Quantity::text, 0, nullptr, nullptr, [](const O& o) -> std::string_view { return o.title; }},
    {"ATC MODEL", Quantity::text, 0, nullptr, nullptr, [](const O& o) -> std::string_view { return o.atcModel; }},
    {"ATC ID", Quantity::text, 0, nullptr, nullptr, [](const O& o) -> std::string_view { return o.atcId; }},
    {"SIM ON GROUND", Quantity::flag, 0, [](const O& o, const W&, int) { return o.onGround ? 1.0 : 0.0; }, nullptr,
     nullptr},
    {"PLANE LATITUDE", Quantity::angle, 0, [](const O& o, const W&, int) { return o.latDeg * RAD_PER_DEG; },
     [](O& o, double v, int) { o.latDeg = v / RAD_PER_DEG; }, nullptr},
    {"PLANE LONGITUDE", Quantity::angle, 0, [](const O& o, const W&, int) { return o.lonDeg * RAD_PER_DEG; },
     [](O& o, double v, int) { o.lonDeg = v / RAD_PER_DEG; }, nullptr},
    {"PLANE PITCH DEGREES", Quantity::angle, 0, [](const O& o, const W&, int) { return o.pitchRad; },
     [](O& o, double v, int) { o.pitchRad = v; }, nullptr},
    {"PLANE BANK DEGREES", Quantity::angle, 0, [](const O& o, const W&, int) { return o.bankRad; },
     [](O& o, double v, int) { o.bankRad = v; }, nullptr},
    {"PLANE HEADING DEGREES TRUE", Quantity::angle, 0, [](const O& o, const W&, int) { return o.headingRad; },
     [](O& o, double v, int) { o.headingRad = v; }, nullptr},
    {"PLANE ALTITUDE", Quantity::length, 0, [](const O& o, const W&, int) { return o.altFt; },
     [](O& o, double v, int) { o.altFt = v; }, nullptr},
    {"VERTICAL SPEED", Quantity::verticalSpeed, 0, [](const O& o, const W&, int) { return o.verticalSpeedFps; },
     [](O& o, double v, int) { o.verticalSpeedFps = v; }, nullptr},
    {"AIRSPEED TRUE", Quantity::speed, 0, [](const O& o, const W&, int) { return o.airspeedKt; },
     [](O& o, double v, int) { o.airspeedKt = v; }, nullptr},
    {"GROUND VELOCITY", Quantity::speed, 0, [](const O& o, const W&, int) { return o.groundSpeedKt; }, nullptr,
     nullptr},
    {"PLANE ALT ABOVE GROUND", Quantity::length, 0,
     [](const O& o, const W& w, int) { return o.altFt - w.groundElevationFt; }, nullptr, nullptr},
    {"GROUND ALTITUDE", Quantity::length, 0, [](const O&, const W& w, int) { return w.groundElevationFt; }, nullptr,
     nullptr},
    {"ZULU TIME", Quantity::seconds, 0, [](const O&, const W& w, int) { return lf_zuluTimeOfDay(w); }, nullptr,
     nullptr},
    {"ZULU DAY OF YEAR", Quantity::number, 0, [](const O&, const W& w, int) { return lf_zuluDayOfYear(w); }, nullptr,
     nullptr},
    {"ZULU YEAR", Quantity::number, 0, [](const O&, const W& w, int) { return lf_zuluYear(w); }, nullptr, nullptr},
    {"LIGHT STATES", Quantity::mask, 0, [](const O& o, const W&, int) { return static_cast<double>(o.lights); },
     nullptr, nullptr},
    {"LIGHT ON STATES", Quantity::mask, 0, [](const O& o, const W&, int) { return static_cast<double>(o.lights); },
     nullptr, nullptr},
    {"STATIC CG TO GROUND", Quantity::length, 0, [](const O& o, const W&, int) { return o.staticCgHeightFt; },
     nullptr, nullptr},
    {"STATIC PITCH", Quantity::angle, 0, [](const O& o, const W&, int) { return o.staticPitchRad; }, nullptr,
     nullptr},
    {"SPOILERS HANDLE POSITION", Quantity::percent, 0, [](const O& o, const W&, int) { return o.spoilersPercent; },
     [](O& o, double v, int) { o.spoilersPercent = v; }, nullptr},
    {"GENERAL ENG THROTTLE LEVER POSITION", Quantity::percent, ENGINE_COUNT,
     [](const O& o, const W&, int i) { return o.throttlePercent[static_cast<std::size_t>(i - 1)]; },
     [](O& o, double v, int i) { o.throttlePercent[static_cast<std::size_t>(i - 1)] = v; }, nullptr},
};

void lf_setLight(O& OBJECT, DWORD BIT, DWORD DATA) {
  if (DATA != 0)
    OBJECT.lights |= BIT;
  else
    OBJECT.lights &= ~BIT;
}

constexpr SimEventAction SIM_EVENTS[] = {
    {"GEAR_SET", [](O& o, DWORD d) { o.gearDown = d != 0; }},
    {"ENGINE_AUTO_START", [](O& o, DWORD) { o.enginesRunning = true; }},
    {"ENGINE_AUTO_SHUTDOWN", [](O& o, DWORD) { o.enginesRunning = false; }},
    {"THROTTLE_SET", [](O& o, DWORD d) { o.throttlePercent.fill(gf_leverPercent(d)); }},
    {"FLAPS_SET", [](O& o, DWORD d) { o.flapsPercent = gf_leverPercent(d); }},
    {"SPOILERS_SET", [](O& o, DWORD d) { o.spoilersPercent = gf_leverPercent(d); }},
    {"NAV_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_NAV, d); }},
    {"BEACON_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_BEACON, d); }},
    {"LANDING_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_LANDING, d); }},
    {"TAXI_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_TAXI, d); }},
    {"STROBES_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_STROBE, d); }},
    {"LOGO_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_LOGO, d); }},
    {"CABIN_LIGHTS_SET", [](O& o, DWORD d) { lf_setLight(o, LIGHT_CABIN, d); }},
    {"ALL_LIGHTS_TOGGLE", [](O& o, DWORD) { o.lights ^= LIGHT_ALL; }},
    {"FREEZE_LATITUDE_LONGITUDE_SET", [](O& o, DWORD d) { o.freezeLatLon = d != 0; }},
    {"FREEZE_ALTITUDE_SET", [](O& o, DWORD d) { o.freezeAltitude = d != 0; }},
    {"FREEZE_ATTITUDE_SET", [](O& o, DWORD d) { o.freezeAttitude = d != 0; }},
};

DWORD lf_typeSize(DWORD TYPE) {
  switch (TYPE) {
    case SIMCONNECT_DATATYPE_INT32:
    case SIMCONNECT_DATATYPE_FLOAT32: return 4;
    case SIMCONNECT_DATATYPE_INT64:
    case SIMCONNECT_DATATYPE_FLOAT64:
    case SIMCONNECT_DATATYPE_STRING8: return 8;
    case SIMCONNECT_DATATYPE_STRING32: return 32;
    case SIMCONNECT_DATATYPE_STRING64: return 64;
    case SIMCONNECT_DATATYPE_STRING128: return 128;
    case SIMCONNECT_DATATYPE_STRING256: return 256;
    case SIMCONNECT_DATATYPE_STRING260: return 260;
    case SIMCONNECT_DATATYPE_STRINGV: return 0;
    default: throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE, 4, fmt::format("data type {} is not supported", TYPE));
  }
}

bool lf_isTextType(DWORD TYPE) { return TYPE >= SIMCONNECT_DATATYPE_STRING8 && TYPE <= SIMCONNECT_DATATYPE_STRINGV; }

template <class T>
void lf_put(std::vector<std::byte>& OUT, T VALUE) {
  const auto* bytes = reinterpret_cast<const std::byte*>(&VALUE);
  OUT.insert(OUT.end(), bytes, bytes + sizeof VALUE);
}

template <class T>
T lf_get(std::span<const std::byte> IN) {
  T value{};
  std::memcpy(&value, IN.data(), sizeof value);
  return value;
}

}  // namespace

bool gf_equalNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) == std::toupper(static_cast<unsigned char>(Y));
         });
}

double gf_leverPercent(DWORD DATA) { return std::min<double>(DATA, 16383.0) / 16383.0 * 100.0; }

const SimEventAction* gf_findSimEvent(std::string_view NAME) {
  for (const auto& event : SIM_EVENTS)
    if (gf_equalNoCase(event.name, NAME)) return &event;
  return nullptr;
}

Datum gf_resolveDatum(std::string_view NAME, std::string_view UNIT, DWORD TYPE, float EPSILON, DWORD DATUM_ID) {
  Datum datum;
  datum.name = std::string(NAME);
  datum.unit = std::string(UNIT);
  datum.type = static_cast<SIMCONNECT_DATATYPE>(TYPE);
  datum.epsilon = EPSILON;
  datum.datumId = DATUM_ID;

  std::string_view base = NAME;
  const auto colon = NAME.rfind(':');
  if (colon != std::string_view::npos) {
    base = NAME.substr(0, colon);
    const std::string_view digits = NAME.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), datum.index);
    if (error != std::errc{} || end != digits.data() + digits.size())
      throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("variable '{}' has a bad index", NAME));
  }
  for (const auto& variable : VARIABLES)
    if (gf_equalNoCase(variable.name, base)) datum.variable = &variable;
  if (!datum.variable) throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown variable '{}'", NAME));
  const VariableInfo& variable = *datum.variable;
  if (variable.maxIndex == 0 ? colon != std::string_view::npos : (datum.index < 1 || datum.index > variable.maxIndex))
    throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("variable '{}' has a bad index", NAME));

  datum.size = lf_typeSize(TYPE);
  if ((variable.quantity == Quantity::text) != lf_isTextType(TYPE))
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE, 4, fmt::format("type {} does not fit variable '{}'", TYPE, NAME));

  if (variable.quantity == Quantity::text) return datum;
  const bool unitless = variable.quantity == Quantity::flag || variable.quantity == Quantity::number ||
                        variable.quantity == Quantity::mask;
  if (UNIT.empty() && unitless) return datum;
  for (const auto& unit : UNITS) {
    if (unit.quantity == variable.quantity && gf_equalNoCase(unit.name, UNIT)) {
      datum.unitFactor = unit.factor;
      return datum;
    }
  }
  throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 3, fmt::format("unit '{}' does not fit variable '{}'", UNIT, NAME));
}

void gf_appendDatum(std::vector<std::byte>& OUT, const Datum& DATUM, const SimObject& OBJECT, const WorldView& WORLD) {
  const VariableInfo& variable = *DATUM.variable;
  if (variable.quantity == Quantity::text) {
    const std::string_view text = variable.getText(OBJECT);
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    if (DATUM.type == SIMCONNECT_DATATYPE_STRINGV) {
      OUT.insert(OUT.end(), bytes, bytes + text.size());
      OUT.push_back(std::byte{0});
      return;
    }
    const std::size_t kept = std::min<std::size_t>(text.size(), DATUM.size - 1);
    OUT.insert(OUT.end(), bytes, bytes + kept);
    OUT.insert(OUT.end(), DATUM.size - kept, std::byte{0});
    return;
  }
  const double value = variable.get(OBJECT, WORLD, DATUM.index) * DATUM.unitFactor;
  switch (DATUM.type) {
    case SIMCONNECT_DATATYPE_INT32: lf_put(OUT, static_cast<std::int32_t>(std::trunc(value))); break;
    case SIMCONNECT_DATATYPE_INT64: lf_put(OUT, static_cast<std::int64_t>(std::trunc(value))); break;
    case SIMCONNECT_DATATYPE_FLOAT32: lf_put(OUT, static_cast<float>(value)); break;
    default: lf_put(OUT, value); break;
  }
}

std::size_t gf_applyDatum(const Datum& DATUM, SimObject& OBJECT, std::span<const std::byte> IN) {
  const VariableInfo& variable = *DATUM.variable;
  if (!variable.set) return DATUM.size;
  double value = 0;
  switch (DATUM.type) {
    case SIMCONNECT_DATATYPE_INT32: value = lf_get<std::int32_t>(IN); break;
    case SIMCONNECT_DATATYPE_INT64: value = static_cast<double>(lf_get<std::int64_t>(IN)); break;
    case SIMCONNECT_DATATYPE_FLOAT32: value = lf_get<float>(IN); break;
    default: value = lf_get<double>(IN); break;
  }
  variable.set(OBJECT, value / DATUM.unitFactor, DATUM.index);
  return DATUM.size;
}

}  // namespace qhv::simstandin
