// The intake of traffic reports: which reports are taken, how a new hexid
// becomes a buffered live aircraft, and how a known aircraft follows a
// change of identity, route or registration.
#include "engine/traffic_intake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "engine/aircraft_types.h"
#include "engine/position_filters.h"
#include "engine/traffic_engine.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"

namespace qhv {

namespace {

constexpr double SECONDS_PER_HOUR = 3600.0;

// Size classes that appear only while their setting is on; the others
// always pass.
struct ClassSwitch {
  SizeClass sizeClass;
  // A pointer to the setting, so that its value is read anew for each report and a change takes
  // effect at once.
  const CheckBoxParameter* setting;
};
const std::array<ClassSwitch, 3> classSwitches{{
    {SizeClass::Light, &LIGHT_AIRCRAFT},
    {SizeClass::HighPerf, &HIGH_PERF_AIRCRAFT},
    {SizeClass::Rotorcraft, &HELICOPTERS},
}};

IntakeLinks defaultLinks;
// Never null: gf_setIntakeLinks puts the defaults back in place of nullptr, so gf_intakeLinks can
// dereference it without a test.
std::atomic<IntakeLinks*> installedLinks{&defaultLinks};

// Seconds to cover DISTANCE_NM at SPEED_KT.
double lf_secondsFor(double DISTANCE_NM, double SPEED_KT) { return DISTANCE_NM / (SPEED_KT / SECONDS_PER_HOUR); }

// Works the same for speeding up and slowing down. From 6 kt, 60 kt is a jump because it is
// tenfold; from 5 kt, which counts as slow, 79 kt passes and 80 kt is a jump.
bool lf_speedJump(double LAST_KT, double NEW_KT) {
  return (LAST_KT > JUMP_SLOW_KT && NEW_KT >= JUMP_FACTOR * LAST_KT) ||
         (NEW_KT > JUMP_SLOW_KT && LAST_KT >= JUMP_FACTOR * NEW_KT) ||
         (LAST_KT <= JUMP_SLOW_KT && NEW_KT >= JUMP_FROM_SLOW_KT) ||
         (NEW_KT <= JUMP_SLOW_KT && LAST_KT >= JUMP_FROM_SLOW_KT);
}

// A steady leg needs fewer reports: one on the same track is taken only when
// the aircraft has come far enough since the last one.
bool lf_thinnedOut(const PositionReport& LAST, const PositionReport& P, double SINCE_S) {
  const double speed = P.groundSpeed;
  const double trackChange = std::abs(gf_angleDifferenceDeg(P.track, LAST.track));
  // In the air only fast, straight flight is thinned: above 120 kt with a track change of at most
  // 1 degree. At 360 kt the aircraft covers 0.1 NM per second, so the 450 m step takes about 2.4 s
  // and reports up to that age are dropped.
  if (P.airborne) {
    if (speed <= THIN_AIRBORNE_ABOVE_KT || trackChange > THIN_AIRBORNE_TRACK_DEG) return false;
    return SINCE_S <= lf_secondsFor(THIN_AIRBORNE_STEP_NM, speed);
  }
  if (speed > THIN_GROUND_UPTO_KT || trackChange > THIN_GROUND_TRACK_DEG) return false;
  // At 10 kt the 20 m step takes about 3.9 s. At 1 kt it would take about 39 s, so the 15 s limit
  // applies. A standing aircraft never covers the step and gets the limit directly, without a
  // division by zero.
  const double wait = speed == 0 ? THIN_GROUND_MAX_S
                                 : std::min(lf_secondsFor(THIN_GROUND_STEP_NM, speed), THIN_GROUND_MAX_S);
  return SINCE_S <= wait;
}

// A report rejected against the aircraft's last queued position.
bool lf_droppedAgainstStream(const LiveAircraft& A, const TrafficReport& T) {
  const double since = T.timestamp - A.lastRecordTime;
  // The interval runs from the last accepted report, not the last received one: after one at 100.0
  // s, a report at 101.0 s is dropped and one at 101.5 s goes on to the next test. Reports older
  // than the last accepted one give a negative interval and are dropped too.
  if (T.timestamp == A.lastRecordTime || since <= MIN_REPORT_INTERVAL_S) return true;
  // Needs a queued position; lf_intakeKnown checks that before calling.
  const PositionReport& last = A.positions.back();
  if (lf_speedJump(last.groundSpeed, T.position.groundSpeed)) return true;
  // While extensions are left, thinning is off and each report that passed the tests above counts.
  return A.extensionsLeft <= 0 && lf_thinnedOut(last, T.position, since);
}

double lf_parkAirportElevation_FT() {
  const auto airport = gf_intakeLinks().parkAirport();
  return airport ? airport->elevation_FT : NO_PARK_AIRPORT_ELEVATION_FT;
}

// Reports from just above the park airport's ground are not believed.
bool lf_nearParkAirportGround(const PositionReport& P) {
  // The band reaches 108 ft to either side of the elevation: at 500 ft, altitudes from 392 to 608
  // ft match. Altitudes of zero or less never match. Without a park airport the elevation is -1000
  // ft, so a positive altitude is always more than 1000 ft away and nothing matches.
  return P.altitude > 0 && P.altitude < NEAR_FIELD_BELOW_FT &&
         std::abs(P.altitude - lf_parkAirportElevation_FT()) <= NEAR_FIELD_FT;
}

// An empty field in a report means nothing new and never wipes a known value.
void lf_takeIfNew(std::string& MINE, const std::string& THEIRS) {
  if (!THEIRS.empty() && THEIRS != MINE) MINE = THEIRS;
}

// A buffered aircraft takes the report's names.
void mergeIdentity(LiveAircraft& A, const AircraftIdentity& T) {
  lf_takeIfNew(A.destination, T.destination);
  lf_takeIfNew(A.origin, T.origin);
  lf_takeIfNew(A.callsign, T.callsign);
  lf_takeIfNew(A.registration, T.registration);
}

void lf_takeRecordIdentity(LiveAircraft& A, const RegistrationRecord& RECORD) {
  // The operator code wins over the airline, so A.airline may afterwards differ from
  // RECORD.airline although it came from this very record.
  A.airline = RECORD.operatorCode.empty() ? RECORD.airline : RECORD.operatorCode;
  A.type = RECORD.type;
  forgetLivery(A);
}

bool lf_recordDiffers(const LiveAircraft& A, const RegistrationRecord& RECORD) {
  return RECORD.airline != A.airline || RECORD.type != A.type;
}

// Complements lf_recordDiffers: once lf_takeRecordIdentity has stored the operator code as the
// airline, the same record still differs by its airline field, and this test keeps it from
// counting as a change again. It also lets a mere difference in type pass when the operator
// matches.
bool lf_operatedByAirline(const LiveAircraft& A, const RegistrationRecord& RECORD) {
  return !RECORD.operatorCode.empty() && RECORD.operatorCode == A.airline;
}

// True when the registration's livery, or else its database record, gave the
// aircraft another livery.
bool regcodeLiveryChange(LiveAircraft& A, const std::string& REGISTRATION) {
  auto& links = gf_intakeLinks();
  // A livery held for the registration takes precedence over the database. If it is the one
  // already worn, nothing changes; otherwise the record, if there is one, supplies airline and
  // type, here without regard to its operator code.
  if (const auto title = links.regcodeLivery(REGISTRATION)) {
    if (*title == A.liveryTitle) return false;
    if (const auto record = links.findDbaseRecord(REGISTRATION)) {
      A.airline = record->airline;
      A.type = record->type;
    }
    forgetLivery(A);
    return true;
  }
  // Compares with the registration held so far, which is why registrationCheck stores the new one
  // only afterwards.
  if (REGISTRATION == A.registration) return false;
  const auto record = links.findDbaseRecord(REGISTRATION);
  if (!record || !lf_recordDiffers(A, *record) || lf_operatedByAirline(A, *record)) return false;
  lf_takeRecordIdentity(A, *record);
  return true;
}

// True when the new registration's record belongs to the airline that the
// callsign names, and so changed airline and type.
bool dbaseChange(LiveAircraft& A, const TrafficReport& T) {
  const auto record = gf_intakeLinks().findDbaseRecord(T.identity.registration);
  if (!record || !lf_recordDiffers(A, *record) || lf_operatedByAirline(A, *record)) return false;
  // A scratch object works out the airline from the reported callsign without touching the
  // aircraft.
  AircraftData named;
  named.callsign = T.identity.callsign;
  if (!named.airlineFromCallsign()) return false;
  // The callsign's airline must be the record's airline or its operator; otherwise registration
  // and callsign disagree and the aircraft keeps its identity.
  if (named.airline != record->airline && (record->operatorCode.empty() || named.airline != record->operatorCode))
    return false;
  lf_takeRecordIdentity(A, *record);
  return true;
}

void lf_setGroundTaxi(LiveAircraft& A) {
  // Airborne aircraft and those parking or parked keep their phase when the route changes. The
  // others taxi on along their present heading.
  if (!A.onGround || A.phase == FlightPhase::parking || A.phase == FlightPhase::parked) return;
  A.targetHeading = A.heading;
  A.phase = FlightPhase::taxi;
}

// Catches an aircraft that is already live under another hexid. The type is compared as reported,
// before createFromTraffic completes it. Reports without a callsign are never taken as duplicates,
// or nameless aircraft of one type would shut each other out.
bool lf_callsignTaken(const TrafficEngine& ENGINE, const AircraftIdentity& T) {
  if (T.callsign.empty()) return false;
  return std::any_of(ENGINE.liveAircraft.begin(), ENGINE.liveAircraft.end(), [&T](const LiveAircraft& A) {
    return A.callsign == T.callsign && A.type == T.type;
  });
}

bool lf_blockedCallsign(const std::string& CALLSIGN) {
  if (CALLSIGN.empty()) return false;
  return BLOCK_CALLSIGN.value == CALLSIGN;
}

void lf_intakeKnown(TrafficEngine& ENGINE, LiveAircraft& A, TrafficReport&& T) {
  // An aircraft that is being respawned or removed ignores reports altogether.
  if (A.simState == SimState::liveryrespawn || A.simState == SimState::removingfromsim) return;
  // The stream tests need a last position to compare with, so an empty queue skips them.
  if (!A.positions.empty() && lf_droppedAgainstStream(A, T)) return;
  // Applies only in the buffer state; later, an aircraft may well report from the field.
  if (A.simState == SimState::buffer && lf_nearParkAirportGround(T.position)) return;
  if (!respawnCheck(ENGINE, A, T)) return;
  // Set only for reports that got past all the tests, since the next interval is measured from
  // here.
  A.lastRecordTime = T.timestamp;
  decodeExisting(ENGINE, A, T.position);
}

}  // namespace

bool IntakeLinks::isKnownType(std::string_view TYPE) const { return !TYPE.empty(); }
std::optional<RegistrationRecord> IntakeLinks::findDbaseRecord(std::string_view /*REGISTRATION*/) const {
  return std::nullopt;
}
std::optional<std::string_view> IntakeLinks::regcodeLivery(std::string_view /*REGISTRATION*/) const {
  return std::nullopt;
}
void IntakeLinks::forgetCachedLivery(uint32_t /*HEXID*/) {}
std::optional<ParkAirportFacts> IntakeLinks::parkAirport() const { return std::nullopt; }
void IntakeLinks::ghostCheck(TrafficEngine& /*ENGINE*/, const std::string& /*CALLSIGN*/) {}
bool IntakeLinks::isGhostOfLive(const TrafficEngine& /*ENGINE*/, const std::string& /*CALLSIGN*/) const {
  return false;
}
void IntakeLinks::liveryRespawn(TrafficEngine& /*ENGINE*/, LiveAircraft& /*AIRCRAFT*/) {}

IntakeLinks& gf_intakeLinks() { return *installedLinks.load(); }
void gf_setIntakeLinks(IntakeLinks* LINKS) { installedLinks = LINKS ? LINKS : &defaultLinks; }

void trafficIntake(TrafficEngine& ENGINE, TrafficReport&& REPORT) {
  if (LiveAircraft* known = ENGINE.findLive(REPORT.hexid)) {
    lf_intakeKnown(ENGINE, *known, std::move(REPORT));
    return;
  }
  // Only unknown hexids get this far, so a known aircraft is never stopped by its own callsign or
  // by the blocked one.
  if (lf_callsignTaken(ENGINE, REPORT.identity)) return;
  // A blocked callsign never becomes a live aircraft again.
  if (lf_blockedCallsign(REPORT.identity.callsign)) return;
  createFromTraffic(ENGINE, std::move(REPORT));
}

void createFromTraffic(TrafficEngine& ENGINE, TrafficReport&& REPORT) {
  auto& links = gf_intakeLinks();
  // A reference into the report, so a type filled in below travels on to newLiveAircraft.
  auto& type = REPORT.identity.type;
  const auto record = links.findDbaseRecord(REPORT.identity.registration);
  if (type.empty() && record) type = record->type;
  // A type that is reported but unknown is replaced by the record's. That replacement is not
  // tested again; only an empty one ends the attempt.
  if (!links.isKnownType(type)) {
    if (!record || record->type.empty()) return;
    type = record->type;
  }
  newLiveAircraft(ENGINE, std::move(REPORT));
}

void newLiveAircraft(TrafficEngine& ENGINE, TrafficReport&& REPORT) {
  const SizeClass sizeClass = gf_aircraftTypes().sizeClass(REPORT.identity.type);
  for (const auto& classSwitch : classSwitches) {
    // A class missing from the table matches no entry and passes.
    if (classSwitch.sizeClass == sizeClass && !classSwitch.setting->value.load()) return;
  }
  if (lf_nearParkAirportGround(REPORT.position)) return;
  // Only the identity is moved out, so the report's hexid, position and timestamp can still be
  // read below.
  AircraftIdentity identity = std::move(REPORT.identity);
  identity.coupledCallsign1 = identity.callsign;
  identity.coupledCallsign2.clear();
  identity.coupledSearched = false;
  AircraftData data(std::move(identity));
  data.hexid = REPORT.hexid;
  data.turnRate = data.baseTurnRate;
  const auto& rates = gf_sizeClassConstants(data.sizeClass);
  data.maxClimbStep = rates.maxClimbStepFtPerTick;
  data.standSpeed = rates.standSpeedKt;
  // Appending may move the whole vector, so no pointer or reference to a live aircraft may be kept
  // across this call.
  ENGINE.liveAircraft.emplace_back(std::move(data), REPORT.position, REPORT.timestamp);
}

bool respawnCheck(TrafficEngine& ENGINE, LiveAircraft& AIRCRAFT, const TrafficReport& REPORT) {
  // During take-off and landing the position is used but identity and route stay as they are, so
  // no respawn can interrupt the manoeuvre.
  if (AIRCRAFT.takeOffMode || AIRCRAFT.landing) return true;
  // A buffered aircraft simply takes over the names, without a respawn.
  if (AIRCRAFT.simState == SimState::buffer) {
    mergeIdentity(AIRCRAFT, REPORT.identity);
    return true;
  }
  if (AIRCRAFT.simState != SimState::active || AIRCRAFT.phase == FlightPhase::pushing_back ||
      AIRCRAFT.extensionsLeft >= 1)
    return true;
  // When the route has changed, && skips registrationCheck, and a new registration is left to a
  // later report.
  const bool unchanged = updateRoute(AIRCRAFT, REPORT) && registrationCheck(AIRCRAFT, REPORT);
  const std::string& callsign = REPORT.identity.callsign;
  // A callsign that merely repeats the registration held by the aircraft does not count as new.
  const bool newCallsign = !callsign.empty() && callsign != AIRCRAFT.callsign && callsign != AIRCRAFT.registration;
  if (newCallsign) {
    auto& links = gf_intakeLinks();
    // A trailing underscore marks a ghost's name. Reading the last character is valid because
    // newCallsign implies that the callsign is not empty.
    if (callsign.back() != '_') {
      links.ghostCheck(ENGINE, callsign);
    } else if (links.isGhostOfLive(ENGINE, callsign)) {
      // The report ends here before its callsign is taken, though route or registration changes
      // made above remain.
      return false;
    }
    AIRCRAFT.callsign = callsign;
    AIRCRAFT.coupledCallsign1 = callsign;
    AIRCRAFT.coupledCallsign2.clear();
  } else if (unchanged) {
    return true;
  }
  // With the setting off, the aircraft keeps the new identity but is not re-created, and the
  // position goes to the stream as usual.
  if (!GUID_CHANGES.value.load()) return true;
  if (LOG.value.load()) gf_log(fmt::format("          {} respawns", AIRCRAFT.identText()));
  gf_intakeLinks().liveryRespawn(ENGINE, AIRCRAFT);
  // The position that set off the respawn is not queued, and lastRecordTime stays as it was.
  return false;
}

bool updateRoute(LiveAircraft& AIRCRAFT, const TrafficReport& REPORT) {
  const auto& t = REPORT.identity;
  bool unchanged = true;
  // Only gaps are filled here. A field just filled equals the report's, so it cannot make the
  // flight look new in the test below.
  for (auto [mine, theirs] : {std::pair{&AIRCRAFT.destination, &t.destination}, std::pair{&AIRCRAFT.origin, &t.origin}}) {
    if (mine->empty() && !theirs->empty()) {
      *mine = *theirs;
      unchanged = false;
    }
  }
  // Both ends must be known and must both differ: from AAA-BBB to BBB-CCC is a new flight, from
  // AAA-BBB to AAA-CCC is not, and the old destination then stays.
  const bool newFlight = !AIRCRAFT.destination.empty() && !t.destination.empty() &&
                         AIRCRAFT.destination != t.destination && !AIRCRAFT.origin.empty() && !t.origin.empty() &&
                         AIRCRAFT.origin != t.origin;
  if (!newFlight) return unchanged;
  const auto airport = gf_intakeLinks().parkAirport();
  // With AAA as the park airport, an aircraft on AAA-BBB that is reported as BBB-AAA keeps its old
  // route: that is the way back to the park airport.
  const bool returnLeg = airport && !airport->iataCode.empty() && AIRCRAFT.origin == airport->iataCode &&
                         AIRCRAFT.origin == t.destination;
  if (returnLeg) return unchanged;
  AIRCRAFT.origin = t.origin;
  AIRCRAFT.destination = t.destination;
  lf_setGroundTaxi(AIRCRAFT);
  return false;
}

bool registrationCheck(LiveAircraft& AIRCRAFT, const TrafficReport& REPORT) {
  const std::string& registration = REPORT.identity.registration;
  if (registration.empty()) return true;
  bool unchanged = true;
  // A registration equal to the callsign is treated like a missing one: a different registration
  // goes through the livery lookup. Any other change must be confirmed by the callsign's airline
  // in dbaseChange.
  if (AIRCRAFT.registration.empty() ||
      (AIRCRAFT.registration == AIRCRAFT.callsign && AIRCRAFT.registration != registration)) {
    unchanged = !regcodeLiveryChange(AIRCRAFT, registration);
  } else if (AIRCRAFT.registration != registration) {
    unchanged = !dbaseChange(AIRCRAFT, REPORT);
  }
  // Stored even when nothing else changed, so the same registration is not examined again with the
  // next report.
  AIRCRAFT.registration = registration;
  return unchanged;
}

void forgetLivery(LiveAircraft& AIRCRAFT) {
  gf_intakeLinks().forgetCachedLivery(AIRCRAFT.hexid);
  AIRCRAFT.liveryTitle = {};
  AIRCRAFT.phase = FlightPhase::birth;
}

}  // namespace qhv
