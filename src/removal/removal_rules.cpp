// The removal rules and the make-way, static, parked and live-count rules
// built on them.
#include "removal/removal_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "aircraft/user_aircraft.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

bool lf_logOn() { return LOG.value.load(); }

// Removal log entries beyond this many are pruned of the ones past their
// quiet time.
constexpr std::size_t LOGGED_REMOVALS_KEPT = 512;

LatLon lf_position(const LiveAircraft& a) { return {a.latitude, a.longitude}; }
LatLon lf_standPosition(const SimAircraft& a) { return {a.standLatitude, a.standLongitude}; }
LatLon lf_position(const Stand& s) { return {s.latitude, s.longitude}; }

// Live and static aircraft share one id range: ids above the limit are live, the limit itself and
// those below are static. Queue choice and stand release depend on this split.
bool lf_isLive(const SimAircraft& a) { return a.hexid > STATIC_ID_LIMIT; }

// An aircraft in phase pushed_back no longer counts here, whereas settleStandConflict still counts
// it.
bool lf_parkedOrPushing(const LiveAircraft& a) {
  return a.phase == FlightPhase::parked || a.phase == FlightPhase::pushing_back;
}

// The two aircraft's span circles, widened by the clearance factor, overlap
// over DISTANCE_NM.
bool lf_touches(double distanceNm, double halfSpanA, double halfSpanB) {
  // The comparison is strict, so aircraft at exactly the limit do not touch. Half spans of 0.01
  // and 0.02 nm touch below 0.03 nm times the clearance factor.
  return distanceNm < STAND_CLEARANCE_FACTOR * (halfSpanA + halfSpanB);
}

// Takes the hexid's request out of QUEUE (one request); true when there was one.
bool lf_eraseOneRequest(std::deque<CreationRequest>& queue, uint32_t hexid) {
  const auto it = std::find_if(queue.begin(), queue.end(), [hexid](const CreationRequest& r) { return r.hexid == hexid; });
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

// A creation that has not reached the simulator link is taken back: the
// aircraft is still on the adding stack, or its request still waits in its
// own kind's queue.
bool lf_takeBackCreation(TrafficState& traffic, const SimAircraft& a) {
  // The id selects the queue. A live aircraft is looked for on the adding stack first and in the
  // live queue only when it isn't there. False means neither place holds it, so the creation can
  // no longer be stopped from here.
  if (lf_isLive(a)) {
    auto& stack = traffic.AddingStack;
    if (const auto it = std::find(stack.begin(), stack.end(), a.hexid); it != stack.end()) {
      stack.erase(it);
      return true;
    }
    return lf_eraseOneRequest(traffic.liveCreationQueue, a.hexid);
  }
  return lf_eraseOneRequest(traffic.staticCreationQueue, a.hexid);
}

void lf_takeOutWithdrawnStatic(TrafficState& traffic) {
  // Erases records from the container, so it must not run inside a loop over staticAircraft;
  // callers mark records during the loop and call this after it.
  std::erase_if(traffic.staticAircraft, [](const StaticAircraft& s) { return s.withdrawn; });
}


// The empty check comes first because back() on an empty string is undefined.
bool lf_endsWithUnderscore(const std::string& text) { return !text.empty() && text.back() == '_'; }

// The live records that GOES picks are taken out; the stands they held are freed.
template <typename Goes>
void lf_takeOutLive(TrafficState& traffic, Goes goes) {
  // Stands are released before the erase because releaseHeldStand needs the record itself and
  // compares it with the others in the list. The predicate runs in both passes and must give the
  // same answer each time.
  for (const LiveAircraft& a : traffic.liveAircraft)
    if (goes(a)) releaseHeldStand(traffic, a);
  std::erase_if(traffic.liveAircraft, goes);
}

// Drops the last character whatever it is: "ABC12_" becomes "ABC12", but "ABC12" becomes "ABC1".
// Callers therefore test for the underscore separately.
std::string lf_withoutLast(const std::string& text) { return text.empty() ? text : text.substr(0, text.size() - 1); }

}  // namespace

// Ends an aircraft according to how far its creation has come. It only sets flags and states and
// edits the queues, and never erases the aircraft record, so callers may use it while looping over
// the aircraft lists. Repeated calls are harmless, because the flags and states set here lead to
// an early return or to the same result.
void removeAircraftFromSim(TrafficState& traffic, SimAircraft& a) {
  if (a.simState == SimState::buffer) {
    a.erase = true;
    return;
  }
  // The removal is already promised for the moment the object exists, so nothing more is to be
  // done.
  if (a.removeWhenCreated) return;
  if (a.simState == SimState::adding2sim) {
    // Taken back in time, the aircraft never reaches the simulator and its record can be dropped
    // as withdrawn. Otherwise there is no object to remove yet, and the flag postpones the removal
    // until creation completes.
    if (lf_takeBackCreation(traffic, a))
      a.withdrawn = true;
    else
      a.removeWhenCreated = true;
    return;
  }
  // Its removal is queued already: once is enough. A respawning aircraft's
  // object is being removed too; it now stays removed.
  if (a.simState == SimState::removingfromsim) return;
  if (a.simState == SimState::liveryrespawn) {
    a.simState = SimState::removingfromsim;
    return;
  }
  // Only a live aircraft frees its stand here; removing a static one leaves the occupied flag as
  // it is. The phase isn't checked, unlike in releaseHeldStand.
  if (lf_isLive(a) && a.standNumber != 0) {
    if (Stand* stand = gf_parkAirport().standByNumber(a.standNumber)) stand->occupied = false;
  }
  a.simState = SimState::removingfromsim;
  // The removal queue holds simulator object ids, not hexids. With id 0 nothing can be queued, yet
  // the state has already changed to removingfromsim.
  if (a.objectId != 0) {
    traffic.removalQueue.push_back(a.objectId);
  } else {
    gf_logWarning(fmt::format("{} removing act {}, with objectid=0 ?", "removeAircraftFromSim", a.logText()));
  }
}

void gf_logLiveRemoval(const LiveAircraft& a, std::string_view why) {
  // With logging off the function leaves loggedRemovals untouched, so unlogged removals start no
  // quiet time.
  if (!lf_logOn()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto quiet = std::chrono::duration<double>(REMOVAL_LOG_QUIET_S);
  // Pruning starts above 512 entries and drops only those past their quiet time, so the map can
  // stay larger while many entries are recent.
  if (loggedRemovals.size() > LOGGED_REMOVALS_KEPT)
    std::erase_if(loggedRemovals, [&](const auto& entry) { return now - entry.second > quiet; });
  // The key joins the hexid and the reason text. A reason with a changing number makes a new key:
  // "parked too long (61 min)" and "parked too long (62 min)" are logged separately. For a known
  // key try_emplace keeps the old time, which the check below needs.
  auto [it, first] = loggedRemovals.try_emplace(fmt::format("{:x} {}", a.hexid, why), now);
  if (!first) {
    // The quiet time runs from the last written line; a suppressed one does not extend it.
    if (now - it->second <= quiet) return;
    it->second = now;
  }
  const std::string where = a.standNumber != 0 ? standLabel(a.standNumber) : std::string();
  gf_log(fmt::format("{:8}{} {:8} removed, {}", where, a.standNumber != 0 ? ":" : " ", a.callsign, why));
}

bool eraseCreationRequest(std::deque<CreationRequest>& queue, const std::string& callsign) {
  if (callsign.empty()) return false;
  const auto before = queue.size();
  // Unlike the lookup by hexid, this drops every request with the callsign.
  std::erase_if(queue, [&callsign](const CreationRequest& r) { return r.callsign == callsign; });
  return queue.size() != before;
}

void releaseHeldStand(TrafficState& traffic, const LiveAircraft& aircraft) {
  // Only a parked aircraft with a stand number is treated as holding its stand; for others the
  // occupied flag is left alone.
  if (aircraft.standNumber == 0 || aircraft.phase != FlightPhase::parked) return;
  // The stand stays occupied while another parked aircraft that isn't leaving has it. Records with
  // the same hexid are not counted as another holder, nor are discarded ones, so two discarded
  // aircraft on one stand don't keep it blocked for each other.
  const bool heldByAnother =
      std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&aircraft](const LiveAircraft& b) {
        return &b != &aircraft && b.hexid != aircraft.hexid && b.standNumber == aircraft.standNumber &&
               b.phase == FlightPhase::parked && b.simState != SimState::removingfromsim && !b.erase && !b.withdrawn;
      });
  if (heldByAnother) return;
  if (Stand* stand = gf_parkAirport().standByNumber(aircraft.standNumber)) stand->occupied = false;
}

void takeOutDiscardedLive(TrafficState& traffic) {
  // Run this only outside loops over liveAircraft, since it erases records. Aircraft with
  // removeWhenCreated or in state removingfromsim stay in the list, because their simulator object
  // still has to be dealt with.
  lf_takeOutLive(traffic, [](const LiveAircraft& a) { return a.erase || a.withdrawn; });
}

namespace {

// The decision over one live aircraft E standing on stand N that a live
// aircraft with CALLSIGN wants: true when the newcomer may have it (E was
// removed where the rules say so).
bool lf_settleWith(TrafficState& traffic, LiveAircraft& e, int32_t standNumber, const std::string& callsign) {
  // The tests below run from specific to general and their order matters: same callsign, then the
  // trailing underscore that marks a ghost, then whether the aircraft was reported at the stand. A
  // false result leaves E untouched.
  const std::string label = standLabel(standNumber);
  if (e.callsign == callsign) {
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", label, e.callsign,
                         callsign));
    removeAircraftFromSim(traffic, e);
    return true;
  }
  // The newcomer is the ghost of the aircraft standing there, for example "ABC12_" against
  // "ABC12", so the existing one keeps the stand.
  if (lf_withoutLast(callsign) == e.callsign && lf_endsWithUnderscore(callsign)) return false;
  // A ghost yields to its own plain callsign and to any other callsign without an underscore:
  // "ABC12_" makes room for "ABC12" and also for "XYZ7".
  if ((lf_endsWithUnderscore(e.callsign) && lf_withoutLast(e.callsign) == callsign) ||
      (lf_endsWithUnderscore(e.callsign) && !lf_endsWithUnderscore(callsign))) {
    if (lf_logOn()) gf_log(fmt::format("{:8}: {:8} ghost, replace by {}", label, e.callsign, callsign));
    removeAircraftFromSim(traffic, e);
    return true;
  }
  // The reverse case: a ghost never displaces an aircraft with a plain callsign.
  if (lf_endsWithUnderscore(callsign) && !lf_endsWithUnderscore(e.callsign)) return false;
  // From here both callsigns are ghosts or both are plain, so the names no longer decide. An
  // aircraft reported at the stand keeps it; one that was not gives way.
  if (e.reportedAtStand) return false;
  if (lf_logOn())
    gf_log(fmt::format("{:8}: {:8} removed because another live {} wants the stand ...", label, e.callsign,
                       callsign));
  removeAircraftFromSim(traffic, e);
  return true;
}

// A static aircraft on the stand where AIRCRAFT parks makes way.
void lf_makeWay(TrafficState& traffic, StaticAircraft& s, const AircraftData& aircraft, const Stand& stand) {
  // Affects only the log text; the static aircraft makes way whether or not it is the live one's
  // counterpart.
  const bool sameLive = s.coupledCallsign1 == aircraft.callsign ||
                        (!s.registration.empty() && s.registration == aircraft.registration);
  const char* same = sameLive ? " the same live version" : "";
  if (s.simState == SimState::active) {
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign, s.registration, same,
                         aircraft.callsign, aircraft.registration));
    removeAircraftFromSim(traffic, s);
  } else if (s.simState == SimState::adding2sim && !s.removeWhenCreated) {
    // A request still in the queue is cancelled and the record marked withdrawn, for the caller to
    // take out after its loop. If the request has already left the queue, the aircraft is removed
    // once it has been created.
    if (lf_eraseOneRequest(traffic.staticCreationQueue, s.hexid)) {
      s.withdrawn = true;
      if (lf_logOn())
        gf_log(fmt::format("queued {:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign, s.registration,
                           same, aircraft.callsign, aircraft.registration));
    } else {
      s.removeWhenCreated = true;
    }
  }
}

}  // namespace

// Every live aircraft on the stand counts: an old one whose removal is queued
// may stand there beside the one that holds it now.
bool settleStandConflict(TrafficState& traffic, int32_t standNumber, const std::string& callsign) {
  // The first refusal ends the loop with false, but aircraft removed before it stay removed. A
  // stand with nobody on it gives true.
  for (auto& e : traffic.liveAircraft) {
    if (e.standNumber != standNumber || e.simState != SimState::active) continue;
    if (e.phase != FlightPhase::parked && e.phase != FlightPhase::pushing_back && e.phase != FlightPhase::pushed_back)
      continue;
    if (!lf_settleWith(traffic, e, standNumber, callsign)) return false;
  }
  return true;
}

void clearStandLive(TrafficState& traffic, int32_t standNumber, const LiveAircraft& aircraft) {
  // No callsign or reporting rule applies here, unlike in settleStandConflict: each active parked
  // aircraft on the stand goes, except the one that is parking. Comparing addresses keeps that one
  // out, so it must be passed as the list's own record, not a copy.
  for (auto& e : traffic.liveAircraft) {
    if (e.standNumber != standNumber || &e == &aircraft || e.phase != FlightPhase::parked ||
        e.simState != SimState::active)
      continue;
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} removed, {} wants to park there", standLabel(standNumber), e.callsign,
                         aircraft.callsign));
    removeAircraftFromSim(traffic, e);
  }
}

void clearAdjacentLive(TrafficState& traffic, int32_t standNumber, const LiveAircraft& aircraft, const Stand& stand) {
  const Stand* other = gf_parkAirport().standByNumber(standNumber);
  if (!other) return;
  // Measured between the two stands, not the aircraft, so one distance serves the whole loop, even
  // for an aircraft that is already pushing back.
  const double distanceNm = gf_distanceNm(lf_position(*other), lf_position(stand));
  for (auto& e : traffic.liveAircraft) {
    if (e.standNumber != standNumber || &e == &aircraft || e.simState != SimState::active || !lf_parkedOrPushing(e))
      continue;
    // Being adjacent isn't enough: a small aircraft next to another small one may stay, where a
    // wider pair at the same distance would overlap.
    if (!lf_touches(distanceNm, e.halfSpan, aircraft.halfSpan)) continue;
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} removed by parking {} at adjacent and possibly colliding stand {}",
                         standLabel(standNumber), e.callsign, aircraft.callsign, stand.name));
    removeAircraftFromSim(traffic, e);
  }
}

void makeWayAtStand(TrafficState& traffic, const AircraftData& aircraft, const Stand& stand) {
  bool any = false;
  for (auto& s : traffic.staticAircraft) {
    // Each static aircraft on the stand is handled, including those still being created, whereas
    // the adjacent stands below are cleared of active ones only.
    if (s.standNumber != stand.number) continue;
    lf_makeWay(traffic, s, aircraft, stand);
    any = true;
  }
  // The withdrawn records are erased only after the loop has ended, and before the adjacent stands
  // are searched.
  if (any) lf_takeOutWithdrawnStatic(traffic);
  for (const int32_t m : stand.adjacent) clearAdjacentStatic(traffic, aircraft, m, stand);
}

void clearAdjacentStatic(TrafficState& traffic, const AircraftData& aircraft, int32_t standNumber, const Stand& stand) {
  const Stand* other = gf_parkAirport().standByNumber(standNumber);
  if (!other) return;
  for (auto& s : traffic.staticAircraft) {
    // Static aircraft still being added at the adjacent stand are left alone.
    if (s.standNumber != standNumber || s.simState != SimState::active) continue;
    if (!lf_touches(gf_distanceNm(lf_position(*other), lf_position(stand)), s.halfSpan, aircraft.halfSpan)) continue;
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} makes way for {} parking at excluded stand {}", standLabel(standNumber),
                         s.callsign, aircraft.callsign, stand.name));
    removeAircraftFromSim(traffic, s);
    // At most one static aircraft is removed per call.
    return;
  }
}

void avoidStaticCollision(TrafficState& traffic, LiveAircraft& a) {
  // During rollout or take-off no static aircraft is removed, and lastCollisionCheck keeps its old
  // value.
  if (a.rollout || a.takeOffMode) return;
  // Stored before the search, so the position counts as checked even when nothing is hit.
  a.lastCollisionCheck = lf_position(a);
  for (auto& s : traffic.staticAircraft) {
    // A static aircraft with the same callsign is skipped here; removeStaticTwin deals with
    // counterparts, by registration and coupled callsigns.
    if (s.simState != SimState::active || s.callsign == a.callsign) continue;
    // The static aircraft is taken at its stand's position, the live one where it is now, so this
    // also works away from any stand.
    if (!lf_touches(gf_distanceNm(lf_standPosition(s), lf_position(a)), s.halfSpan, a.halfSpan)) continue;
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} removed for collision avoidance with static {}", standLabel(s.standNumber),
                         s.callsign, a.callsign));
    removeAircraftFromSim(traffic, s);
    return;
  }
}

void removeStaticTwin(TrafficState& traffic, const LiveAircraft& a, bool onGround) {
  // Without a callsign even a matching registration removes nothing.
  if (a.callsign.empty()) return;
  const char* where = onGround ? "on ground" : "airborne";
  for (auto& s : traffic.staticAircraft) {
    if (s.simState != SimState::active) continue;
    // For each static aircraft the registration is compared before the callsigns. An empty
    // registration never matches, otherwise two aircraft without one would pass as twins.
    if (!a.registration.empty() && a.registration == s.registration) {
      if (lf_logOn())
        gf_log(fmt::format("{:8}: {:8} {} removed, new {} '{}' has same regcode {}", standLabel(s.standNumber),
                           s.callsign, s.registration, where, a.callsign, a.registration));
      removeAircraftFromSim(traffic, s);
      return;
    }
    // Empty callsigns are rejected because a static aircraft without a second coupled callsign
    // would otherwise match a live one that lacks it too.
    const auto coupled = [&s](const std::string& c) {
      return !c.empty() && (c == s.coupledCallsign1 || c == s.coupledCallsign2);
    };
    // Three ways to match: the live callsign, its second coupled callsign, or a ghost's callsign
    // without the underscore. "ABC12_" thus removes a static aircraft coupled to "ABC12".
    const bool twin = coupled(a.callsign) || coupled(a.coupledCallsign2) ||
                      (lf_endsWithUnderscore(a.callsign) && coupled(lf_withoutLast(a.callsign)));
    if (!twin) continue;
    if (lf_logOn())
      gf_log(fmt::format("{:8}: {:8} '{} {}' removed, new {} {} '{}' '{}' has {} callsign", standLabel(s.standNumber),
                         s.callsign, s.coupledCallsign1, s.coupledCallsign2, where, a.callsign, a.coupledCallsign1,
                         a.coupledCallsign2, a.callsign == s.coupledCallsign1 ? "same" : "coupled"));
    removeAircraftFromSim(traffic, s);
    return;
  }
}

void removeAllStatic(TrafficState& traffic) {
  for (auto& s : traffic.staticAircraft) {
    // Aircraft already leaving are skipped, as are those flagged to go once created. Queued ones
    // become withdrawn and are erased after the loop; active ones keep their record in state
    // removingfromsim.
    if (s.simState == SimState::active || (s.simState == SimState::adding2sim && !s.removeWhenCreated))
      removeAircraftFromSim(traffic, s);
  }
  lf_takeOutWithdrawnStatic(traffic);
}

// Removes at most one aircraft per call. An active static aircraft on the stand is taken first,
// and a parked live one only if there was none. An empty or unknown stand name does nothing.
void clearReservedStand(TrafficState& traffic) {
  auto& park = gf_parkAirport();
  if (park.reservedStandName.empty()) return;
  const Stand* stand = park.findStandByName(park.reservedStandName);
  if (!stand) return;
  for (auto& s : traffic.staticAircraft) {
    if (s.standNumber == stand->number && s.simState == SimState::active) {
      removeAircraftFromSim(traffic, s);
      return;
    }
  }
  for (auto& a : traffic.liveAircraft) {
    if (a.standNumber == stand->number && a.simState == SimState::active && a.phase == FlightPhase::parked) {
      gf_logLiveRemoval(a, "the stand is reserved");
      removeAircraftFromSim(traffic, a);
      return;
    }
  }
}

void checkParkedTooLong(TrafficState& traffic) {
  const auto now = std::chrono::steady_clock::now();
  for (auto& a : traffic.liveAircraft) {
    if (a.simState != SimState::active || a.phase != FlightPhase::parked) continue;
    // A reported aircraft is exempt from the time limit and listed with 0 minutes, which sorts it
    // to the front.
    if (a.reportedAtStand) {
      parkedLiveList.push_back({a.callsign, 0, a.standNumber, 0});
      continue;
    }
    // Whole minutes, rounded down: 61 min 59 s counts as 61. As the test below is strict, a limit
    // of 61 would still keep that aircraft, and it would go at 62.
    const auto minutes =
        static_cast<int32_t>(std::chrono::duration_cast<std::chrono::minutes>(now - a.parkedSince).count());
    const int32_t limit = a.sizeClass == SizeClass::Heavy ? PARKED_TOO_LONG_HEAVY_MIN : PARKED_TOO_LONG_MIN;
    // With INITIAL_LOAD_ONLY set nobody is removed for parking too long, and the aircraft are
    // listed with their real minutes.
    if (!INITIAL_LOAD_ONLY.value.load() && minutes > limit) {
      gf_logLiveRemoval(a, fmt::format("parked too long ({} min)", minutes));
      removeAircraftFromSim(traffic, a);
      continue;
    }
    parkedLiveList.push_back({a.callsign, 0, a.standNumber, minutes});
  }
  // Shortest parked first; the stable sort keeps aircraft with equal minutes in the order they
  // were added. The list is not cleared here, so entries already in it are sorted along.
  std::stable_sort(parkedLiveList.begin(), parkedLiveList.end(),
                   [](const ParkedLiveEntry& x, const ParkedLiveEntry& y) { return x.parkedMinutes < y.parkedMinutes; });
}

int countParkedLive(const TrafficState& traffic, bool withAverage) {
  int count = 0;
  int64_t halfHours = 0;
  const WeekTime now = gf_run().weekNow.load();
  for (const auto& a : traffic.liveAircraft) {
    if (a.simState != SimState::active || a.phase != FlightPhase::parked) continue;
    ++count;
    halfHours += WeekTime::halfHoursBetween(a.arrival, now);
  }
  // Half hours are summed, hence the division by twice the count, and 0.5 is added to the result.
  // Two aircraft with 3 and 5 half hours give 8 / 4 + 0.5 = 2.5. A count of zero would divide by
  // zero and is set to 0 instead. Without withAverage the old average stays.
  if (withAverage) averageParkedHours = count == 0 ? 0 : static_cast<double>(halfHours) / (2.0 * count) + 0.5;
  return count;
}

// True means no active aircraft is farther from the user than distanceNm by the required margin,
// and nothing was removed. False means one was removed.
bool replaceFarthest(TrafficState& traffic, double distanceNm) {
  const UserAircraft user = gf_userAircraft().position();
  const LatLon userAt{user.latitude, user.longitude};
  LiveAircraft* farthest = nullptr;
  double best = distanceNm;
  for (auto& a : traffic.liveAircraft) {
    if (a.simState != SimState::active) continue;
    const double d = gf_distanceNm(userAt, lf_position(a));
    // Each candidate must beat the best so far by the margin, not just be farther. With a margin
    // of 1 nm, 10.5 nm would not replace 10.0 nm found earlier, so near ties go to the aircraft
    // that comes first in the list.
    if (d > best + FARTHER_BY_NM) {
      best = d;
      farthest = &a;
    }
  }
  if (!farthest) return true;
  gf_logLiveRemoval(*farthest, fmt::format("the farthest from the user ({:.1f} nm)", best));
  removeAircraftFromSim(traffic, *farthest);
  return false;
}

void limitLiveCount(TrafficState& traffic, int32_t maxLive) {
  const auto active = static_cast<int32_t>(std::count_if(traffic.liveAircraft.begin(), traffic.liveAircraft.end(),
                                                         [](const LiveAircraft& a) { return a.simState == SimState::active; }));
  // With 12 active and a maximum of 10 this runs twice; at or below the maximum it doesn't run. A
  // queued removal takes the aircraft out of the active state, so the next round picks another.
  // The starting distance of -1 lies below any real distance.
  for (int32_t k = active - maxLive; k > 0; --k) replaceFarthest(traffic, -1);
}

void withdrawLiveAircraft(TrafficState& traffic) {
  for (auto& a : traffic.liveAircraft) {
    // Both branches make the same call, but it acts differently: an active aircraft gets its
    // removal queued, while one being added is withdrawn or flagged to go once created.
    if (a.simState == SimState::active) {
      removeAircraftFromSim(traffic, a);
    } else if (a.simState == SimState::adding2sim && !a.removeWhenCreated) {
      removeAircraftFromSim(traffic, a);
    }
  }
  // Only creations taken back in time are erased. The others keep their records, as their
  // simulator objects exist or may still appear.
  lf_takeOutLive(traffic, [](const LiveAircraft& a) { return a.withdrawn; });
}

}  // namespace qhv
