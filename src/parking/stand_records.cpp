// The stand records' construction, the starred-twin test of callsigns, and
// the one instance of the park-airport state.
#include "parking/stand_records.h"

#include <utility>

namespace qhv {

namespace {

constexpr std::size_t ADJACENT_RESERVE = 8;

}  // namespace

std::vector<Stand> parkStands;
ParkAirportInfo parkAirportInfo;
QualityFactors parkQualityFactors;
bool handmadeAirport = false;
int32_t rtTrafficWeek = 0;

Stand::Stand(std::string NAME, std::vector<StandOption> OPTIONS, double LATITUDE_DEG, double LONGITUDE_DEG,
             double HEADING_RAD, double RADIUS_M, bool CARGO, bool RAMP, bool HELI)
    : options(std::move(OPTIONS)),
      name(std::move(NAME)),
      latitude(LATITUDE_DEG),
      longitude(LONGITUDE_DEG),
      heading(HEADING_RAD),
      radius(RADIUS_M * NM_PER_M),
      cargo(CARGO),
      ramp(RAMP),
      heli(HELI) {
  adjacent.reserve(ADJACENT_RESERVE);
}

bool gf_isStarredTwin(std::string_view TEXT, std::string_view OTHER) {
  return OTHER.size() == TEXT.size() + 1 && OTHER.back() == '*' && OTHER.substr(0, TEXT.size()) == TEXT;
}

void gf_reserveParkStands() { parkStands.reserve(PARK_STANDS_RESERVE); }

}  // namespace qhv
