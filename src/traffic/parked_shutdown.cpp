// Lights, engines and configuration of an aircraft parked at its stand.
#include "traffic/parked_shutdown.h"

#include "aircraft/sim_work_queues.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/random_choice.h"

namespace qhv {

namespace {

// With RANDOM on, the cabin light of a passenger stand stays dark one time in ten.
constexpr std::size_t CABIN_CHOICES = 10;
constexpr std::size_t CABIN_DARK_FROM = 9;

}  // namespace

void shutDownParked(SimAircraft& aircraft) {
  aircraft.throttleIndex(0);
  gf_setFlaps(aircraft, 0);
  gf_queueEvent({aircraft.objectId, SimClientEvent::ENGINE_AUTO_SHUTDOWN, 0});
  const bool cabin = !aircraft.cargoStand && (!RANDOM.value || gf_randomIndex(CABIN_CHOICES) < CABIN_DARK_FROM);
  gf_queueLights(aircraft.objectId, {.nav = NAV_LIGHTS_WHILE_PARKED.value ? 1 : 0,
                                     .beacon = 0,
                                     .landing = 0,
                                     .taxi = 0,
                                     .strobes = 0,
                                     .logo = 1,
                                     .cabin = cabin ? 1 : 0});
}

}  // namespace qhv
