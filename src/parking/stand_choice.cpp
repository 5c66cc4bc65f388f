// The stand search for live aircraft and the user's stands at the park
// airport.
#include "parking/stand_choice.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/log.h"
#include "parking/stand_learning.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

// Start value of the nearest-stand searches, far above all the search ranges, so the first stand
// in range beats it.
constexpr double NO_STAND_NM = 900.0;
constexpr double SAME_POSITION_DEG = 1e-8;
constexpr double NM_PER_DEGREE_LATITUDE = 60.0;  // the sphere of gf_distanceNm

// The great circle is never shorter than the difference in latitude: a stand
// farther north or south than REACH is out of reach without its distance.
bool lf_beyondByLatitude(const Stand& stand, const LatLon& position, double reachNm) {
  // For a reach of 85 m, about 0.046 NM, a stand 0.001 degrees (0.06 NM) to the north is dropped
  // without trigonometry. The tiny factor keeps rounding from dropping a stand that lies right at
  // the reach.
  return std::abs(stand.latitude - position.lat) * NM_PER_DEGREE_LATITUDE > reachNm * (1.0 + 1e-9);
}

bool lf_samePosition(const LatLon& a, const LatLon& b) {
  return std::abs(a.lat - b.lat) < SAME_POSITION_DEG && std::abs(a.lon - b.lon) < SAME_POSITION_DEG;
}

LatLon lf_position(const Stand& stand) { return {stand.latitude, stand.longitude}; }

bool lf_hasMatchingOption(const Stand& stand, const AircraftData& aircraft) {
  for (const StandOption& option : stand.options)
    if (matchesAircraft(option, aircraft)) return true;
  return false;
}

}  // namespace

// A radius of 18 m takes a half span of 19.5 m (1.5 m over) but not one of 20 m (2 m over).
bool gf_standFits(const Stand& stand, double halfSpanNm) { return halfSpanNm - stand.radius <= STAND_FIT_MARGIN_NM; }

std::string gf_standNameAt(ParkAirportState& state, const LatLon& position, bool userOnGround) {
  // This return comes before the cache, so the stored answer is neither used nor replaced while
  // the user is in the air.
  if (state.parkStands.empty() || !userOnGround) return {};
  StandNameCache& cache = state.standNameCache;
  // The cache knows the position alone. Code that changes the stands or their names has to clear
  // valid, or a user who has not moved keeps getting the old name. An empty name is a stored
  // answer too.
  if (cache.valid && lf_samePosition(cache.position, position)) return cache.name;

  double best = NO_STAND_NM;
  const Stand* nearest = nullptr;
  for (const Stand& stand : state.parkStands) {
    if (lf_beyondByLatitude(stand, position, STAND_NAME_RANGE_NM)) continue;
    const double distance = gf_distanceNm(position, lf_position(stand));
    if (distance <= STAND_NAME_RANGE_NM && distance < best) {
      best = distance;
      nearest = &stand;
    }
  }
  cache.position = position;
  cache.name = nearest ? nearest->name : std::string();
  cache.valid = true;
  return cache.name;
}

std::string gf_standNameAt(const LatLon& position) {
  return gf_standNameAt(gf_parkAirport(), position, gf_run().userOnGround.load());
}

std::string gf_standUnderUser(ParkAirportState& state) {
  const UserPosition user = gf_run().userPosition();
  return gf_standNameAt(state, {user.latitude_DEG, user.longitude_DEG}, gf_run().userOnGround.load());
}

Stand* findFreeStand(ParkAirportState& state, const LatLon& position, const AircraftData& aircraft,
                     double maxDistanceNm, bool matchOptions) {
  const double halfSpan = aircraft.halfSpan;
  Stand* best = nullptr;
  double bestDistance = NO_STAND_NM;
  const Stand* tight = nullptr;
  Stand* optionStand = nullptr;
  double optionDistance = NO_STAND_NM;

  // The latitude test must use the wider of the two ranges, or it would drop stands that the
  // option search may still take.
  const double reach = std::max(maxDistanceNm, matchOptions ? OPTION_STAND_RANGE_NM : 0.0);
  for (Stand& stand : state.parkStands) {
    if (stand.occupied || lf_beyondByLatitude(stand, position, reach)) continue;
    const double distance = gf_distanceNm(position, lf_position(stand));
    const bool fits = gf_standFits(stand, halfSpan);
    if (distance <= maxDistanceNm && distance < bestDistance) {
      // A stand that is too small still competes when it is within 20 m. Farther out it is passed
      // over, and a larger stand behind it can win.
      if (fits || distance <= NEAR_STAND_RANGE_NM) {
        best = &stand;
        bestDistance = distance;
        // tight may be left behind: when a fitting stand at 10 m follows a tight one at 15 m, best
        // moves on, and the comparison after the loop then widens nothing.
        if (!fits) tight = &stand;
      }
    } else if (matchOptions && best == nullptr && distance <= OPTION_STAND_RANGE_NM && distance < optionDistance &&
               fits && !aircraft.callsign.empty() && lf_hasMatchingOption(stand, aircraft)) {
      // An option stand found early is kept aside; a stand within maxDistanceNm found later in the
      // loop still goes before it.
      optionStand = &stand;
      optionDistance = distance;
    }
  }

  Stand* answer = best ? best : optionStand;
  if (answer == nullptr) return nullptr;
  // The helipad test comes before the widening, so a refused stand keeps its radius and counts no
  // update.
  if (answer->heli != (aircraft.sizeClass == SizeClass::Rotorcraft)) return nullptr;
  if (answer == tight) {
    // A half span of 30 m turns a radius of 25 m into 29 m. The 1 m left over is within the fit
    // margin, so the same aircraft fits next time without another change.
    answer->radius = halfSpan - WIDENED_MARGIN_NM;
    answer->radiusChanged = true;
    state.countLearnedUpdate();
  }
  return answer;
}

bool gf_isUserStand(ParkAirportState& state, const Stand& stand) {
  // Stands are compared by name, and empty names are ruled out first; otherwise a stand without a
  // name would match a user who is on none.
  if (!state.reservedStandName.empty() && stand.name == state.reservedStandName) return true;
  const std::string userStand = gf_standUnderUser(state);
  return !userStand.empty() && stand.name == userStand;
}

void learnStandCargo(ParkAirportState& state, const SimAircraft& aircraft) {
  if (aircraft.cargo || !aircraft.cargoStand) return;
  Stand* stand = state.standByNumber(aircraft.standNumber);
  // A stand whose flag is already cleared ends here, so the change is logged and counted once.
  if (stand == nullptr || !stand->cargo) return;
  stand->cargo = false;
  stand->cargoChanged = true;
  state.countLearnedUpdate();
  gf_log(fmt::format("{} stand: {}, cargo attribute set to false, {} parked here", state.currentParkAirport.code,
                     state.standLabel(aircraft.standNumber), aircraft.logText()));
}

bool noteHexidSlot(ParkAirportState& state, WeekTime now, int32_t hexid, bool force) {
  if (const auto stored = state.recentSlot(hexid)) {
    // Adding a day before the modulo carries the difference over midnight: stored slot 47 and slot
    // 1 now give (1 - 47 + 48) % 48 = 2, still too recent. A refusal leaves the stored slot alone,
    // so the wait runs from the last use noted.
    if (!force && (now.slot - *stored + SLOTS_PER_DAY) % SLOTS_PER_DAY <= 2) return false;
  }
  state.setRecentSlot(hexid, now.slot);
  return true;
}

void reserveUserStands(ParkAirportState& state, std::string_view userStand) {
  if (!state.reservedStandName.empty()) {
    if (Stand* reserved = state.findStandByName(state.reservedStandName)) reserved->reserved = true;
  }
  // When the user stands on the reserved stand, it is already marked and the second search is
  // skipped.
  if (!userStand.empty() && userStand != state.reservedStandName) {
    if (Stand* stand = state.findStandByName(userStand)) stand->reserved = true;
  }
}

// The temporary string lives until the call returns, which is long enough for the string_view
// parameter.
void reserveUserStands(ParkAirportState& state) { reserveUserStands(state, gf_standUnderUser(state)); }

}  // namespace qhv
