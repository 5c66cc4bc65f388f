// The work queues to the SimClient thread and the producers' helpers.
#include "aircraft/sim_work_queues.h"

#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"

namespace qhv {

// With back_ at 0, the exchange makes buffer 1 the back buffer and empties it, while the updates
// just written to buffer 0 become the front. A front not yet sent is lost at the next exchange.
void SimWorkQueues::exchangePositionBuffers() {
  back_ = 1 - back_;
  buffers_[back_].clear();
}

// Clearing a vector keeps its capacity, so the room made by reserve() survives this and clear().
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

// The mutex is not recursive: a caller already holding simConnectMutex would deadlock here, as in
// the gf_queue functions below.
void CreationRequest::enqueue() const {
  std::lock_guard lock(simConnectMutex);
  gf_simWorkQueues().simCreationQueue.push_back(*this);
}

void gf_queueEvent(const ClientEvent& event) {
  std::lock_guard lock(simConnectMutex);
  gf_simWorkQueues().clientEvents.push_back(event);
}

void gf_queueLights(int32_t objectId, const LightValues& values) {
  const ClientEvent events[] = {
      {objectId, SimClientEvent::NAV_LIGHTS_SET, values.nav},
      {objectId, SimClientEvent::BEACON_LIGHTS_SET, values.beacon},
      {objectId, SimClientEvent::LANDING_LIGHTS_SET, values.landing},
      {objectId, SimClientEvent::TAXI_LIGHTS_SET, values.taxi},
      {objectId, SimClientEvent::STROBES_SET, values.strobes},
      {objectId, SimClientEvent::LOGO_LIGHTS_SET, values.logo},
      {objectId, SimClientEvent::CABIN_LIGHTS_SET, values.cabin},
  };
  // One lock spans all seven events, so they stay adjacent in the queue and its reader never finds
  // half a set. Seven gf_queueEvent calls would let other producers in between.
  std::lock_guard lock(simConnectMutex);
  auto& queue = gf_simWorkQueues().clientEvents;
  queue.insert(queue.end(), std::begin(events), std::end(events));
}

void gf_queueCabinLight(int32_t objectId, int32_t value) {
  gf_queueEvent({objectId, SimClientEvent::CABIN_LIGHTS_SET, value});
}

}  // namespace qhv
