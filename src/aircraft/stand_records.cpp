// The stand records' construction, the starred-twin test of callsigns and
// the lookup of a stand by number.
#include "aircraft/stand_records.h"

#include <utility>

namespace qhv {

namespace {

constexpr std::size_t ADJACENT_RESERVE = 8;

// Stands are numbered by their place in the list; the walk is for a list
// that was filtered or sorted.
template <class STANDS>
auto lf_findStandIn(STANDS& stands, int32_t standNumber) -> decltype(&stands[0]) {
  if (standNumber <= 0) return nullptr;
  const auto index = static_cast<std::size_t>(standNumber - 1);
  if (index < stands.size() && stands[index].number == standNumber) return &stands[index];
  for (auto& stand : stands)
    if (stand.number == standNumber) return &stand;
  return nullptr;
}

}  // namespace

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

bool gf_isStarredTwin(std::string_view text, std::string_view other) {
  return other.size() == text.size() + 1 && other.back() == '*' && other.substr(0, text.size()) == text;
}

Stand* gf_findStand(std::vector<Stand>& stands, int32_t standNumber) { return lf_findStandIn(stands, standNumber); }

const Stand* gf_findStand(const std::vector<Stand>& stands, int32_t standNumber) {
  return lf_findStandIn(stands, standNumber);
}

std::string gf_standLabelIn(const std::vector<Stand>& stands, int32_t standNumber) {
  if (standNumber == 0) return "sid==0?";
  const Stand* stand = gf_findStand(stands, standNumber);
  return stand != nullptr ? stand->name : "sid==?";
}

}  // namespace qhv
