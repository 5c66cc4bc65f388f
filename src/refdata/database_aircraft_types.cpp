// The database's answers to the engine's type questions.
#include "refdata/database_aircraft_types.h"

#include "refdata/aircraft_database.h"

namespace qhv {

SizeClass DatabaseAircraftTypes::sizeClass(std::string_view TYPE) const { return gf_getSizeClass(TYPE); }

double DatabaseAircraftTypes::halfWingSpan_NM(std::string_view TYPE) const { return gf_getHalfWingSpan(TYPE); }

double DatabaseAircraftTypes::maxHalfSpan_NM() const { return gf_dbase().maxHalfSpan; }

}  // namespace qhv
