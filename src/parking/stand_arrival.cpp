// The arrival of a live aircraft at its stand.
#include "parking/stand_arrival.h"

#include <stdexcept>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "parking/stand_choice.h"
#include "parking/stand_learning.h"

namespace qhv {

namespace {

// The steps are checked before anything changes; an empty function called halfway would throw with
// the aircraft already parked and its stand occupied.
void lf_checkSteps(const ArrivalSteps& steps) {
  if (!steps.removeAircraftFromSim || !steps.shutDownParked || !steps.queueTwinCheck || !steps.checkMaxPark)
    throw std::invalid_argument("arriveAtStand: a step of the arrival is missing");
}

void lf_setPhase(LiveAircraft& aircraft, FlightPhase phase) {
  aircraft.previousPhase = aircraft.phase;
  aircraft.phase = phase;
}

}  // namespace

ArrivalOutcome arriveAtStand(ParkAirportState& state, LiveAircraft& aircraft, WeekTime now, const ArrivalSteps& steps) {
  lf_checkSteps(steps);
  const int32_t standNumber = aircraft.standNumber;
  if (standNumber != 0) {
    // The occupied flag is set further down, when an aircraft parks, so finding it set here means
    // that another one holds the stand.
    if (Stand* stand = state.standByNumber(standNumber); stand && stand->occupied) {
      steps.removeAircraftFromSim(aircraft);
      stand->occupied = true;  // the removal freed it; its holder still stands there
      return ArrivalOutcome::standTaken;
    }
  }
  const LatLon standPoint{aircraft.standLatitude, aircraft.standLongitude};
  if (gf_distanceNm({aircraft.latitude, aircraft.longitude}, standPoint) > ARRIVAL_RANGE_NM) {
    lf_setPhase(aircraft, FlightPhase::taxi);
    return ArrivalOutcome::shortOfStand;
  }

  lf_setPhase(aircraft, FlightPhase::parked);
  aircraft.arrival = now;
  if (aircraft.towed && LOG.value) gf_log(fmt::format("          towed aircraft {} parks", aircraft.logText()));
  if (!aircraft.positions.empty()) aircraft.positions.front().stationary = true;
  // The max-park code ranks live aircraft by this time; the steady clock keeps their ages right
  // when the system clock is changed.
  aircraft.parkedSince = std::chrono::steady_clock::now();
  aircraft.lastStandDistance = 0;
  aircraft.driftCount = 0;
  Stand* stand = state.standByNumber(standNumber);
  if (stand) stand->occupied = true;

  // A passenger aircraft on a cargo stand clears the stand's flag here, but aircraft.cargo and
  // aircraft.cargoStand still differ, so the test below does not record this use.
  learnStandCargo(state, aircraft);
  steps.shutDownParked(aircraft);
  if (LOG.value) gf_log(fmt::format("{:8}: {:8} arrived at stand", aircraft.callsign, state.standLabel(standNumber)));
  steps.queueTwinCheck(aircraft.hexid);

  // The order matters: lt_addStandOption changes the stands, so it must run only after the airline
  // and cargo tests have passed.
  if (!aircraft.airline.empty() && aircraft.cargo == aircraft.cargoStand &&
      lt_addStandOption(state.parkStands, true, standNumber, aircraft, now, false, false)) {
    state.countLearnedUpdate();
    // This slot makes noteHexidSlot refuse a soft use for the same aircraft during the next two
    // half-hours.
    state.setRecentSlot(static_cast<int32_t>(aircraft.hexid), now.slot);
  }
  // The limit comes last because it counts aircraft by phase, and this one must already be parked
  // to be included.
  steps.checkMaxPark();
  return ArrivalOutcome::parked;
}

}  // namespace qhv
