// What the aircraft records need to know about an aircraft type: its size
// class, its half wing span and the largest half span of all types. The
// aircraft database answers these; it sits above the engine, so it installs
// an implementation of this interface (gf_setAircraftTypes). Until it does,
// every type is Light with the Light class's typical span.
#pragma once

#include <string_view>

#include "engine/size_class.h"

namespace qhv {

class AircraftTypes {
 public:
  virtual ~AircraftTypes() = default;
  virtual SizeClass sizeClass(std::string_view type) const;
  // Half the wing span (rotor diameter) in nautical miles.
  virtual double halfWingSpan_NM(std::string_view type) const;
  // The largest half span of the database, for a type that cannot be found.
  virtual double maxHalfSpan_NM() const;
};

// The installed lookup (the defaults until gf_setAircraftTypes).
const AircraftTypes& gf_aircraftTypes();
// Installs types (nullptr: the defaults again); it must outlive its
// installation. Install before the run starts.
void gf_setAircraftTypes(const AircraftTypes* types);

}  // namespace qhv
