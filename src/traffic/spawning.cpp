// The ghost rules; the buffer stage.
#include "traffic/spawning.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "removal/removal_rules.h"

namespace qhv {

void bufferStage(TrafficState& /*traffic*/, LiveAircraft& /*aircraft*/) {}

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
  if (callsign.empty()) return false;
  const std::string named = callsign.substr(0, callsign.size() - 1);
  return std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), [&named](const LiveAircraft& a) {
    return a.callsign == named && a.simState != SimState::removingfromsim;
  });
}

}  // namespace qhv
