// The static-duplicate rule.
#include "removal/static_duplicates.h"

#include "aircraft/stand_records.h"
#include "removal/removal_rules.h"

namespace qhv {

namespace {

bool lf_duplicates(const StaticAircraft& s, const LiveAircraft& a) {
  if (!a.callsign.empty() && gf_isStarredTwin(a.callsign, s.callsign)) return true;
  // Two blank registrations compare equal, so without the empty check unrelated aircraft would
  // match.
  return !a.registration.empty() && s.registration == a.registration;
}

}  // namespace

bool removeStaticDuplicate(TrafficState& traffic) {
  if (traffic.staticAircraft.empty()) return false;
  for (const auto& a : traffic.liveAircraft) {
    if (!a.onGround || a.simState != SimState::active) continue;
    for (auto& s : traffic.staticAircraft) {
      if (!lf_duplicates(s, a)) continue;
      // Only the inner loop ends: later duplicates of this live aircraft are not tried, and the
      // next live aircraft follows.
      if (s.simState != SimState::active) break;
      removeAircraftFromSim(traffic, s);
      // Returning here means neither loop advances its iterators after the removal call.
      return true;
    }
  }
  return false;
}

}  // namespace qhv
