// The drain of the simulator events and the livery respawn.
#include "traffic/sim_event_handling.h"

#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "aircraft/sim_events.h"
#include "foundation/geometry.h"
#include "foundation/log.h"

namespace qhv {

namespace {

constexpr double SAME_POSITION_DEG = 1e-8;

}  // namespace

void handleSimEvents(TrafficState& /*traffic*/) {
  std::lock_guard lock(simEventMutex);
  simEvents.clear();
}

void liveryRespawn(TrafficState& traffic, LiveAircraft& a) {
  try {
    if (a.positions.empty()) a.positions.push_back({});
    PositionReport& first = a.positions.front();
    PositionReport c = first;
    if (a.phase == FlightPhase::parked) {
      a.positions.resize(1);
      a.positions.front().stationary = true;
      a.positions.front().track = a.heading * RAD_TO_DEG;
      c = a.positions.front();
    } else {
      c.latitude = a.latitude;
      c.longitude = a.longitude;
      c.altitude = a.altitude;
      c.bank = a.bank;
      c.bankValid = true;
      first.stationary =
          std::abs(first.latitude - a.latitude) <= SAME_POSITION_DEG && std::abs(first.longitude - a.longitude) <= SAME_POSITION_DEG;
    }
    c.dueTick = traffic.tickCount.load() + 1;
    a.positions.push_front(c);
    a.simState = SimState::liveryrespawn;
    a.savedHeading = a.heading;
    a.savedHeadingValid = true;
    if (a.objectId != 0)
      traffic.removalQueue.push_back(a.objectId);
    else
      gf_logWarning(fmt::format("{} removing act {} with objectid=0 ?", "liveryRespawn", a.logText()));
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: {}", "liveryRespawn", e.what()));
  }
}

}  // namespace qhv
