// The database's answers to the engine's type questions.
#include "refdata/database_aircraft_types.h"

#include "refdata/aircraft_database.h"

namespace qhv {

SizeClass DatabaseAircraftTypes::sizeClass(std::string_view type) const { return gf_getSizeClass(type); }

double DatabaseAircraftTypes::halfWingSpan_NM(std::string_view type) const { return gf_getHalfWingSpan(type); }

double DatabaseAircraftTypes::maxHalfSpan_NM() const { return gf_dbase().maxHalfSpan; }

}  // namespace qhv
