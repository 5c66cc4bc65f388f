// The parking adjustments of every 20 minutes: static aircraft whose real
// aircraft now flies, or whose stand use no longer holds, are removed; free
// stands get new candidates by the search of the full calculation; a static
// aircraft whose flight leaves in the next half-hour is made anew under its
// departure callsign; and what exceeds the wanted count goes.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "parking/stand_learning.h"
#include "parking/static_parking.h"
#include "removal/removal_rules.h"
#include "refdata/aircraft_database.h"
#include "shell/display_values.h"
#include "shell/status_line.h"

namespace qhv {

namespace {

// The feed may hold a callsign with an underscore behind it, so both forms are tried: "ABC12"
// matches "ABC12" and "ABC12_". An empty callsign never matches, so a static aircraft without a
// second coupled callsign is not taken for one that flies.
bool lf_inFeed(const std::unordered_set<std::string>& feed, const std::string& callsign) {
  return !callsign.empty() && (feed.contains(callsign) || feed.contains(callsign + "_"));
}

// Drops one star at most. The result is a view into the caller's string, which must outlive it.
std::string_view lf_withoutStar(std::string_view callsign) {
  if (!callsign.empty() && callsign.back() == '*') callsign.remove_suffix(1);
  return callsign;
}

// Weekdays run from 1 to 7, and 7 is followed by 1.
int32_t lf_nextWeekday(int32_t weekday) { return weekday == 7 ? 1 : weekday + 1; }

// The use OPTION still covers the half-hour after NOW at STAND.
bool lf_coversNextHalfHour(const Stand& stand, const StandOption& option, WeekTime now) {
  // Within the day the answer is the next slot's bit of the same option. An option covers one
  // weekday only, so from the last slot the search goes on in the next weekday's options: on
  // weekday 7 it looks for slot 0 of weekday 1, with the same airline and type but under whatever
  // callsign.
  if (now.slot < SLOTS_PER_DAY - 1) return option.slots.test(static_cast<std::size_t>(now.slot + 1));
  const int32_t next = lf_nextWeekday(now.weekday);
  return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
    return o.number > 0 && o.weekday == next && sameAirlineType(o, option.airline, option.type) && o.slots.test(0);
  });
}

// STAND still has the use of AIRCRAFT in the FIT half-hours up to NOW. A
// window that reaches back past midnight takes the previous weekday's last
// slots.
bool lf_useHolds(const Stand& stand, const StaticAircraft& aircraft, WeekTime now, int32_t fit) {
  // Both ends count, so fit + 1 slots are tried. With fit 2 at slot 1 of weekday 1 these are slots
  // 1 and 0, then the last slot of weekday 7. One match of registration, airline and type is
  // enough.
  for (int32_t back = 0; back <= fit; ++back) {
    const WeekTime when = now.plusHalfHours(-back);
    for (const StandOption& option : stand.options) {
      if (option.number > 0 && option.weekday == when.weekday && option.registration == aircraft.registration &&
          sameAirlineType(option, aircraft.airline, aircraft.type) && option.slots.test(static_cast<std::size_t>(when.slot)))
        return true;
    }
  }
  return false;
}

}  // namespace

// The departure mark starts as false; reviewStatics sets it once the list is complete.
void StaticParking::keepStatic(const StaticAircraft& aircraft) {
  keptStatics.push_back({aircraft.callsign, aircraft.coupledCallsign1, aircraft.coupledCallsign2, aircraft.registration,
                         aircraft.airline, aircraft.type, aircraft.arrival, aircraft.standNumber, false});
}

// Settles a conflict over space between a static aircraft and a candidate: the one that arrived
// later stays. With an age of 6 against an offset of 4 the static aircraft goes; with 4 against 4
// it stays and the candidate is dropped. The erase shifts the candidates behind it, so indexes and
// references into parkCandidates must not be used after this call.
void StaticParking::keepLaterArrival(const StaticAircraft& aircraft, std::size_t candidateIndex, WeekTime now) {
  const int32_t candidateAge = parkCandidates[candidateIndex].offset;
  if (gf_arrivalAge(aircraft.arrival, now) > candidateAge) {
    staticsToRemove.push_back({aircraft.callsign, aircraft.standNumber});
  } else {
    keepStatic(aircraft);
    parkCandidates.erase(parkCandidates.begin() + static_cast<std::ptrdiff_t>(candidateIndex));
  }
}

void StaticParking::reviewStatics(ParkingScene& scene, WeekTime now) {
  // Searches anew at each call because the review erases candidates as it goes, which would make a
  // stored index wrong.
  const auto candidateOn = [&](int32_t standNumber) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < parkCandidates.size(); ++i)
      if (parkCandidates[i].standNumber == standNumber) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  // The cap keeps the look back in lf_useHolds to one day's worth of slots.
  const int32_t fit = std::min(std::max(realFitIndex, softFitIndex), SLOTS_PER_DAY - 1);
  for (const StaticAircraft& aircraft : scene.statics) {
    if (aircraft.simState != SimState::active) continue;
    // Comes before the candidate tests: an aircraft that is in the feed must go even if its stand
    // use still holds.
    if (lf_inFeed(feedCallsigns, aircraft.coupledCallsign1) || lf_inFeed(feedCallsigns, aircraft.coupledCallsign2)) {
      staticsToRemove.push_back({aircraft.callsign, aircraft.standNumber});
      continue;
    }
    if (const std::ptrdiff_t own = candidateOn(aircraft.standNumber); own >= 0) {
      const ParkCandidate& candidate = parkCandidates[static_cast<std::size_t>(own)];
      const bool sameKind = candidate.airline == aircraft.airline && candidate.type == aircraft.type;
      // The search found the same use again, under either of the candidate's callsigns. The
      // aircraft in place then stays and the candidate goes, which saves removing and making the
      // same aircraft.
      const bool sameUse = gf_isStarredTwin(candidate.callsign, aircraft.callsign) ||
                           (!candidate.coupledCallsign.empty() && gf_isStarredTwin(candidate.coupledCallsign, aircraft.callsign));
      if (sameKind && sameUse) {
        keepStatic(aircraft);
        parkCandidates.erase(parkCandidates.begin() + own);
      } else {
        keepLaterArrival(aircraft, static_cast<std::size_t>(own), now);
      }
      continue;
    }
    const Stand* stand = gf_findStand(scene.stands, aircraft.standNumber);
    bool decided = false;
    if (stand != nullptr) {
      // No candidate wants this very stand, but one on an adjacent stand may need the room.
      for (int32_t adjacent : stand->adjacent) {
        const std::ptrdiff_t index = candidateOn(adjacent);
        const Stand* neighbour = gf_findStand(scene.stands, adjacent);
        if (index < 0 || neighbour == nullptr) continue;
        const double distanceNm =
            gf_distanceNm(LatLon{stand->latitude, stand->longitude}, LatLon{neighbour->latitude, neighbour->longitude});
        const ParkCandidate& candidate = parkCandidates[static_cast<std::size_t>(index)];
        // Wings would overlap when the stands lie closer than the two half spans together: with
        // half spans of 0.010 and 0.012 NM, anything below 0.022 NM is too close. The first such
        // neighbour decides.
        if (distanceNm < gf_getHalfWingSpan(candidate.type) + gf_getHalfWingSpan(aircraft.type)) {
          keepLaterArrival(aircraft, static_cast<std::size_t>(index), now);
          decided = true;
          break;
        }
      }
    }
    if (decided) continue;
    // Without a rival the stand's own options decide. A stand that is no longer in the list gives
    // the aircraft no use, so it goes.
    if (stand != nullptr && lf_useHolds(*stand, aircraft, now, fit))
      keepStatic(aircraft);
    else
      staticsToRemove.push_back({aircraft.callsign, aircraft.standNumber});
  }

  // Longest parked first. trimToWanted takes from the back, so the latest arrivals are the first
  // to go.
  std::stable_sort(keptStatics.begin(), keptStatics.end(), [&](const KeptStatic& a, const KeptStatic& b) {
    return gf_arrivalAge(a.arrival, now) > gf_arrivalAge(b.arrival, now);
  });

  for (KeptStatic& kept : keptStatics) {
    // Only an aircraft with a second coupled callsign that still stands under its first one can
    // change to a departure.
    if (kept.coupledCallsign2.empty() || kept.callsign.find(kept.coupledCallsign1) == std::string::npos) continue;
    const Stand* stand = gf_findStand(scene.stands, kept.standNumber);
    if (stand == nullptr) continue;
    const std::string_view callsign = lf_withoutStar(kept.callsign);
    for (const StandOption& option : stand->options) {
      if (option.number <= 0 || option.weekday != now.weekday || option.callsign != callsign ||
          !sameAirlineType(option, kept.airline, kept.type))
        continue;
      // The flight leaves when today's option for its callsign does not reach into the next
      // half-hour. The first matching option decides.
      kept.departs = !lf_coversNextHalfHour(*stand, option, now);
      break;
    }
  }
}

// Cuts in a fixed order: candidates, which are not yet made, then static aircraft, then live ones.
// With 5 candidates, 4 statics, 3 live and 6 wanted the surplus is 6, so all 5 candidates and 1
// static go and the live aircraft stay.
void StaticParking::trimToWanted(ParkingScene& scene, int32_t wanted) {
  // Signed, since fewer aircraft than wanted gives a negative surplus and then nothing is cut.
  int64_t surplus = static_cast<int64_t>(parkCandidates.size() + keptStatics.size() + parkedLiveList.size()) - wanted;
  while (surplus > 0 && !parkCandidates.empty()) {
    parkCandidates.pop_back();
    --surplus;
  }
  while (surplus > 0 && !keptStatics.empty()) {
    staticsToRemove.push_back({keptStatics.back().callsign, keptStatics.back().standNumber});
    keptStatics.pop_back();
    --surplus;
  }
  // A wanted count of 0 sets no limit on the live aircraft.
  while (wanted > 0 && surplus > 0 && !parkedLiveList.empty()) {
    const int32_t standNumber = parkedLiveList.back().standNumber;
    parkedLiveList.pop_back();
    --surplus;
    for (LiveAircraft& aircraft : scene.live) {
      if (aircraft.standNumber == standNumber && aircraft.simState == SimState::active &&
          aircraft.phase == FlightPhase::parked) {
        gf_logLiveRemoval(aircraft, "more live aircraft parked than the parking adjustments keep");
        removeAircraftFromSim(scene.traffic, aircraft);
        break;
      }
    }
  }
}

// The steps build on each other: parked live aircraft claim their stands, the search fills the
// rest, the review weighs the statics in place against the candidates, and the trim cuts the
// total. Statics leave the simulator only at the end, from staticsToRemove.
void StaticParking::adjustParking(ParkingScene& scene, const ParkingSettings& settings, double nowS,
                                  std::unordered_set<std::string> collected, std::span<const std::string> userStands) {
  const WeekTime now = logDayAndTime(nowS);
  feedCallsigns = std::move(collected);
  softPassUsed = weekPassUsed = false;
  gf_display().searchModeS = false;
  gf_display().searchModeW = false;
  staticsToRemove.clear();
  keptStatics.clear();
  parkedLiveList.clear();
  parkCandidates.clear();

  // Options that an earlier search found in use take part again.
  for (Stand& stand : scene.stands)
    for (StandOption& option : stand.options) option.inUse = false;
  // Needs the inUse marks cleared first.
  prepareStands(scene, userStands);

  const int32_t wanted = wantedParkCount(scene.stands.size(), settings);
  checkParkedTooLong(scene.traffic);
  // A wanted count of 0 skips this. With 12 parked and 10 wanted, 2 are removed, and the list is
  // then taken again so that they no longer count as held.
  if (wanted > 0 && std::cmp_greater(parkedLiveList.size(), wanted)) {
    const auto excess = static_cast<int32_t>(parkedLiveList.size()) - wanted;
    gf_setStatus(fmt::format("Parking adjustments: {} more live ac than wanted", excess), true);
    removeLongestParked(scene, excess);
    parkedLiveList.clear();
    checkParkedTooLong(scene.traffic);
  }
  // Marks the stands of live aircraft and their neighbours before the search for candidates
  // begins.
  for (const ParkedLiveEntry& parked : parkedLiveList) {
    Stand* stand = gf_findStand(scene.stands, parked.standNumber);
    if (stand == nullptr) continue;
    stand->chosen = true;
    for (int32_t adjacent : stand->adjacent)
      if (Stand* neighbour = gf_findStand(scene.stands, adjacent)) neighbour->blocked = true;
  }
  const auto alreadyHeld = static_cast<int32_t>(parkedLiveList.size());
  if (wanted != alreadyHeld) fillCandidates(scene, settings, now, wanted, alreadyHeld);

  // Must follow fillCandidates, since it compares the statics with the candidates found.
  reviewStatics(scene, now);

  // A static aircraft whose flight leaves is made anew under the departure
  // callsign; it keeps its arrival.
  for (auto it = keptStatics.begin(); it != keptStatics.end();) {
    if (!it->departs) {
      ++it;
      continue;
    }
    // One static less and one candidate more on the same stand, so the total that trimToWanted
    // sees does not change.
    staticsToRemove.push_back({it->callsign, it->standNumber});
    parkCandidates.push_back({it->standNumber, gf_arrivalAge(it->arrival, now), it->airline, it->type,
                              it->coupledCallsign1, it->coupledCallsign2, it->registration, false});
    it = keptStatics.erase(it);
  }

  trimToWanted(scene, wanted);

  std::stable_sort(parkCandidates.begin(), parkCandidates.end(),
                   [](const ParkCandidate& a, const ParkCandidate& b) { return a.offset > b.offset; });
  gf_setStatus(fmt::format("Parking adjustments: {} to be removed, {} to be added\n", staticsToRemove.size(),
                              parkCandidates.size()),
                  true);
  // Only an active aircraft is removed, so one already on its way out is left alone.
  for (const StaticToRemove& entry : staticsToRemove) {
    for (StaticAircraft& aircraft : scene.statics) {
      if (aircraft.standNumber != entry.standNumber) continue;
      if (aircraft.simState == SimState::active) removeAircraftFromSim(scene.traffic, aircraft);
      break;
    }
  }
  staticsToRemove.clear();
  gf_display().candidateCount = static_cast<int>(parkCandidates.size());
}

}  // namespace qhv
