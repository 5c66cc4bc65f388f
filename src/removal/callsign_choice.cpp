// The callsign choice list and the removal of a blocked callsign.
#include "removal/callsign_choice.h"

#include <algorithm>
#include <vector>

#include "foundation/parameter_catalogue.h"
#include "removal/removal_rules.h"

namespace qhv {

bool fillCallsignChoice(const TrafficState& traffic) {
  std::vector<std::string> callsigns;
  // Parked aircraft and those not active in the simulator are left out. Two aircraft sharing a
  // callsign give two equal choices, since nothing here drops duplicates.
  for (const auto& a : traffic.liveAircraft)
    if (a.simState == SimState::active && a.phase != FlightPhase::parked) callsigns.push_back(a.callsign);
  std::sort(callsigns.begin(), callsigns.end());
  // Taken now, as is the first callsign below, because replace() is given the vector by move and
  // its contents can't be relied on afterwards.
  const bool any = !callsigns.empty();
  CALLSIGN_2_OBJECTID.value = any ? callsigns.front() : std::string();
  callsignChoices->replace(std::move(callsigns));
  gf_fillCallsignChoices();
  CALLSIGN_2_OBJECTID.enable(any);
  BLOCK_BUTTON.enable(any && BLOCK_CALLSIGN.value.empty());
  return any;
}

void resetCallsignChoice() {
  callsignChoices->replace({""});
  CALLSIGN_2_OBJECTID.value = std::string();
  gf_fillCallsignChoices();
  CALLSIGN_2_OBJECTID.enable(false);
  BLOCK_BUTTON.enable(false);
}

void removeBlockedCallsign(TrafficState& traffic, const std::string& callsign) {
  if (callsign.empty()) return;
  // Only the first active match is removed; a record with this callsign that is still being added
  // or already being removed is passed over.
  const auto it = std::find_if(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&callsign](const LiveAircraft& a) {
    return a.simState == SimState::active && a.callsign == callsign;
  });
  if (it == traffic.liveAircraft.end()) return;
  gf_logLiveRemoval(*it, "its callsign is blocked");
  removeAircraftFromSim(traffic, *it);
}

}  // namespace qhv
