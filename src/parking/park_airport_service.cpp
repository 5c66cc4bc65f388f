// The program's park-airport service.
#include "parking/park_airport_service.h"

#include "foundation/log.h"
#include "parking/stand_choice.h"
#include "shell/display_values.h"
#include "shell/run_loop.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

constexpr double NO_PARK_AIRPORT_NM = 10000;

}  // namespace

ParkAirportSteps ParkAirportService::steps() {
  auto& services = gf_services();
  return {
      // The static parking's calculation takes this place once it is wired;
      // until then no stand is chosen and the parking controls come back.
      [] { gf_enableParking(); },
      [] { return true; },
      // Nothing is learned without the static parking's save wired.
      [] {},
      [&services] { services.engine->removeAllStatic(); },
      // Live aircraft are not yet put on the ground at a stand.
      [] {},
      [&services](int32_t maxLive) { services.engine->limitLiveCount(maxLive); },
      [&services] { services.feed->startCallsignCollection(); },
      [&services] { services.engine->clearReservedStand(); },
  };
}

void ParkAirportService::readMyParkAirports() { lf_readMyParkAirports(gf_parkAirport()); }

void ParkAirportService::updateStaticParking(bool showStatus) {
  qhv::updateStaticParking(gf_parkAirport(), showStatus, gf_userView(), steps());
}

std::optional<std::string> ParkAirportService::checkReservedStand(bool apply) {
  std::string message;
  if (!qhv::checkReservedStand(gf_parkAirport(), message, apply, gf_userView(), steps())) return std::nullopt;
  return message;
}

bool ParkAirportService::parkAirportSet() const { return gf_parkAirport().hasParkAirport(); }
bool ParkAirportService::parkAirportHasStands() const { return !gf_parkAirport().parkStands.empty(); }
void ParkAirportService::clearParkAirport() { qhv::clearParkAirport(gf_parkAirport(), steps()); }

void ParkAirportService::touchParkAirport(const std::string& code, const LatLon& position) {
  qhv::touchParkAirport(gf_parkAirport(), code, position);
}

double ParkAirportService::firstParkAirportDistance_NM(double latitudeDeg, double longitudeDeg) const {
  const auto& airports = gf_parkAirport().parkAirports;
  if (airports.empty()) return NO_PARK_AIRPORT_NM;
  return gf_distanceNm({latitudeDeg, longitudeDeg}, airports.front().position());
}

void gf_reserveUserStand(const std::string& standName) {
  ParkAirportState& state = gf_parkAirport();
  if (state.parkAirports.empty() || !state.hasParkAirport()) return;
  ParkAirport& first = state.parkAirports.front();
  if (first.code != state.currentParkAirport.code || first.reservedStand == standName) return;
  first.reservedStand = standName;
  writeMyParkAirports(state);
}

void gf_resetParkingForRun() {
  ParkAirportState& state = gf_parkAirport();
  state.recentHexidSlots.clear();
  state.resetLearnedUpdates();
  auto& display = gf_display();
  display.setText(DisplayText::userStandShown, "");
  display.setText(DisplayText::reservedStandText, "");
  gf_invalidateBand(Band::infoPanel);
}

}  // namespace qhv
