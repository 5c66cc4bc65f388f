// The live update of one aircraft and the take-off signs.
#include "traffic/live_update.h"

#include <fmt/format.h>

#include "aircraft/sim_work_queues.h"
#include "foundation/log.h"
#include "parking/soft_learning.h"
#include "traffic/spawning.h"

namespace qhv {

namespace {

constexpr int32_t TAKE_OFF_FLAPS = 1;
constexpr int32_t TAKE_OFF_EARLY_MARGIN_TICKS = 3000;
constexpr int32_t TAKE_OFF_LATE_MARGIN_TICKS = 5000;

}  // namespace

bool updateLiveAc(TrafficState& traffic, LiveAircraft& aircraft) {
  if (aircraft.simState == SimState::buffer) bufferStage(traffic, aircraft);
  return aircraft.erase || aircraft.withdrawn;
}

void beforeTakeOff(TrafficState& /*traffic*/, LiveAircraft& a) {
  if (a.towed) gf_logWarning(fmt::format("towed aircraft takes-off? {}", a.logText()));
  a.takeOffMode = true;
  a.throttleIndex(0);
  if (a.sizeClass != SizeClass::Rotorcraft) gf_queueEvent({a.objectId, SimClientEvent::SPOILERS_SET, 0});
  gf_setFlaps(a, TAKE_OFF_FLAPS);
  a.landing = false;
  a.landedHere = false;
  a.climbConfigured = false;
  gf_queueLights(a.objectId,
                 LightValues{.nav = 1, .beacon = 1, .landing = 1, .taxi = 1, .strobes = 1, .logo = 1, .cabin = 0});
  a.lateMargin = TAKE_OFF_LATE_MARGIN_TICKS;
  a.earlyMargin = TAKE_OFF_EARLY_MARGIN_TICKS;
  if (!a.airline.empty()) learnSoftOption(a, true);
}

}  // namespace qhv
