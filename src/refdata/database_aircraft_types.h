// The engine's aircraft-type lookup answered by the aircraft database: size
// class and half wing span of a type designator.
#pragma once

#include "engine/aircraft_types.h"

namespace qhv {

class DatabaseAircraftTypes final : public AircraftTypes {
 public:
  SizeClass sizeClass(std::string_view type) const override;
  double halfWingSpan_NM(std::string_view type) const override;
  double maxHalfSpan_NM() const override;
};

}  // namespace qhv
