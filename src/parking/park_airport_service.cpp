// The program's park-airport service.
#include "parking/park_airport_service.h"

#include "aircraft/traffic_state.h"
#include "foundation/log.h"
#include "parking/park_airports.h"
#include "parking/static_parking_program.h"
#include "parking/stand_choice.h"
#include "removal/removal_rules.h"
#include "shell/display_values.h"
#include "shell/run_loop.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Binds the shell's parking service to the program's single park-airport state: its methods fetch
// gf_parkAirport(), where needed with the user's view, and pass it to the free functions that do
// the work. What those functions need from the engine, the feed and the static parking travels as
// callbacks built by steps(). The reservation of the user's stand and the run reset work on the
// same state.
constexpr double NO_PARK_AIRPORT_NM = 10000;

bool lf_onTheGround(FlightPhase phase) {
  return phase == FlightPhase::pushing_back || phase == FlightPhase::pushed_back || phase == FlightPhase::taxi ||
         phase == FlightPhase::take_off || phase == FlightPhase::parked;
}

// The end of a park airport for its live aircraft on the ground: each loses
// its stand and goes; one waiting for its creation has the request taken
// back, or, when it was sent already, goes once created.
void lf_removeGroundLive(TrafficState& traffic) {
  // The stand is released for each aircraft on the ground, whatever its simState; how the aircraft
  // then goes depends on whether the simulator already has it.
  for (LiveAircraft& a : traffic.liveAircraft) {
    if (!lf_onTheGround(a.phase)) continue;
    a.standLatitude = a.standLongitude = a.standHeading = 0;
    a.standNumber = 0;
    a.cargoStand = false;
    if (a.simState == SimState::active) {
      gf_logLiveRemoval(a, "on the ground at the park airport that closed");
      removeAircraftFromSim(traffic, a);
    } else if (a.simState == SimState::adding2sim) {
      // A request still in the queue can be taken back and the aircraft erased at once. Otherwise
      // the request has left the queue, and the removal must wait until the aircraft exists.
      if (eraseCreationRequest(traffic.liveCreationQueue, a.callsign)) {
        a.erase = true;
      } else {
        a.removeWhenCreated = true;
      }
    }
  }
}

}  // namespace

// The callbacks are matched to the fields of ParkAirportSteps by position, so their order here
// must follow the order there.
ParkAirportSteps ParkAirportService::steps() {
  auto& services = gf_services();
  return {
      [] { calcStaticParking(); },
      [] { return !gf_hasParkCandidates(); },
      [] { saveLearnedFile(gf_parkAirport()); },
      [&services] { services.engine->removeAllStatic(); },
      [] { lf_removeGroundLive(gf_trafficState()); },
      [&services](int32_t maxLive) { services.engine->limitLiveCount(maxLive); },
      [&services] { services.feed->startCallsignCollection(); },
      [&services] { services.engine->clearReservedStand(); },
  };
}

void ParkAirportService::adjustParking() { qhv::adjustParking(); }

void ParkAirportService::readMyParkAirports() { lf_readMyParkAirports(gf_parkAirport()); }

void ParkAirportService::updateStaticParking(bool showStatus) {
  qhv::updateStaticParking(gf_parkAirport(), showStatus, gf_userView(), steps());
}

std::optional<std::string> ParkAirportService::checkReservedStand(bool apply) {
  std::string message;
  // No value means that the list names an unknown airport, not that the stand is unchanged.
  if (!qhv::checkReservedStand(gf_parkAirport(), message, apply, gf_userView(), steps())) return std::nullopt;
  return message;
}

bool ParkAirportService::parkAirportSet() const { return gf_parkAirport().hasParkAirport(); }
bool ParkAirportService::parkAirportHasStands() const { return !gf_parkAirport().parkStands.empty(); }
void ParkAirportService::clearParkAirport() { qhv::clearParkAirport(gf_parkAirport(), steps()); }

void ParkAirportService::touchParkAirport(const std::string& code, const LatLon& position) {
  qhv::touchParkAirport(gf_parkAirport(), code, position);
}

// Measures to the front of the list only, afresh from the given position instead of from the
// stored distanceNm.
double ParkAirportService::firstParkAirportDistance_NM(double latitudeDeg, double longitudeDeg) const {
  const auto& airports = gf_parkAirport().parkAirports;
  if (airports.empty()) return NO_PARK_AIRPORT_NM;
  return gf_distanceNm({latitudeDeg, longitudeDeg}, airports.front().position());
}

void gf_reserveUserStand(const std::string& standName) {
  ParkAirportState& state = gf_parkAirport();
  if (state.parkAirports.empty() || !state.hasParkAirport()) return;
  ParkAirport& first = state.parkAirports.front();
  // An unchanged stand returns here too, which saves rewriting the file. state.reservedStandName
  // is left alone: checkReservedStand takes the new name over later.
  if (first.code != state.currentParkAirport.code || first.reservedStand == standName) return;
  first.reservedStand = standName;
  writeMyParkAirports(state);
}

void gf_resetParkingForRun() {
  gf_staticParking().resetForRun();
  ParkAirportState& state = gf_parkAirport();
  // The current park airport survives the reset, so it is published again for the traffic reader.
  gf_publishParkAirport(state);
  state.recentHexidSlots.clear();
  state.resetLearnedUpdates();
  auto& display = gf_display();
  display.setText(DisplayText::userStandShown, "");
  display.setText(DisplayText::reservedStandText, "");
  gf_invalidateBand(Band::infoPanel);
}

}  // namespace qhv
