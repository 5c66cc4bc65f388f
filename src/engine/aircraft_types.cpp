// The default aircraft-type lookup and its installation.
#include "engine/aircraft_types.h"

#include <algorithm>
#include <atomic>

namespace qhv {

namespace {

// Answers questions about aircraft types through an atomic pointer to the installed lookup. It
// starts at a default that ignores the type and treats it as Light; installing nullptr returns to
// that default.
const AircraftTypes defaultTypes;
std::atomic<const AircraftTypes*> installedTypes{&defaultTypes};

}  // namespace

SizeClass AircraftTypes::sizeClass(std::string_view /*TYPE*/) const { return SizeClass::Light; }

double AircraftTypes::halfWingSpan_NM(std::string_view /*TYPE*/) const {
  return gf_sizeClassConstants(SizeClass::Light).typicalHalfSpanNm();
}

double AircraftTypes::maxHalfSpan_NM() const {
  double largest = 0;
  // Covers the columns of the whole table, not just the Light one.
  for (const auto& column : sizeClassTable) largest = std::max(largest, column.typicalHalfSpanNm());
  return largest;
}

const AircraftTypes& gf_aircraftTypes() { return *installedTypes.load(); }

void gf_setAircraftTypes(const AircraftTypes* types) { installedTypes = types ? types : &defaultTypes; }

}  // namespace qhv
