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

// Turns the text of a data definition into Datum entries and moves their values between a
// SimObject and packed bytes. gf_resolveDatum finds the row in VARIABLES, the index, the type's
// size and the unit's factor, or throws SimRefusal. gf_appendDatum and gf_applyDatum rely on that
// result and do not check name, unit or index again. Numbers have a base unit for each quantity;
// they are multiplied by the factor on the way out and divided by it on the way in. Client events
// take a separate path: gf_findSimEvent looks a name up in SIM_EVENTS, whose functions change the
// object directly.
constexpr double SECONDS_PER_DAY = 86400.0;

struct UnitInfo {
  Quantity quantity;
  std::string_view name;
  double factor;
};

// A name may occur under two quantities with different factors, as the base units differ: for
// speed (knots) "feet per second" is 1852 / 3600 / 0.3048, about 1.688, so 100 knots give 168.8;
// for verticalSpeed it is the base unit itself. A lookup must therefore compare the quantity too.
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

std::chrono::sys_seconds lf_zuluSeconds(const WorldView& world) {
  // floor, not a plain cast, so that times before the epoch round down too: -0.5 gives -1, which
  // still falls on the day before.
  return std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(world.zuluEpochS))));
}

double lf_zuluTimeOfDay(const WorldView& world) {
  // 90000.5 s is day 1 and leaves 3600.5; -1 is day -1 and leaves 86399, so the result does not go
  // negative before the epoch.
  const double day = std::floor(world.zuluEpochS / SECONDS_PER_DAY);
  return world.zuluEpochS - day * SECONDS_PER_DAY;
}

double lf_zuluDayOfYear(const WorldView& world) {
  using namespace std::chrono;
  const sys_days today = floor<days>(lf_zuluSeconds(world));
  const year_month_day date(today);
  // The difference to 1 January counts from 0, hence the 1: 1 February is 31 days on and gives 32.
  return static_cast<double>((today - sys_days(date.year() / January / 1)).count() + 1);
}

double lf_zuluYear(const WorldView& world) {
  using namespace std::chrono;
  return static_cast<double>(static_cast<int>(year_month_day(floor<days>(lf_zuluSeconds(world))).year()));
}

using O = SimObject;
using W = WorldView;

// A row has get or, for text, getText. A null set makes the variable read-only. Getters and
// setters work in the base unit whatever the name says: PLANE PITCH DEGREES passes radians, while
// latitude and longitude are stored in degrees and converted here. A maxIndex of 0 means no index
// is accepted; the throttle row subtracts 1 from an index that gf_resolveDatum has held to 1..4,
// so :1 is element 0.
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

// Any non-zero data switches the light on, and other bits are kept: lights 0x0003 with
// LIGHT_BEACON and data 0 becomes 0x0001.
void lf_setLight(O& object, DWORD bit, DWORD data) {
  if (data != 0)
    object.lights |= bit;
  else
    object.lights &= ~bit;
}

// ENGINE_AUTO_START, ENGINE_AUTO_SHUTDOWN and ALL_LIGHTS_TOGGLE ignore the data. The toggle flips
// each light by itself rather than switching them together: 0x0001 becomes 0x03FE. THROTTLE_SET
// writes one value to all engines.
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

// The 0 for STRINGV stands for a length known only once the text is there. The 4 in the refusal is
// the type's position among the call's parameters, as 2 is the name's and 3 the unit's in
// gf_resolveDatum.
DWORD lf_typeSize(DWORD type) {
  switch (type) {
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
    default: throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE, 4, fmt::format("data type {} is not supported", type));
  }
}

// Relies on the string types having consecutive values from STRING8 to STRINGV.
bool lf_isTextType(DWORD type) { return type >= SIMCONNECT_DATATYPE_STRING8 && type <= SIMCONNECT_DATATYPE_STRINGV; }

// Copies the value's own bytes in the machine's byte order, with no alignment gap before it.
template <class T>
void lf_put(std::vector<std::byte>& out, T value) {
  const auto* bytes = reinterpret_cast<const std::byte*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// memcpy, because packed values can start at an address that is not aligned for T. in must hold at
// least sizeof(T) bytes.
template <class T>
T lf_get(std::span<const std::byte> in) {
  T value{};
  std::memcpy(&value, in.data(), sizeof value);
  return value;
}

}  // namespace

bool gf_equalNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, since std::equal reads as many characters of b as a has. The
  // casts are needed because toupper is undefined for negative char values other than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Data above 16383 is held at 100 percent; a small negative number passed as a DWORD is huge and
// ends there too. 8192 gives about 50.003.
double gf_leverPercent(DWORD data) { return std::min<double>(data, 16383.0) / 16383.0 * 100.0; }

const SimEventAction* gf_findSimEvent(std::string_view name) {
  for (const auto& event : SIM_EVENTS)
    if (gf_equalNoCase(event.name, name)) return &event;
  return nullptr;
}

Datum gf_resolveDatum(std::string_view name, std::string_view unitIn, DWORD type, float epsilon, DWORD datumId) {
  Datum datum;
  datum.name = std::string(name);
  datum.unit = std::string(unitIn);
  datum.type = static_cast<SIMCONNECT_DATATYPE>(type);
  datum.epsilon = epsilon;
  datum.datumId = datumId;

  std::string_view base = name;
  const auto colon = name.rfind(':');
  if (colon != std::string_view::npos) {
    base = name.substr(0, colon);
    const std::string_view digits = name.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), datum.index);
    // from_chars stops at the first character that does not belong to the number, so end has to be
    // compared as well, or "2x" would pass as 2. An empty index is an error by itself.
    if (error != std::errc{} || end != digits.data() + digits.size())
      throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("variable '{}' has a bad index", name));
  }
  for (const auto& variable : VARIABLES)
    if (gf_equalNoCase(variable.name, base)) datum.variable = &variable;
  if (!datum.variable) throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown variable '{}'", name));
  const VariableInfo& variable = *datum.variable;
  // Without an index, datum.index is still 0 and falls below 1, so an indexed variable refuses a
  // bare name. A variable with no index refuses a colon even with :0.
  if (variable.maxIndex == 0 ? colon != std::string_view::npos : (datum.index < 1 || datum.index > variable.maxIndex))
    throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("variable '{}' has a bad index", name));

  datum.size = lf_typeSize(type);
  if ((variable.quantity == Quantity::text) != lf_isTextType(type))
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE, 4, fmt::format("type {} does not fit variable '{}'", type, name));

  if (variable.quantity == Quantity::text) return datum;
  const bool unitless = variable.quantity == Quantity::flag || variable.quantity == Quantity::number ||
                        variable.quantity == Quantity::mask;
  // An empty unit keeps the factor of 1. Other quantities, such as angle, go on to the table and
  // are refused without a unit.
  if (unitIn.empty() && unitless) return datum;
  for (const auto& unit : UNITS) {
    if (unit.quantity == variable.quantity && gf_equalNoCase(unit.name, unitIn)) {
      datum.unitFactor = unit.factor;
      return datum;
    }
  }
  throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 3, fmt::format("unit '{}' does not fit variable '{}'", unitIn, name));
}

void gf_appendDatum(std::vector<std::byte>& out, const Datum& datum, const SimObject& object, const WorldView& world) {
  const VariableInfo& variable = *datum.variable;
  if (variable.quantity == Quantity::text) {
    const std::string_view text = variable.getText(object);
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    if (datum.type == SIMCONNECT_DATATYPE_STRINGV) {
      out.insert(out.end(), bytes, bytes + text.size());
      out.push_back(std::byte{0});
      return;
    }
    // Leaves room for at least one NUL: STRING8 keeps 7 characters of a 10-character text and adds
    // 1 NUL, and "AB" gets 6.
    const std::size_t kept = std::min<std::size_t>(text.size(), datum.size - 1);
    out.insert(out.end(), bytes, bytes + kept);
    out.insert(out.end(), datum.size - kept, std::byte{0});
    return;
  }
  const double value = variable.get(object, world, datum.index) * datum.unitFactor;
  switch (datum.type) {
    case SIMCONNECT_DATATYPE_INT32: lf_put(out, gf_saturatedInteger<std::int32_t>(value)); break;
    case SIMCONNECT_DATATYPE_INT64: lf_put(out, gf_saturatedInteger<std::int64_t>(value)); break;
    case SIMCONNECT_DATATYPE_FLOAT32: lf_put(out, static_cast<float>(value)); break;
    default: lf_put(out, value); break;
  }
}

std::size_t gf_applyDatum(const Datum& datum, SimObject& object, std::span<const std::byte> in) {
  const VariableInfo& variable = *datum.variable;
  // The size is returned all the same, so that the caller can step to the next value. Text
  // variables have no setter and leave here too, which is why only numbers are decoded below.
  if (!variable.set) return datum.size;
  double value = 0;
  switch (datum.type) {
    case SIMCONNECT_DATATYPE_INT32: value = lf_get<std::int32_t>(in); break;
    case SIMCONNECT_DATATYPE_INT64: value = static_cast<double>(lf_get<std::int64_t>(in)); break;
    case SIMCONNECT_DATATYPE_FLOAT32: value = lf_get<float>(in); break;
    default: value = lf_get<double>(in); break;
  }
  // Dividing undoes the factor: 180 degrees / 57.2958 is 3.14159 radians.
  variable.set(object, value / datum.unitFactor, datum.index);
  return datum.size;
}

}  // namespace qhv::simstandin
