// The intake of traffic reports: which reports are taken, how a new hexid
// becomes a buffered live aircraft, and how a known aircraft follows a
// change of identity, route or registration.
#include "traffic/traffic_intake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "aircraft/traffic_state.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/creation_failures.h"
#include "liveries/regcode_processing.h"
#include "refdata/aircraft_database.h"
#include "traffic/motion_common.h"
#include "traffic/position_filters.h"
#include "traffic/sim_event_handling.h"
#include "traffic/spawning.h"

namespace qhv {

namespace {

constexpr double SECONDS_PER_HOUR = 3600.0;

// Size classes that appear only while their setting is on; the others
// always pass.
struct ClassSwitch {
  SizeClass sizeClass;
  const CheckBoxParameter* setting;
};
// Holds pointers to the settings, so a switch changed during a run applies to the next new
// aircraft; those already live are not tested again.
const std::array<ClassSwitch, 3> classSwitches{{
    {SizeClass::Light, &LIGHT_AIRCRAFT},
    {SizeClass::HighPerf, &HIGH_PERF_AIRCRAFT},
    {SizeClass::Rotorcraft, &HELICOPTERS},
}};


// Seconds to cover distanceNm at speedKt.
double lf_secondsFor(double distanceNm, double speedKt) { return distanceNm / (speedKt / SECONDS_PER_HOUR); }

// Above JUMP_SLOW_KT two speeds are compared by their ratio, in both directions. At or below it a
// ratio says little, since from 0 kt any speed is a huge multiple, so a fixed speed must be
// reached instead.
bool lf_speedJump(double lastKt, double newKt) {
  return (lastKt > JUMP_SLOW_KT && newKt >= JUMP_FACTOR * lastKt) ||
         (newKt > JUMP_SLOW_KT && lastKt >= JUMP_FACTOR * newKt) ||
         (lastKt <= JUMP_SLOW_KT && newKt >= JUMP_FROM_SLOW_KT) ||
         (newKt <= JUMP_SLOW_KT && lastKt >= JUMP_FROM_SLOW_KT);
}

// A steady leg needs fewer reports: one on the same track is taken only when
// the aircraft has come far enough since the last one.
bool lf_thinnedOut(const PositionReport& last, const PositionReport& p, double sinceS) {
  const double speed = p.groundSpeed;
  const double trackChange = std::abs(gf_angleDifferenceDeg(p.track, last.track));
  if (p.airborne) {
    // Slow or turning aircraft keep all their reports, because their path cannot be drawn well
    // from a few.
    if (speed <= THIN_AIRBORNE_ABOVE_KT || trackChange > THIN_AIRBORNE_TRACK_DEG) return false;
    // The time this speed needs for the step: at 360 kt, or 0.1 NM per second, a step of 2 NM
    // would mean 20 s.
    return sinceS <= lf_secondsFor(THIN_AIRBORNE_STEP_NM, speed);
  }
  if (speed > THIN_GROUND_UPTO_KT || trackChange > THIN_GROUND_TRACK_DEG) return false;
  // Standing still would divide by zero, and crawling would give a very long wait, so both end at
  // the maximum.
  const double wait = speed == 0 ? THIN_GROUND_MAX_S
                                 : std::min(lf_secondsFor(THIN_GROUND_STEP_NM, speed), THIN_GROUND_MAX_S);
  return sinceS <= wait;
}

bool lf_tooSoon(const LiveAircraft& a, const TrafficReport& t) {
  return t.timestamp == a.lastRecordTime || t.timestamp - a.lastRecordTime <= MIN_REPORT_INTERVAL_S;
}

bool lf_jumpsAgainstStream(const LiveAircraft& a, const TrafficReport& t) {
  // A holding aircraft's stream ends in stand-still positions of its own
  // making, not reported ones: its next report jumps, or not, from the speed
  // last reported (a hold on the runway ends with the take-off roll).
  const double lastKt = a.holding ? a.lastRecordSpeed : a.positions.back().groundSpeed;
  return lf_speedJump(lastKt, t.position.groundSpeed);
}

// True when P, the report after the jumped one J, shows the jump was real:
// it keeps J's speed and lies on from J along J's track, or, after a stop,
// next to it. A glitch is alone; the next report goes on as before it.
bool lf_confirmsJump(const PositionReport& j, const PositionReport& p) {
  if (lf_speedJump(j.groundSpeed, p.groundSpeed)) return false;
  const LatLon from{j.latitude, j.longitude};
  const LatLon to{p.latitude, p.longitude};
  const double apartM = gf_distanceNm(from, to) * METERS_PER_NM;
  if (j.groundSpeed <= JUMP_SLOW_KT && p.groundSpeed <= JUMP_SLOW_KT) return apartM <= JUMP_CONFIRM_STOPPED_M;
  if (apartM < JUMP_CONFIRM_MOVED_M) return false;
  return std::abs(gf_angleDifferenceDeg(gf_bearing(from, to) * RAD_TO_DEG, j.track)) <= JUMP_CONFIRM_TRACK_DEG;
}

bool lf_thinnedAgainstStream(const LiveAircraft& a, const TrafficReport& t) {
  return a.extensionsLeft <= 0 && lf_thinnedOut(a.positions.back(), t.position, t.timestamp - a.lastRecordTime);
}

double lf_parkAirportElevation_FT() {
  const Airport& airport = gf_parkAirport().currentParkAirport;
  return airport.code.empty() ? NO_PARK_AIRPORT_ELEVATION_FT : airport.alt;
}

// The title `regcodeLiveries` holds for REGISTRATION.
std::optional<std::string_view> lf_regcodeLivery(const std::string& registration) {
  const auto it = regcodeLiveries.find(registration);
  if (it == regcodeLiveries.end()) return std::nullopt;
  return it->second;
}

// Reports from just above the park airport's ground are not believed.
bool lf_nearParkAirportGround(const PositionReport& p) {
  // An altitude of zero or less does not count as near the ground here, whatever the airport's
  // elevation.
  return p.altitude > 0 && p.altitude < NEAR_FIELD_BELOW_FT &&
         std::abs(p.altitude - lf_parkAirportElevation_FT()) <= NEAR_FIELD_FT;
}

void lf_takeIfNew(std::string& mine, const std::string& theirs) {
  // An empty name in a report never wipes out one already known.
  if (!theirs.empty() && theirs != mine) mine = theirs;
}

// A buffered aircraft takes the report's names.
void mergeIdentity(LiveAircraft& a, const AircraftIdentity& t) {
  // The type is left alone: a differing type in a later report does not change a buffered
  // aircraft.
  lf_takeIfNew(a.destination, t.destination);
  lf_takeIfNew(a.origin, t.origin);
  lf_takeIfNew(a.callsign, t.callsign);
  lf_takeIfNew(a.registration, t.registration);
}

void lf_takeRecordIdentity(LiveAircraft& a, const DbaseRecord& record) {
  // The operator takes precedence over the airline where the record has both.
  a.airline = record.opr.empty() ? record.airl : record.opr;
  a.type = record.type;
  forgetLivery(a);
}

bool lf_recordDiffers(const LiveAircraft& a, const DbaseRecord& record) {
  return record.airl != a.airline || record.type != a.type;
}

// Such an aircraft already shows its operator, though lf_recordDiffers compares only airl. With
// airl AAA, opr BBB and an aircraft showing BBB, the record differs, yet no new livery is due.
bool lf_operatedByAirline(const LiveAircraft& a, const DbaseRecord& record) {
  return !record.opr.empty() && record.opr == a.airline;
}

// True when the registration's livery, or else its database record, gave the
// aircraft another livery.
bool regcodeLiveryChange(LiveAircraft& a, const std::string& registration) {
  if (const auto title = lf_regcodeLivery(registration)) {
    // The livery already shown is the right one, so a respawn would change nothing.
    if (*title == a.liveryTitle) return false;
    if (const auto record = gf_findDbaseRecord(registration)) {
      // Beside a livery found by registration the record's airline is used, not its operator as in
      // lf_takeRecordIdentity.
      a.airline = record->airl;
      a.type = record->type;
    }
    forgetLivery(a);
    return true;
  }
  // Compares with the old registration, so registrationCheck may store the new one only after this
  // call.
  if (registration == a.registration) return false;
  const auto record = gf_findDbaseRecord(registration);
  if (!record || !lf_recordDiffers(a, *record) || lf_operatedByAirline(a, *record)) return false;
  lf_takeRecordIdentity(a, *record);
  return true;
}

// True when the new registration's record belongs to the airline that the
// callsign names, and so changed airline and type.
bool dbaseChange(LiveAircraft& a, const TrafficReport& t) {
  const auto record = gf_findDbaseRecord(t.identity.registration);
  if (!record || !lf_recordDiffers(a, *record) || lf_operatedByAirline(a, *record)) return false;
  // A scratch object derives the airline from the callsign without touching the aircraft.
  AircraftData named;
  named.callsign = t.identity.callsign;
  if (!named.airlineFromCallsign()) return false;
  // The callsign may name either the record's airline or its operator. If it names neither, the
  // record is not used for this flight.
  if (named.airline != record->airl && (record->opr.empty() || named.airline != record->opr))
    return false;
  lf_takeRecordIdentity(a, *record);
  return true;
}

void lf_setGroundTaxi(LiveAircraft& a) {
  // Aircraft in the air, and those at or entering a stand, keep their phase.
  if (!a.onGround || a.phase == FlightPhase::parking || a.phase == FlightPhase::parked) return;
  // Makes the current heading the target, so no old turn is carried into the taxi phase.
  a.targetHeading = a.heading;
  a.phase = FlightPhase::taxi;
}

bool lf_callsignTaken(const TrafficState& traffic, const AircraftIdentity& t) {
  if (t.callsign.empty()) return false;
  // Both callsign and type must match, so the same callsign with another type still becomes a new
  // aircraft.
  return std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&t](const LiveAircraft& a) {
    return a.callsign == t.callsign && a.type == t.type;
  });
}

bool lf_blockedCallsign(const std::string& callsign) {
  // A report without a callsign is not blocked, even when the setting is empty.
  if (callsign.empty()) return false;
  return BLOCK_CALLSIGN.value == callsign;
}

void lf_takeKnown(TrafficState& traffic, LiveAircraft& a, const TrafficReport& t) {
  if (a.simState == SimState::buffer && lf_nearParkAirportGround(t.position)) return;
  if (!respawnCheck(traffic, a, t)) return;
  a.lastRecordTime = t.timestamp;
  a.lastRecordSpeed = t.position.groundSpeed;
  decodeExisting(traffic, a, t.position);
}

void lf_intakeKnown(TrafficState& traffic, LiveAircraft& a, TrafficReport&& t) {
  if (a.simState == SimState::liveryrespawn || a.simState == SimState::removingfromsim) return;
  if (!a.positions.empty()) {
    if (lf_tooSoon(a, t)) return;
    if (lf_jumpsAgainstStream(a, t)) {
      // A jump is held back; the report after it decides. Confirmed (a
      // departure that begins its roll, an arrival whose reports skipped the
      // roll-out), the jump is taken and then the confirming report, checked
      // against the stream that now holds the jump.
      if (!a.speedJump || !lf_confirmsJump(*a.speedJump, t.position)) {
        a.speedJump = t.position;
        a.speedJumpTime = t.timestamp;
        return;
      }
      TrafficReport jumped = t;
      jumped.position = *a.speedJump;
      jumped.timestamp = a.speedJumpTime;
      a.speedJump.reset();
      lf_takeKnown(traffic, a, jumped);
      lf_intakeKnown(traffic, a, std::move(t));
      return;
    }
    a.speedJump.reset();
    if (lf_thinnedAgainstStream(a, t)) return;
  }
  lf_takeKnown(traffic, a, t);
}

}  // namespace

void trafficIntake(TrafficState& traffic, TrafficReport&& report) {
  // The pointer is used up before anything is added to liveAircraft, as an addition could move the
  // elements.
  if (LiveAircraft* known = traffic.findLive(report.hexid)) {
    lf_intakeKnown(traffic, *known, std::move(report));
    return;
  }
  if (lf_callsignTaken(traffic, report.identity)) return;
  // A blocked callsign never becomes a live aircraft again.
  if (lf_blockedCallsign(report.identity.callsign)) return;
  createFromTraffic(traffic, std::move(report));
}

void createFromTraffic(TrafficState& traffic, TrafficReport&& report) {
  auto& type = report.identity.type;
  const auto record = gf_findDbaseRecord(report.identity.registration);
  // The report's own type comes first; the database fills in a missing one here and replaces an
  // unknown one below. Without a usable type no aircraft is made.
  if (type.empty() && record) type = record->type;
  if (!gf_isKnownType(type)) {
    if (!record || record->type.empty()) return;
    type = record->type;
  }
  newLiveAircraft(traffic, std::move(report));
}

void newLiveAircraft(TrafficState& traffic, TrafficReport&& report) {
  const SizeClass sizeClass = gf_getSizeClass(report.identity.type);
  for (const auto& classSwitch : classSwitches) {
    // Compared by size class, so a class missing from the table always passes.
    if (classSwitch.sizeClass == sizeClass && !classSwitch.setting->value.load()) return;
  }
  if (lf_nearParkAirportGround(report.position)) return;
  // From here on report.identity is moved from; only the position, timestamp and hexid of the
  // report are still used.
  AircraftIdentity identity = std::move(report.identity);
  identity.coupledCallsign1 = identity.callsign;
  identity.coupledCallsign2.clear();
  identity.coupledSearched = false;
  // Must be read before identity is moved into data on the next line.
  const double halfSpanNm = gf_getHalfWingSpan(identity.type);
  AircraftData data(std::move(identity), sizeClass, halfSpanNm);
  data.hexid = report.hexid;
  data.turnRate = data.baseTurnRate;
  const auto& rates = gf_sizeClassConstants(data.sizeClass);
  data.maxClimbStep = rates.maxClimbStepFtPerTick;
  data.standSpeed = rates.standSpeedKt;
  // May reallocate liveAircraft, so pointers or references to live aircraft must not be kept
  // across this call.
  traffic.liveAircraft.emplace_back(std::move(data), report.position, report.timestamp);
}

// Returns true when the report's position should be used. False drops it, either because the
// aircraft is respawning or because the report belongs to a ghost.
bool respawnCheck(TrafficState& traffic, LiveAircraft& aircraft, const TrafficReport& report) {
  // Identity changes wait until the take-off or landing is over, as a respawn would break it off
  // visibly.
  if (aircraft.takeOffMode || aircraft.landing) return true;
  if (aircraft.simState == SimState::buffer) {
    // Not yet in the simulator, so new names can simply be taken over without a respawn.
    mergeIdentity(aircraft, report.identity);
    return true;
  }
  if (aircraft.simState != SimState::active || aircraft.phase == FlightPhase::pushing_back ||
      aircraft.extensionsLeft >= 1)
    return true;
  // After a route change the && skips registrationCheck, so a new registration in the same report
  // is not stored yet; a later report brings it again.
  const bool unchanged = updateRoute(aircraft, report) && registrationCheck(aircraft, report);
  const std::string& callsign = report.identity.callsign;
  // A callsign that merely repeats the registration does not count as a new one.
  const bool newCallsign = !callsign.empty() && callsign != aircraft.callsign && callsign != aircraft.registration;
  if (newCallsign) {
      // A proper callsign removes its live ghost, while one ending in "_" is itself refused when
      // the aircraft it doubles is live.
      if (callsign.back() != '_') {
      ghostCheck(traffic, callsign);
    } else if (isGhostOfLive(traffic, callsign)) {
      return false;
    }
    aircraft.callsign = callsign;
    aircraft.coupledCallsign1 = callsign;
    // The second coupled callsign belonged to the old flight.
    aircraft.coupledCallsign2.clear();
  } else if (unchanged) {
    return true;
  }
  // With the setting off, the new names stay on the aircraft but it keeps flying as it looks.
  if (!GUID_CHANGES.value.load()) return true;
  if (LOG.value.load()) gf_log(fmt::format("          {} respawns", aircraft.identText()));
  liveryRespawn(traffic, aircraft);
  return false;
}

bool updateRoute(LiveAircraft& aircraft, const TrafficReport& report) {
  const auto& t = report.identity;
  bool unchanged = true;
  for (auto [mine, theirs] : {std::pair{&aircraft.destination, &t.destination}, std::pair{&aircraft.origin, &t.origin}}) {
    // Filling in an end that was unknown counts as a change too, and makes it equal to the
    // report's, so it cannot also count as a new flight below.
    if (mine->empty() && !theirs->empty()) {
      *mine = *theirs;
      unchanged = false;
    }
  }
  // Both ends must be known and both must differ; a change of only one is ignored.
  const bool newFlight = !aircraft.destination.empty() && !t.destination.empty() &&
                         aircraft.destination != t.destination && !aircraft.origin.empty() && !t.origin.empty() &&
                         aircraft.origin != t.origin;
  if (!newFlight) return unchanged;
  const Airport& airport = gf_parkAirport().currentParkAirport;
  // The flight back to the park airport is no new flight. With AMS as park airport, an aircraft on
  // AMS-LHR reported as LHR-AMS keeps its old route.
  const bool returnLeg = !airport.code.empty() && !airport.iata.empty() && aircraft.origin == airport.iata &&
                         aircraft.origin == t.destination;
  if (returnLeg) return unchanged;
  aircraft.origin = t.origin;
  aircraft.destination = t.destination;
  lf_setGroundTaxi(aircraft);
  return false;
}

bool registrationCheck(LiveAircraft& aircraft, const TrafficReport& report) {
  const std::string& registration = report.identity.registration;
  if (registration.empty()) return true;
  bool unchanged = true;
  // No real registration was known, or the callsign stood in for it, so a livery by registration
  // is tried first. Replacing a real one needs the stricter proof of dbaseChange.
  if (aircraft.registration.empty() ||
      (aircraft.registration == aircraft.callsign && aircraft.registration != registration)) {
    unchanged = !regcodeLiveryChange(aircraft, registration);
  } else if (aircraft.registration != registration) {
    unchanged = !dbaseChange(aircraft, report);
  }
  // Set last, because both checks above compare the report with what the aircraft had before.
  aircraft.registration = registration;
  return unchanged;
}

void forgetLivery(LiveAircraft& aircraft) {
  // Failures noted for the old livery must not count against the next one.
  gf_creationFailures().forgetLivery(aircraft.hexid);
  aircraft.liveryTitle = {};
  // Back at the starting phase, as the old one went with the livery just dropped.
  aircraft.phase = FlightPhase::birth;
}

}  // namespace qhv
