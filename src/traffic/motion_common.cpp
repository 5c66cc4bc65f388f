// The shared pieces of the motion of live aircraft.
#include "traffic/motion_common.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "simlink/sim_calls.h"

namespace qhv {

// Gives the motion code its shared helpers: positions and angles, the timing of a segment, and the
// configuration of an aircraft in the simulator. The timing helpers return a usable tick count
// even for a short queue or a standing aircraft. Lights, gear, spoilers and engine events are
// queued by object id, while the levers are set by a direct SimConnect call under its mutex.
LatLon gf_positionOf(const PositionReport& p) { return {p.latitude, p.longitude}; }

LatLon gf_currentPosition(const LiveAircraft& a) { return {a.latitude, a.longitude}; }

bool gf_samePlace(const PositionReport& a, const PositionReport& b) {
  return std::abs(a.latitude - b.latitude) <= SAME_PLACE_DEG && std::abs(a.longitude - b.longitude) <= SAME_PLACE_DEG;
}

double gf_normalisedPi(double angleRad) { return gf_wrapped(angleRad, FULL_TURN_RAD); }

double gf_normalised2Pi(double angleRad) {
  // fmod keeps the sign of the angle, so a negative one needs a full turn added. For a tiny
  // negative angle that sum can round to exactly one full turn, which the last line turns into 0.
  double angle = std::fmod(angleRad, FULL_TURN_RAD);
  if (angle < 0) angle += FULL_TURN_RAD;
  return angle < FULL_TURN_RAD ? angle : 0.0;
}

double gf_turnToward(double angleRad, double targetRad, double stepRad) {
  const double difference = gf_normalisedPi(targetRad - angleRad);
  // Landing exactly on the target within the last step keeps the angle from swinging back and
  // forth around it.
  if (std::abs(difference) <= stepRad) return gf_normalised2Pi(targetRad);
  return gf_normalised2Pi(angleRad + (difference > 0 ? stepRad : -stepRad));
}

int32_t gf_ticksToSecond(const LiveAircraft& a, int32_t tick) {
  if (a.positions.size() < 2) return MIN_SEGMENT_TICKS;
  return std::max(MIN_SEGMENT_TICKS, a.positions[1].dueTick - tick);
}

int32_t gf_legTicks(double distanceNm, double speedKt) {
  // The negated comparisons also catch NaN, which would pass a plain test for <= 0.
  if (!(distanceNm > 0) || !(speedKt > 0)) return 0;
  const double ticks = std::round(distanceNm * TICKS_PER_HOUR / speedKt);
  // The cap keeps the cast within 32 bits when a long leg meets a tiny speed.
  return ticks < 2e9 ? static_cast<int32_t>(ticks) : 2000000000;
}

void gf_shrinkMargins(LiveAircraft& a) {
  for (int32_t* margin : {&a.earlyMargin, &a.lateMargin}) {
    // A margin of 1050 becomes 1000, not 950; one already at or below 1000 stays as it is.
    if (*margin > BASE_MARGIN_TICKS) *margin = std::max(BASE_MARGIN_TICKS, *margin - MARGIN_SHRINK_TICKS);
  }
}

void gf_widenMargins(LiveAircraft& a) {
  a.earlyMargin = WIDE_EARLY_MARGIN_TICKS;
  a.lateMargin = a.takeOffMode ? TAKE_OFF_LATE_MARGIN_TICKS_WIDE : WIDE_LATE_MARGIN_TICKS;
}

void gf_setPhase(LiveAircraft& a, FlightPhase phase) {
  // The old phase must be saved before it is overwritten. Setting the same phase twice makes both
  // fields equal and loses the earlier one.
  a.previousPhase = a.phase;
  a.phase = phase;
}

void gf_clearStandOf(LiveAircraft& a) {
  a.standLatitude = 0;
  a.standLongitude = 0;
  a.standHeading = 0;
  a.standNumber = 0;
  a.cargoStand = false;
}

void gf_queueTaxiLights(const LiveAircraft& a) {
  gf_queueLights(a.objectId, {.nav = 1, .beacon = 1, .landing = 0, .taxi = 1, .strobes = 0, .logo = 1, .cabin = 0});
}

void gf_queueTakeOffLights(const LiveAircraft& a) {
  gf_queueLights(a.objectId, {.nav = 1, .beacon = 1, .landing = 1, .taxi = 1, .strobes = 1, .logo = 1, .cabin = 0});
}

void gf_queueAllLights(const LiveAircraft& a, int32_t on) {
  gf_queueLights(a.objectId, {.nav = on, .beacon = on, .landing = on, .taxi = on, .strobes = on, .logo = on, .cabin = on});
}

void gf_gear(const LiveAircraft& a, bool down) {
  if (a.sizeClass == SizeClass::Rotorcraft) return;
  gf_queueEvent({a.objectId, SimClientEvent::GEAR_SET, down ? 1 : 0});
}

void gf_spoilers(const LiveAircraft& a, int32_t data) {
  if (a.sizeClass == SizeClass::Rotorcraft) return;
  gf_queueEvent({a.objectId, SimClientEvent::SPOILERS_SET, data});
}

void gf_queueEngineEvent(const LiveAircraft& a, SimClientEvent event) { gf_queueEvent({a.objectId, event, 0}); }

void gf_throttleOrRotor(LiveAircraft& a, int32_t index) {
  a.throttleIndex(a.sizeClass == SizeClass::Rotorcraft ? 4 : index);
}

void gf_setLevers(const LiveAircraft& a, double spoilersPct, double throttlePct) {
  std::lock_guard lock(simConnectMutex);
  if (!gf_simConnectCalls().setLevers(a.objectId, {spoilersPct, throttlePct, throttlePct})) {
    gf_logWarning("SimConnect set spoilers and throttles fails");
    gf_simConnectRequestError();
  }
}

}  // namespace qhv
