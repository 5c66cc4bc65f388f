// The stand records' construction, the starred-twin test of callsigns, and
// the one instance of the park-airport state.
#include "parking/stand_records.h"

#include <utility>

namespace qhv {

namespace {

// Defines the park airport's shared state as globals, builds a stand from its data and recognises
// the starred form of a callsign.
constexpr std::size_t ADJACENT_RESERVE = 8;

}  // namespace

std::vector<Stand> parkStands;
ParkAirportInfo parkAirportInfo;
QualityFactors parkQualityFactors;
bool handmadeAirport = false;
int32_t rtTrafficWeek = 0;

// The radius comes in metres and is stored in nautical miles, the unit of the distance tests.
Stand::Stand(std::string name, std::vector<StandOption> options, double latitudeDeg, double longitudeDeg,
             double headingRad, double radiusM, bool cargo, bool ramp, bool heli)
    : options(std::move(options)),
      name(std::move(name)),
      latitude(latitudeDeg),
      longitude(longitudeDeg),
      heading(headingRad),
      radius(radiusM * NM_PER_M),
      cargo(cargo),
      ramp(ramp),
      heli(heli) {
  adjacent.reserve(ADJACENT_RESERVE);
}

// "AB12" and "AB12*" match. The size test comes first, so back() is not called on an empty text.
bool gf_isStarredTwin(std::string_view text, std::string_view other) {
  return other.size() == text.size() + 1 && other.back() == '*' && other.substr(0, text.size()) == text;
}

void gf_reserveParkStands() { parkStands.reserve(PARK_STANDS_RESERVE); }

}  // namespace qhv
