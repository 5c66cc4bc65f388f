// The simulation variables and units the stand-in knows, and the packing of
// a data definition's values: FLOAT64/INT64 8 bytes, INT32/FLOAT32 4,
// STRINGn n bytes NUL-padded, STRINGV the text and one NUL, all packed in
// the order of the definition without padding.
#pragma once

#include "sim_object.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qhv::simstandin {

// What the world contributes to the value of a variable.
struct WorldView {
  double groundElevationFt = 0;
  double zuluEpochS = 0;  // Unix seconds
};

enum class Quantity { angle, length, speed, verticalSpeed, flag, seconds, number, mask, percent, text };

// One simulation variable: its name in upper case, its quantity, whether it
// takes an index (":N", 1..maxIndex), and how it is read and (when it is
// settable) written, in the quantity's base unit (radians, feet, knots,
// feet per second, seconds, percent).
struct VariableInfo {
  std::string_view name;
  Quantity quantity;
  int maxIndex;
  double (*get)(const SimObject& object, const WorldView& world, int index);
  void (*set)(SimObject& object, double value, int index);
  std::string_view (*getText)(const SimObject& object);
};

// A request the simulator refuses, answered with an exception message.
class SimRefusal : public std::runtime_error {
 public:
  SimRefusal(SIMCONNECT_EXCEPTION exception, DWORD index, const std::string& text)
      : std::runtime_error(text), exception(exception), index(index) {}
  SIMCONNECT_EXCEPTION exception;
  DWORD index;  // the refused parameter of the call, 1-based after the handle
};

// One variable of a client's data definition, resolved when it was added.
struct Datum {
  std::string name;
  std::string unit;
  SIMCONNECT_DATATYPE type = SIMCONNECT_DATATYPE_FLOAT64;
  float epsilon = 0;
  DWORD datumId = SIMCONNECT_UNUSED;
  const VariableInfo* variable = nullptr;
  int index = 0;
  double unitFactor = 1;  // value in the unit = value in the base unit x factor
  DWORD size = 0;         // bytes; 0 for STRINGV
};

// Resolves name, unit and type; throws SimRefusal NAME_UNRECOGNIZED for an
// unknown variable or unit, INVALID_DATA_TYPE for a type that does not fit.
Datum gf_resolveDatum(std::string_view name, std::string_view unitIn, DWORD type, float epsilon, DWORD datumId);

// VALUE as an integer of type T, as the simulator converts a stored value
// for an integer datum: cut towards zero, held at T's limits, 0 for NaN.
template <class T>
T gf_saturatedInteger(double value) {
  if (std::isnan(value)) return 0;
  // The limits as doubles: the lowest is exact, one past the highest too.
  constexpr double LOWEST = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double PAST_HIGHEST = -LOWEST;
  if (value <= LOWEST) return std::numeric_limits<T>::min();
  if (value >= PAST_HIGHEST) return std::numeric_limits<T>::max();
  return static_cast<T>(std::trunc(value));
}

// Appends the datum's value for the object.
void gf_appendDatum(std::vector<std::byte>& out, const Datum& datum, const SimObject& object, const WorldView& world);

// Takes the datum's value from the front of in and sets it on the object when
// the variable is settable; returns the bytes used. in holds at least
// datum.size bytes (fixed-size types only).
std::size_t gf_applyDatum(const Datum& datum, SimObject& object, std::span<const std::byte> in);

// The simulator events a client event can be mapped to, with their effect.
struct SimEventAction {
  std::string_view name;
  void (*apply)(SimObject& object, DWORD data);
};
const SimEventAction* gf_findSimEvent(std::string_view name);

// Lever positions of THROTTLE_SET, FLAPS_SET and SPOILERS_SET: 0..16383 is
// 0..100 percent.
double gf_leverPercent(DWORD data);

bool gf_equalNoCase(std::string_view a, std::string_view b);

}  // namespace qhv::simstandin
