// The limits of parked aircraft at the park airport: the max-park limit
// after a live aircraft parks and the removal of the longest-parked live
// aircraft.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "parking/static_parking.h"
#include "removal/removal_rules.h"

namespace qhv {

namespace {

// Active live aircraft parked at a stand, longest parked first: {hexid, seconds}.
std::vector<std::pair<uint32_t, int64_t>> lf_listParkedLive(const std::vector<LiveAircraft>& live) {
  // Read once, so that all ages are measured against the same instant.
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<uint32_t, int64_t>> list;
  for (const LiveAircraft& aircraft : live) {
    if (aircraft.simState != SimState::active || aircraft.phase != FlightPhase::parked) continue;
    list.emplace_back(aircraft.hexid,
                      std::chrono::duration_cast<std::chrono::seconds>(now - aircraft.parkedSince).count());
  }
  // Ages are whole seconds, so ties occur; the stable sort then keeps the order of the scene.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

}  // namespace

// Removes at most one live and one static aircraft per call, so a larger excess shrinks over
// several calls. countNew adds one to the parked aircraft found in the scene.
void StaticParking::checkMaxPark(ParkingScene& scene, const ParkingSettings& settings, bool countNew, WeekTime now) {
  int32_t parkedLive = countNew ? 1 : 0;
  for (const LiveAircraft& aircraft : scene.live)
    if (aircraft.simState == SimState::active && aircraft.phase == FlightPhase::parked) ++parkedLive;
  // A limit of 0 or less means no limit.
  if (maxParkLimit <= 0) return;
  if (!settings.initialLoadOnly && parkedLive > maxParkLimit) {
    const auto list = lf_listParkedLive(scene.live);
    if (!list.empty()) {
      for (LiveAircraft& aircraft : scene.live) {
        if (aircraft.hexid != list.front().first) continue;
        gf_log(fmt::format("{:8}: {} live max park exceeded, removed", gf_standLabelIn(scene.stands, aircraft.standNumber), aircraft.callsign));
        // Remembers the stand and the time under the hexid, so that keepsOutParked can recognise
        // the aircraft while it goes on being reported there.
        keptOutParked[aircraft.hexid] = {{aircraft.standLatitude, aircraft.standLongitude}, std::chrono::steady_clock::now()};
        removeAircraftFromSim(scene.traffic, aircraft);
        break;
      }
    }
  }
  // Statics still being removed count here but cannot be picked below. With a limit of 10, 8 live
  // and 3 statics make 11, so one active static goes.
  int32_t statics = 0;
  for (const StaticAircraft& aircraft : scene.statics)
    if (aircraft.simState == SimState::active || aircraft.simState == SimState::removingfromsim) ++statics;
  if (parkedLive + statics <= maxParkLimit) return;
  // The one parked longest: the greatest age on the week circle.
  StaticAircraft* oldest = nullptr;
  for (StaticAircraft& aircraft : scene.statics) {
    if (aircraft.simState != SimState::active) continue;
    if (oldest == nullptr || gf_arrivalAge(aircraft.arrival, now) > gf_arrivalAge(oldest->arrival, now)) oldest = &aircraft;
  }
  if (oldest == nullptr) return;
  gf_log(fmt::format("{:8}: {} static max park exceeded, removed", gf_standLabelIn(scene.stands, oldest->standNumber), oldest->callsign));
  removeAircraftFromSim(scene.traffic, *oldest);
}

// True while a removed aircraft still stands at its stand and its reports do not lapse.
bool StaticParking::keepsOutParked(uint32_t hexid, LatLon at, bool standing,
                                   std::chrono::steady_clock::time_point now) {
  const auto it = keptOutParked.find(hexid);
  if (it == keptOutParked.end()) return false;
  const std::chrono::duration<double> sinceS = now - it->second.lastReport;
  if (standing && sinceS.count() <= MAX_PARK_OUT_GONE_S &&
      gf_distanceNm(at, it->second.stand) * M_PER_NM <= MAX_PARK_OUT_AT_STAND_M) {
    // Each sighting restarts the time allowed, so the limit applies to the gap between reports and
    // not to the whole stay.
    it->second.lastReport = now;
    return true;
  }
  // Once it moves, leaves the stand or is silent too long, the entry goes and later calls return
  // false.
  keptOutParked.erase(it);
  return false;
}

void StaticParking::removeLongestParked(ParkingScene& scene, int32_t n) {
  const auto list = lf_listParkedLive(scene.live);
  // A negative n removes none, and an n beyond the list removes all that are parked.
  const auto count = std::min(static_cast<std::size_t>(std::max(n, 0)), list.size());
  for (std::size_t i = 0; i < count; ++i) {
    for (LiveAircraft& aircraft : scene.live) {
      // Found again by hexid, because the list holds copies and not references into the scene.
      if (aircraft.hexid != list[i].first) continue;
      gf_log(fmt::format("live parked {} at {} removed", aircraft.logText(), gf_standLabelIn(scene.stands, aircraft.standNumber)));
      removeAircraftFromSim(scene.traffic, aircraft);
    }
  }
}

}  // namespace qhv
