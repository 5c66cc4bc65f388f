// The work queues to the SimClient thread and the producers' helpers.
#include "engine/sim_work_queues.h"

#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"

namespace qhv {

// The two buffers change roles by index alone: 1 - back_ turns 0 into 1 and 1 into 0, so no
// position is copied. The buffer that becomes the back one is emptied, which drops whatever it
// still held from an earlier hand-over. handOverPositions holds simConnectMutex around this call.
void SimWorkQueues::exchangePositionBuffers() {
  back_ = 1 - back_;
  buffers_[back_].clear();
}

void SimWorkQueues::clearPositionBuffers() {
  buffers_[0].clear();
  buffers_[1].clear();
  back_ = 0;
}

void SimWorkQueues::reserve() {
  for (auto& buffer : buffers_) buffer.reserve(WORK_QUEUE_RESERVE);
  clientEvents.reserve(WORK_QUEUE_RESERVE);
  simCreationQueue.reserve(WORK_QUEUE_RESERVE);
  simRemovalQueue.reserve(WORK_QUEUE_RESERVE);
}

void SimWorkQueues::clear() {
  clearPositionBuffers();
  clientEvents.clear();
  simCreationQueue.clear();
  simRemovalQueue.clear();
}

SimWorkQueues& gf_simWorkQueues() {
  static SimWorkQueues queues;
  return queues;
}

// Takes simConnectMutex itself, so paceSimRequests calls it only after its own lock has been
// released.
void CreationRequest::enqueue() const {
  std::lock_guard lock(simConnectMutex);
  gf_simWorkQueues().simCreationQueue.push_back(*this);
}

void gf_queueEvent(const ClientEvent& EVENT) {
  std::lock_guard lock(simConnectMutex);
  gf_simWorkQueues().clientEvents.push_back(EVENT);
}

void gf_queueLights(int32_t OBJECT_ID, const LightValues& VALUES) {
  const ClientEvent events[] = {
      {OBJECT_ID, SimClientEvent::NAV_LIGHTS_SET, VALUES.nav},
      {OBJECT_ID, SimClientEvent::BEACON_LIGHTS_SET, VALUES.beacon},
      {OBJECT_ID, SimClientEvent::LANDING_LIGHTS_SET, VALUES.landing},
      {OBJECT_ID, SimClientEvent::TAXI_LIGHTS_SET, VALUES.taxi},
      {OBJECT_ID, SimClientEvent::STROBES_SET, VALUES.strobes},
      {OBJECT_ID, SimClientEvent::LOGO_LIGHTS_SET, VALUES.logo},
      {OBJECT_ID, SimClientEvent::CABIN_LIGHTS_SET, VALUES.cabin},
  };
  // One lock covers all seven events, so no other producer's event can fall between them and a
  // holder of the mutex sees the whole set or none of it. The array is built beforehand to keep
  // the locked part short.
  std::lock_guard lock(simConnectMutex);
  auto& queue = gf_simWorkQueues().clientEvents;
  queue.insert(queue.end(), std::begin(events), std::end(events));
}

void gf_queueCabinLight(int32_t OBJECT_ID, int32_t VALUE) {
  gf_queueEvent({OBJECT_ID, SimClientEvent::CABIN_LIGHTS_SET, VALUE});
}

}  // namespace qhv
