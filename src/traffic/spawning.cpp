// The buffer stage, the user-surroundings hold-back, the spawn itself, the
// stand of an aircraft born on the ground, and the ghost rules.
#include "traffic/spawning.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "aircraft/user_aircraft.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/creation_failures.h"
#include "liveries/livery_matching.h"
#include "aircraft/park_airport_state.h"
#include "parking/static_parking_program.h"
#include "parking/stand_choice.h"
#include "parking/stand_learning.h"
#include "refdata/aircraft_database.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

constexpr double FT_PER_NM = 6076.11549;
constexpr std::string_view PRIVATE_AIRLINE = "PVT";
// The first pitch of an airborne aircraft: -(3 + 2.2 v / 600) degrees.
constexpr double BASE_AIR_PITCH_DEG = 3.0;
// The rate is in degrees per ft/min: at 600 ft/min of climb it adds 2.2 degrees to the base of 3.
constexpr double AIR_PITCH_PER_FPM = 2.2 / 600.0;
constexpr double MAX_CLIMB_PITCH_FPM = 2400.0;
constexpr double MAX_DESCENT_PITCH_FPM = -3000.0;
constexpr double GROUND_PITCH_DEG = 0.6;

LatLon lf_at(const PositionReport& p) { return {p.latitude, p.longitude}; }

bool lf_endsWithUnderscore(const std::string& text) { return !text.empty() && text.back() == '_'; }

// An angle in degrees brought to -180..180.
double lf_normalisedDeg(double angle) { return gf_wrapped(angle, 360.0); }

// std::fmod keeps the sign of its input, so a negative remainder is raised by a full turn: -90
// degrees, in radians, comes out as 270 degrees.
double lf_normalisedRad(double angle) {
  double a = std::fmod(angle, FULL_TURN_RAD);
  if (a < 0) a += FULL_TURN_RAD;
  return a;
}

// True when the waiting positions hold both ground and airborne reports; an empty stream gives
// false. `bufferStage` then drops the first position and looks again on a later tick, so the
// aircraft starts wholly on the ground or wholly in the air.
bool lf_mixedStream(const LiveAircraft& a) {
  bool airborne = false;
  bool ground = false;
  for (const auto& p : a.positions) (p.airborne ? airborne : ground) = true;
  return airborne && ground;
}

// Creations sent to the simulator and not yet answered: aircraft in
// "adding2sim" that are neither on the adding stack nor in the creation
// queue. A busy simulator answers late; uncounted, they would let the live
// count run past MAX_LIVE_SEL.
std::size_t lf_creationsInFlight(const TrafficState& traffic) {
  // The adding stack holds bare hexids and the creation queue holds whole requests, so both have
  // to be searched for the same aircraft.
  const auto queued = [&traffic](uint32_t hexid) {
    return std::find(traffic.AddingStack.begin(), traffic.AddingStack.end(), hexid) != traffic.AddingStack.end() ||
           std::any_of(traffic.liveCreationQueue.begin(), traffic.liveCreationQueue.end(),
                       [hexid](const CreationRequest& r) { return r.hexid == hexid; });
  };
  return static_cast<std::size_t>(
      std::count_if(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&queued](const LiveAircraft& a) {
        return a.simState == SimState::adding2sim && !a.withdrawn && !queued(a.hexid);
      }));
}

bool lf_roomForOneMore(TrafficState& traffic, const LiveAircraft& a) {
  // The aircraft in "adding2sim" are split over the stack, the queue and those in flight. As
  // `lf_creationsInFlight` leaves out the first two, none of them counts twice.
  const auto count = static_cast<std::size_t>(traffic.activeLiveCount()) + traffic.AddingStack.size() +
                     traffic.liveCreationQueue.size() + lf_creationsInFlight(traffic);
  // The comparison is strict because the newcomer is not counted yet: with a limit of 50, a count
  // of 49 lets it in and 50 does not.
  if (count < static_cast<std::size_t>(MAX_LIVE_SEL.value.load())) return true;
  const UserAircraft user = gf_userAircraft().position();
  // The result is negated: true from `replaceFarthest` refuses the newcomer, false lets it in
  // although the limit is reached.
  return !replaceFarthest(traffic, gf_distanceNm({user.latitude, user.longitude}, lf_at(a.positions.front())));
}

// The registration's database record completes the identity.
void lf_completeIdentity(LiveAircraft& a) {
  if (a.registration.empty()) return;
  const DbaseRecord* record = gf_findDbaseRecord(a.registration);
  if (!record) return;
  a.airline = record->airl;
  a.type = record->type;
  // This must follow the assignment from `airl`: a filled `opr` takes precedence, an empty one
  // leaves `airl` in place.
  if (!record->opr.empty()) a.airline = record->opr;
  a.cargo = record->cargo;
  // An unusable callsign gives way to the registration here, before `bufferStage` tests the
  // callsign and rejects the aircraft if it is still invalid.
  if (!a.isValidCallsign()) a.callsign = a.registration;
}

void lf_dropFirst(LiveAircraft& a) { a.positions.pop_front(); }

// The line along which a buffered aircraft flies, in degrees: its target
// heading once it has been active, else its reported track.
double lf_headingLineDeg(const LiveAircraft& a) {
  // The target heading is in radians, the reported track in degrees. A target of exactly 0 counts
  // as "not set" unless a saved heading is valid, so such an aircraft falls back to its track.
  if (a.savedHeadingValid || a.targetHeading != 0) return a.targetHeading * RAD_TO_DEG;
  return a.positions.front().track;
}

// While the user flies, a spawn is held back as long as its first position
// lies in the user's way; the first position out of it spawns. (Held back
// for good once it had been in the way, an aircraft that passed the user
// would never appear for as long as it is reported.)
bool lf_deferWhileUserAirborne(LiveAircraft& a, const UserAircraft& user) {
  // With the option off nothing is held back, and `deferredNearUser` keeps whatever value it had.
  if (!COLLISION_USER_AIR.value.load()) return false;
  const PositionReport& first = a.positions.front();
  const LatLon userAt{user.latitude, user.longitude};
  const double d = gf_distanceNm(userAt, lf_at(first));
  bool inTheWay = false;
  if (first.airborne) {
    if (d <= DEFER_AIR_RANGE_NM && std::abs(first.altitude - user.altitude) < DEFER_AIR_HEIGHT_FT) {
      // The angle between the aircraft's line of flight and the line from the user to the
      // aircraft. Near 0 it flies away from the user, near 180 towards the user.
      const double g = lf_normalisedDeg(lf_headingLineDeg(a) - gf_bearing(userAt, lf_at(first)) * RAD_TO_DEG);
      // Distance times sine is how far the aircraft's line of flight passes from the user. At 4 NM
      // and 5 degrees that is about 2,100 ft, in the way; at 10 degrees about 4,200 ft, just clear
      // of the 4,000 ft limit. The sine treats approaching and departing aircraft alike.
      inTheWay = d * std::abs(std::sin(g * DEG_TO_RAD)) * FT_PER_NM <= DEFER_AIR_TRACK_FT;
    }
  } else if (d <= DEFER_GROUND_RANGE_NM && user.altitudeAboveGround < DEFER_GROUND_USER_HEIGHT_FT) {
    // On the ground the user's own heading is the reference line, so the result is the aircraft's
    // sideways distance from it, ahead or behind. At 1 NM and 4 degrees this is about 424 ft,
    // within the 500 ft limit.
    const double g = lf_normalisedDeg((gf_bearing(userAt, lf_at(first)) - user.heading) * RAD_TO_DEG);
    inTheWay = d * std::abs(std::sin(g * DEG_TO_RAD)) * FT_PER_NM <= DEFER_GROUND_TRACK_FT;
  }
  // The flag outlives this call: if the user is on the ground at a later try,
  // `lf_deferWhileUserOnGround` applies stricter conditions to an aircraft marked here.
  a.deferredNearUser = inTheWay;
  if (!inTheWay) return false;
  lf_dropFirst(a);
  return true;
}

// Holds back a spawn while the user is on the ground. The flag set during the user's flight is
// only read here; `spawnLiveAc` clears it once the aircraft goes on to the adding stack.
bool lf_deferWhileUserOnGround(LiveAircraft& a, const UserAircraft& user) {
  const PositionReport& first = a.positions.front();
  const double distanceM = gf_distanceNm({user.latitude, user.longitude}, lf_at(first)) * M_PER_NM;
  const bool userSlow = user.groundVelocity <= DEFER_SLOW_KT;
  // An unmarked aircraft passes at once. A marked one needs a slow user, and must itself be
  // airborne or slow and at least 500 m away: at 5 kt and 300 m it is still held back, while an
  // unmarked one would go on to the next test.
  const bool clear =
      !a.deferredNearUser ||
      (userSlow && (first.airborne || (first.groundSpeed <= DEFER_SLOW_KT && distanceM >= DEFER_FAR_M)));
  if (clear) {
    // Even a clear aircraft must be more than 150 m away when it starts on the ground and the
    // ground option is on.
    if (first.airborne || !COLLISION_USER_GND.value.load() || distanceM > DEFER_NEAR_M) return false;
  }
  lf_dropFirst(a);
  return true;
}

// Step 2 of the spawn: a standing second position makes the first stand too.
void lf_settleStationary(LiveAircraft& a) {
  // Reads the second position without a check, so the caller must guarantee two; `spawnLiveAc`
  // does.
  auto& p = a.positions;
  // The second report decides in both directions: if it moves, a standing mark on the first is
  // taken back, which later steers the stand search in `standAtBirth`.
  if (!p[1].stationary) {
    p[0].stationary = false;
    return;
  }
  p[0].stationary = true;
  p[0].groundSpeed = 0;
  p[1].groundSpeed = 0;
  if (p.size() > 2 && p[2].stationary) p[2].groundSpeed = 0;
}

// The livery: the hexid's cached one, else matching. False when none exists.
bool lf_chooseLivery(LiveAircraft& a) {
  // A title already present is kept, so neither the cache nor the matching can replace it.
  if (!a.liveryTitle.empty()) return true;
  auto& failures = gf_creationFailures();
  a.liveryTitle = failures.cachedLivery(a.hexid);
  if (!a.liveryTitle.empty()) return true;
  matchLivery(a, failures.failedLiveries());
  if (a.liveryTitle.empty()) {
    // The model is recorded as failed only when a registration is known. `bufferStage` asks for
    // the same key and turns such an aircraft away before it gets to the matching again.
    if (!a.registration.empty()) failures.addFailedModel(a.modelKey());
    a.erase = true;
    return false;
  }
  failures.cacheLivery(a.hexid, a.liveryTitle);
  return true;
}

// Makes the aircraft a parked one before it exists in the simulator: stand data, phase and timers
// are set, the stand is marked occupied, and the first position is moved onto the stand.
void lf_parkAtBirth(LiveAircraft& a, const Stand& stand) {
  a.standLatitude = stand.latitude;
  a.standLongitude = stand.longitude;
  a.standHeading = stand.heading;
  a.standNumber = stand.number;
  a.cargoStand = stand.cargo;
  a.previousPhase = a.phase;
  a.phase = FlightPhase::parked;
  auto& park = gf_parkAirport();
  if (Stand* s = park.standByNumber(stand.number)) s->occupied = true;
  a.parkedSince = std::chrono::steady_clock::now();
  a.lastStandDistance = 0;
  a.driftCount = 0;
  learnStandCargo(park, a);
  // The later reports are discarded, so from here on the aircraft has a single position. Code that
  // runs afterwards must not read a second one.
  a.positions.resize(1);
  PositionReport& first = a.positions.front();
  first.latitude = stand.latitude;
  first.longitude = stand.longitude;
  first.track = stand.heading * RAD_TO_DEG;
  const WeekTime now = gf_run().weekNow.load();
  // The hexid is noted for this week time only if the stand option was added.
  if (lt_addStandOption(park.parkStands, true, a.standNumber, a, now, false, false))
    noteHexidSlot(park, now, static_cast<int32_t>(a.hexid), true);
  checkMaxPark(true);
}

double lf_firstPitchRad(const PositionReport& first) {
  if (!first.airborne) return GROUND_PITCH_DEG * DEG_TO_RAD;
  const double vs = first.verticalSpeed;
  // Descent is halved after its limit. A climb of 2,400 ft/min or more gives -(3 + 8.8) = -11.8
  // degrees, nose up; a descent of 3,000 ft/min counts as -1,500 and gives -(3 - 5.5) = +2.5
  // degrees, nose down.
  const double v = vs > 0 ? std::min(vs, MAX_CLIMB_PITCH_FPM) : std::max(vs, MAX_DESCENT_PITCH_FPM) / 2;
  return -(BASE_AIR_PITCH_DEG + AIR_PITCH_PER_FPM * v) * DEG_TO_RAD;
}

// The order of the tests matters: a saved heading wins over the stand's, and both return before
// the second position is read, which a parked aircraft no longer has.
double lf_firstHeadingRad(const LiveAircraft& a) {
  const auto& p = a.positions;
  if (a.savedHeadingValid) return lf_normalisedRad(a.savedHeading);
  if (a.phase == FlightPhase::parked) return lf_normalisedRad(a.standHeading);
  // With a standing second position the two points lie too close together for a useful bearing, so
  // the reported track is taken.
  if (p[1].stationary) return lf_normalisedRad(p[0].track * DEG_TO_RAD);
  return lf_normalisedRad(gf_bearing(lf_at(p[0]), lf_at(p[1])));
}

// The stream shows an aircraft standing on the ground, as `standAtBirth`
// takes it: its first position stands, or the second is slow and the last
// lies near the first.
bool lf_standing(const LiveAircraft& a) {
  const auto& p = a.positions;
  const PositionReport& first = p.front();
  if (first.airborne) return false;
  if (first.stationary || first.groundSpeed == 0) return true;
  return p.size() >= 2 && p[1].groundSpeed <= BIRTH_SLOW_KT &&
         gf_distanceNm(lf_at(first), lf_at(p.back())) * M_PER_NM <= BIRTH_LAST_WITHIN_M;
}

// Checks the stands listed as adjacent for active live aircraft that are parked or pushing back.
// The distance is measured between the two stands, not between reported positions, and is compared
// with the scaled sum of both half spans.
bool lf_adjacentLiveTouches(const TrafficState& traffic, const LiveAircraft& a, const Stand& stand) {
  for (const int32_t m : stand.adjacent) {
    for (const auto& e : traffic.liveAircraft) {
      // An entry with the same callsign is skipped, so the aircraft cannot block itself.
      if (e.standNumber != m || e.simState != SimState::active || e.callsign == a.callsign) continue;
      if (e.phase != FlightPhase::parked && e.phase != FlightPhase::pushing_back) continue;
      const Stand* other = gf_parkAirport().standByNumber(m);
      if (!other) continue;
      const double d = gf_distanceNm({other->latitude, other->longitude}, {stand.latitude, stand.longitude});
      if (d < STAND_CLEARANCE_FACTOR * (e.halfSpan + a.halfSpan)) return true;
    }
  }
  return false;
}

}  // namespace

// One call ends in one of four ways: the aircraft waits unchanged, loses its first position and
// tries again later, is marked for erasing, or is passed to `spawnLiveAc`.
void bufferStage(TrafficState& traffic, LiveAircraft& a) {
  if (a.positions.empty()) {
    a.erase = true;
    return;
  }
  const PositionReport& first = a.positions.front();
  // For a first position due at tick 1000, an airborne or standing aircraft is handled from tick
  // 900, one moving on the ground from tick 700.
  const int32_t lead = (first.airborne || first.groundSpeed == 0) ? AIRBORNE_LEAD_TICKS : GROUND_LEAD_TICKS;
  if (traffic.tickCount.load() < first.dueTick - lead) return;
  // A spawn needs two positions. This is tested only once the first is nearly due, so that further
  // reports have time to arrive.
  if (a.positions.size() == 1) {
    a.erase = true;
    return;
  }
  // A ghost that `ghostCheck` has removed stays out under that callsign, as long as the name is in
  // the list.
  if (lf_endsWithUnderscore(a.callsign) &&
      std::find(traffic.ghostCallsigns.begin(), traffic.ghostCallsigns.end(), a.callsign) !=
          traffic.ghostCallsigns.end()) {
    a.erase = true;
    return;
  }
  if (lf_mixedStream(a)) {
    lf_dropFirst(a);
    return;
  }
  if (deferNearUser(a)) return;
  // Only newborn aircraft give way to the backlog; one coming back for another livery has a later
  // phase and passes. Dropping the position makes the aircraft wait for its next report instead of
  // losing it.
  if (traffic.liveCreationQueue.size() >= CREATION_BACKLOG_REQUESTS && a.phase == FlightPhase::birth) {
    lf_dropFirst(a);
    return;
  }
  // A limit of 0 is tested first, so `lf_roomForOneMore`, which may call `replaceFarthest`, is not
  // run at all then.
  if (MAX_LIVE_SEL.value.load() == 0 || !lf_roomForOneMore(traffic, a)) {
    a.erase = true;
    return;
  }
  const std::string blocked = BLOCK_CALLSIGN.value.get();
  if (!blocked.empty() && blocked == a.callsign) {
    a.erase = true;
    return;
  }
  lf_completeIdentity(a);
  // This must come after the database lookup: the callsign is consulted only if no airline is
  // known by then, and the private code is the last resort.
  if (a.airline.empty() && !a.airlineFromCallsign()) a.airline = PRIVATE_AIRLINE;
  const bool ghost = lf_endsWithUnderscore(a.callsign) && isGhostOfLive(traffic, a.callsign);
  if (a.isValidCallsign() && !gf_creationFailures().isFailedModel(a.modelKey()) && !ghost) {
    // The spawn may still leave the aircraft in "buffer", for instance when it found no stand, and
    // it then comes through here again.
    spawnLiveAc(traffic, a);
    return;
  }
  a.erase = true;
}

bool deferNearUser(LiveAircraft& a) {
  if (a.positions.empty()) return false;
  const UserAircraft user = gf_userAircraft().position();
  if (gf_run().userOnGround.load()) return lf_deferWhileUserOnGround(a, user);
  return lf_deferWhileUserAirborne(a, user);
}

void spawnLiveAc(TrafficState& traffic, LiveAircraft& a) {
  if (a.positions.size() < 2) {
    gf_logWarning(fmt::format("{} sz:{}", "spawnLiveAc", a.positions.size()));
    return;
  }
  // This must precede the livery and stand steps, because `lf_standing` and `standAtBirth` both
  // rely on the corrected standing mark.
  lf_settleStationary(a);
  // An aircraft that already had a phase, such as one re-created with another livery, keeps it and
  // skips livery choice, keep-out test and stand search.
  if (a.phase == FlightPhase::birth) {
    if (!lf_chooseLivery(a)) return;
    // Removed for the max-park limit and still standing at its stand: it
    // stays out, or it would push the next-longest parked one out in turn.
    if (gf_keptOutParked(a.hexid, lf_at(a.positions.front()), lf_standing(a))) {
      a.erase = true;
      return;
    }
    if (a.positions.front().airborne) {
      a.previousPhase = a.phase;
      a.phase = FlightPhase::flying;
    } else if (const auto stand = standAtBirth(traffic, a)) {
      lf_parkAtBirth(a, *stand);
    } else if (!a.erase) {
      // Standing on the ground without a stand: it is not shown as taxiing but gives up one
      // position and stays in "buffer" for another try.
      if (a.positions.size() >= 2 && a.positions[1].stationary) {
        lf_dropFirst(a);
        return;
      }
      a.previousPhase = a.phase;
      a.phase = FlightPhase::taxi;
    }
  }
  // `standAtBirth` can refuse the aircraft by setting this mark while returning no stand, so it
  // must be tested before anything is queued.
  if (a.erase) return;
  traffic.twinCheckQueue.push_back(a.hexid);
  // Read only now because parking rewrites the first position; the values below are then the
  // stand's.
  const PositionReport& first = a.positions.front();
  a.latitude = first.latitude;
  a.longitude = first.longitude;
  a.altitude = first.altitude;
  a.pitch = lf_firstPitchRad(first);
  a.bank = first.bankValid ? first.bank : 0;
  // Converts feet per minute to feet per second: 1,800 becomes 30.
  a.verticalSpeedFps = first.verticalSpeed / 60;
  a.trueAirspeed = first.trueAirspeed;
  // A parked aircraft keeps only its first position: its heading is the stand's.
  a.heading = a.positions.size() >= 2 || a.savedHeadingValid || a.phase == FlightPhase::parked
                  ? lf_firstHeadingRad(a)
                  : lf_normalisedRad(first.track * DEG_TO_RAD);
  if (first.airborne) a.headingRate = 0;
  a.deferredNearUser = false;
  // State and stack entry belong together: `createFromAddingStack` ignores a hexid whose aircraft
  // is not in this state.
  a.simState = SimState::adding2sim;
  traffic.AddingStack.push_back(a.hexid);
  if (!lf_endsWithUnderscore(a.callsign)) ghostCheck(traffic, a.callsign);
}

// Returns a copy of the stand. No stand has two meanings, told apart by `erase`: unset, the
// aircraft may still appear elsewhere; set, it must not appear.
std::optional<Stand> standAtBirth(TrafficState& traffic, LiveAircraft& a) {
  auto& park = gf_parkAirport();
  const Airport& airport = park.currentParkAirport;
  if (park.parkStands.empty() || airport.code.empty()) return std::nullopt;
  const auto& p = a.positions;
  const PositionReport& first = p.front();
  if (gf_distanceNm(lf_at(first), airport.position()) > BIRTH_AIRPORT_RANGE_NM) return std::nullopt;
  LatLon at = lf_at(first);
  // A first position that still moves is accepted only if the second is slow and the last lies
  // within 35 m of the first. The search then starts from the last position, nearest to where the
  // aircraft comes to rest.
  if (!first.stationary) {
    const PositionReport& last = p.back();
    const bool slowSecond = p.size() >= 2 && p[1].groundSpeed <= BIRTH_SLOW_KT;
    if (!slowSecond || gf_distanceNm(lf_at(first), lf_at(last)) * M_PER_NM > BIRTH_LAST_WITHIN_M) return std::nullopt;
    at = lf_at(last);
  }
  Stand* stand = findFreeStand(park, at, a, BIRTH_STAND_SEARCH_M / M_PER_NM, first.stationary);
  if (!stand) return std::nullopt;
  if (stand->name == park.reservedStandName) return std::nullopt;
  const UserAircraft user = gf_userAircraft().position();
  if (stand->name == gf_standNameAt({user.latitude, user.longitude})) return std::nullopt;
  // The adjacent stands are checked only after the conflict at the stand itself was settled in
  // this aircraft's favour.
  if (!settleStandConflict(traffic, stand->number, a.callsign) || lf_adjacentLiveTouches(traffic, a, *stand)) {
    a.erase = true;
    return std::nullopt;
  }
  makeWayAtStand(traffic, a, *stand);
  a.positions.front().stationary = true;
  a.positions.front().groundSpeed = 0;
  return *stand;
}

// Handles the case where the ghost appeared first; `isGhostOfLive` covers the other order, a ghost
// arriving after the real aircraft. At most one ghost is removed per call.
void ghostCheck(TrafficState& traffic, const std::string& callsign) {
  const std::string ghostName = callsign + "_";
  for (auto& g : traffic.liveAircraft) {
    if (g.simState == SimState::removingfromsim || g.callsign != ghostName) continue;
    if (LOG.value.load()) {
      if (g.phase == FlightPhase::parked)
        gf_log(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}", standLabel(g.standNumber),
                           g.callsign, callsign));
      else
        gf_log(fmt::format("          {:8} is a ghost and will be removed, continue with {}", g.callsign, callsign));
    }
    traffic.ghostCallsigns.push_back(g.callsign);
    removeAircraftFromSim(traffic, g);
    return;
  }
}

bool isGhostOfLive(const TrafficState& traffic, const std::string& callsign) {
  // Without this test `size() - 1` would wrap around, and the empty name would match a live
  // aircraft that has no callsign.
  if (callsign.empty()) return false;
  // The last character is cut whatever it is ("ABC12_" gives "ABC12"), so the caller must have
  // checked for the underscore.
  const std::string named = callsign.substr(0, callsign.size() - 1);
  return std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&named](const LiveAircraft& a) {
    return a.callsign == named && a.simState != SimState::removingfromsim;
  });
}

}  // namespace qhv
