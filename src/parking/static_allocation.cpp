// The allocation of static parked aircraft: one static aircraft with its
// creation request from the last chosen stand, and the count and average parked hours of the static aircraft.
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_matching.h"
#include "parking/stand_learning.h"
#include "refdata/aircraft_database.h"
#include "parking/static_parking.h"
#include "refdata/aircraft_database.h"
#include "shell/display_values.h"
#include "liveries/creation_failures.h"

namespace qhv {

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Only the given stand's own list of neighbours is read, so it must name every stand that is too
// close.
bool lf_atOrNextTo(int32_t standNumber, const Stand& stand) {
  return standNumber == stand.number ||
         std::find(stand.adjacent.begin(), stand.adjacent.end(), standNumber) != stand.adjacent.end();
}

// Static ids run 1..9999 (hexid 0 means "not ours" to the SimClient thread)
// and wrap around: the next one after COUNTER that no static aircraft holds,
// stored back in COUNTER; 0 when every id is held.
int32_t lf_nextFreeStaticId(int32_t& counter, const std::vector<StaticAircraft>& statics) {
  constexpr auto ID_COUNT = static_cast<int32_t>(STATIC_ID_LIMIT) - 1;
  if (statics.size() >= static_cast<std::size_t>(ID_COUNT)) return 0;
  // Statics whose removal is still queued hold their ids too, so a new aircraft does not share one
  // with them.
  const auto held = [&statics](int32_t id) {
    return std::any_of(statics.begin(), statics.end(),
                       [id](const StaticAircraft& aircraft) { return aircraft.hexid == static_cast<uint32_t>(id); });
  };
  for (int32_t tries = 0; tries < ID_COUNT; ++tries) {
    // Steps through 1 to 9999 and back: 0 gives 1, 9998 gives 9999, and 9999 gives 1. Going on
    // from the last id, not from 1, delays the reuse of an id just freed.
    counter = counter % ID_COUNT + 1;
    if (!held(counter)) return counter;
  }
  return 0;
}

}  // namespace

std::string lf_detcs(const ParkCandidate& candidate) {
  // With "AB1" and coupled "AB2", an aircraft that stays is "AB1" and one about to leave is "AB2".
  // The result is empty only when neither field holds more than underscores.
  std::string callsign = candidate.stays ? candidate.callsign : candidate.coupledCallsign;
  if (callsign.empty()) callsign = candidate.stays ? candidate.coupledCallsign : candidate.callsign;
  while (!callsign.empty() && callsign.back() == '_') callsign.pop_back();
  return callsign;
}

// Each call uses up one candidate, whether or not an aircraft comes of it. A refused candidate is
// not put back, so the next call tries another stand.
void StaticParking::allocateStatic(ParkingScene& scene, const ParkingSettings& settings, WeekTime now) {
  if (parkCandidates.empty() || scene.stands.empty()) return;
  // Candidates are taken from the back of the list. This one is moved out first because pop_back
  // destroys the element.
  const ParkCandidate candidate = std::move(parkCandidates.back());
  parkCandidates.pop_back();
  gf_display().candidateCount = static_cast<int>(parkCandidates.size());

  const Stand* stand = gf_findStand(scene.stands, candidate.standNumber);
  if (stand == nullptr) {
    gf_logWarning(fmt::format("stand with id {} not found", candidate.standNumber == 0 ? "sid==0?" : "sid==?"));
    return;
  }
  for (const LiveAircraft& aircraft : scene.live) {
    // A live aircraft blocks the stand only while parking or parked; one in another phase does
    // not, even if it has a stand number.
    if (aircraft.phase != FlightPhase::parking && aircraft.phase != FlightPhase::parked) continue;
    if (!lf_atOrNextTo(aircraft.standNumber, *stand)) continue;
    if (settings.log) {
      if (aircraft.standNumber == stand->number)
        gf_logDetail(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here", stand->name,
                                 candidate.callsign, aircraft.callsign));
      else
        gf_logDetail(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                                 stand->name, candidate.callsign, aircraft.callsign, gf_standLabelIn(scene.stands, aircraft.standNumber)));
    }
    return;
  }
  for (const StaticAircraft& aircraft : scene.statics) {
    // One whose removal is queued leaves the stand to the new one.
    if (aircraft.simState == SimState::removingfromsim || !lf_atOrNextTo(aircraft.standNumber, *stand)) continue;
    if (settings.log)
      gf_logDetail(fmt::format("{:8}: no static parking for {}, static aircraft {} is adjacent at {}, possibly colliding",
                               stand->name, candidate.callsign, aircraft.callsign, gf_standLabelIn(scene.stands, aircraft.standNumber)));
    return;
  }

  // The id is drawn after the stand checks, so a candidate refused there does not advance the
  // counter.
  const int32_t id = lf_nextFreeStaticId(staticIdCounter, scene.statics);
  if (id == 0) {
    gf_logWarning(fmt::format("no free static id for {}", candidate.callsign));
    return;
  }
  AircraftIdentity identity;
  identity.airline = candidate.airline;
  identity.type = candidate.type;
  // Every static callsign ends in "*": that is how its live twin finds it.
  identity.callsign = (candidate.callsign.empty() ? fmt::format("{}{}", candidate.airline, id) : lf_detcs(candidate)) + "*";
  // The coupled callsigns keep the candidate's own text, without the "*" and with any trailing
  // underscore.
  identity.coupledCallsign1 = candidate.callsign;
  identity.coupledCallsign2 = candidate.coupledCallsign;
  identity.registration = candidate.registration;
  // Size class and half span are read before the identity is moved into `data`, which would leave
  // its type unspecified.
  const SizeClass sizeClass = gf_getSizeClass(identity.type);
  const double halfSpanNm = gf_getHalfWingSpan(identity.type);
  AircraftData data(std::move(identity), sizeClass, halfSpanNm);
  data.hexid = static_cast<uint32_t>(id);
  scene.statics.emplace_back(std::move(data), stand->number, stand->latitude, stand->longitude, stand->heading,
                             stand->cargo);
  // This reference holds only while the vector does not change, so nothing may be added to or
  // taken from the statics while it is in use.
  StaticAircraft& aircraft = scene.statics.back();
  // The aircraft joins the list before its livery is matched. On failure it must come out again,
  // or a static that was never requested would go on holding the stand and an id.
  if (!matchLiveryAtStand(aircraft, stand->name, stand->cargo, gf_creationFailures().failedLiveries())) {
    scene.statics.pop_back();
    return;
  }
  // The candidate matched a slot OFFSET half-hours back, so an offset of 5 gives an arrival two
  // and a half hours ago.
  aircraft.arrival = now.plusHalfHours(-candidate.offset);
  aircraft.simState = SimState::adding2sim;
  CreationRequest request;
  // The stand's heading is in radians, and the request takes degrees.
  request.position = {stand->latitude, stand->longitude, 0, 0, 0, stand->heading * DEGREES_PER_RADIAN, 1, 0};
  request.callsign = aircraft.callsign;
  request.liveryTitle = gf_simulatorTitle(aircraft.liveryTitle);  // the form of the title's aircraft.cfg
  request.hexid = aircraft.hexid;
  scene.staticCreationQueue.push_back(std::move(request));
}

int32_t StaticParking::countStaticParked(const ParkingScene& scene, bool withHours, WeekTime now) {
  int32_t count = 0;
  int64_t halfHours = 0;
  for (const StaticAircraft& aircraft : scene.statics) {
    // Statics still being added are left out, while those being removed count until they are gone.
    if (aircraft.simState != SimState::active && aircraft.simState != SimState::removingfromsim) continue;
    ++count;
    // Each age is at most 335 half-hours, as it is counted back on the week circle.
    halfHours += gf_arrivalAge(aircraft.arrival, now);
  }
  // After a week pass the average is not updated and keeps its last value. Otherwise the sum is
  // halved into hours: ages 2, 4 and 6 give 12 / (2 * 3) = 2.0. With no aircraft the average is 0,
  // which avoids a division by zero.
  if (withHours && !weekPassUsed) {
    // The parked time itself: an aircraft parked five half-hours has stood 2.5 hours.
    const double average = count == 0 ? 0.0 : static_cast<double>(halfHours) / (2.0 * count);
    // The stored average starts at -1, so the first result is shown even when it is 0. Later only
    // a change is written.
    if (average != staticAverageHours) {
      staticAverageHours = average;
      gf_display().staticAverageParkedHours = average;
    }
  }
  return count;
}

}  // namespace qhv
