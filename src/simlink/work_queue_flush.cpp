// The frame flush of the work queues.
#include "simlink/work_queue_flush.h"

#include <mutex>

#include <fmt/format.h>

#include "simlink/sim_calls.h"
#include "foundation/log.h"
#include "foundation/time_texts.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "simlink/user_aircraft_data.h"

namespace qhv {

namespace {

// Empties the work queues into the simulator, once per frame and under simConnectMutex. The order
// is fixed: positions, client events, creations, removals, each queue being cleared once it has
// been worked through. simConnectError is the common switch: while it is set, queued work is
// thrown away instead of sent. Object ids up to the user aircraft's own are held back, so that
// queued AI work does not move or remove the user.
bool lf_failed() { return gf_run().simConnectError.load(); }

void lf_sendPositions(SimWorkQueues& queues) {
  auto& calls = gf_simConnectCalls();
  const int32_t userId = userObjectId.load();
  for (const auto& update : queues.frontBuffer())
    if (update.objectId > userId) calls.setPosition(update);
  queues.frontBuffer().clear();
}

void lf_sendEvents(SimWorkQueues& queues) {
  auto& calls = gf_simConnectCalls();
  const int32_t userId = userObjectId.load();
  for (const auto& event : queues.clientEvents) {
    // An event queued before its object existed must never reach the user.
    if (event.objectId <= userId) continue;
    const bool flaps = event.eventId == SimClientEvent::FLAPS_SET;
    // The simulator's own steering would undo the flaps otherwise.
    if (flaps) calls.releaseControl(event.objectId);
    if (!calls.transmitEvent(event)) {
      // A failed event is only reported; the loop goes on with the next one.
      gf_setStatus(fmt::format("SimConnect TransmitClientEvent: {} fails", static_cast<int32_t>(event.eventId)), true);
    } else if (flaps) {
      calls.releaseControl(event.objectId);
    }
  }
  queues.clientEvents.clear();
}

}  // namespace

void gf_initSimConnectQueues(int32_t p3dMajorVersion) {
  simConnectMajorVersion = p3dMajorVersion;
  {
    // The queues are shared between threads; the client state reserved below is not touched under
    // this lock.
    std::lock_guard lock(simConnectMutex);
    gf_simWorkQueues().reserve();
  }
  gf_simClientState().reserve();
  gf_run().simConnectError = false;
}

void flushSimConnectQueues(SimClientState& state) {
  // Never waits: if another thread holds the mutex, this frame is skipped and the queues keep
  // their content for a later one.
  std::unique_lock lock(simConnectMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  auto& queues = gf_simWorkQueues();
  if (lf_failed()) {
    queues.frontBuffer().clear();
    queues.clientEvents.clear();
    queues.simCreationQueue.clear();
    queues.simRemovalQueue.clear();
    return;
  }
  lf_sendPositions(queues);
  lf_sendEvents(queues);
  // After a failed call the rest is discarded, as on every later frame.
  for (const auto& request : queues.simCreationQueue)
    if (!lf_failed()) createAircraft(state, request);
  queues.simCreationQueue.clear();
  for (const int32_t id : queues.simRemovalQueue)
    if (!lf_failed()) removeAircraft(id);
  queues.simRemovalQueue.clear();
}

void createAircraft(SimClientState& state, const CreationRequest& request) {
  auto& calls = gf_simConnectCalls();
  if (!calls.createAircraft(request)) {
    gf_logWarning(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: '{}', callsign: {})",
                              request.hexid, request.liveryTitle, request.callsign));
    gf_simConnectRequestError();
    return;
  }
  uint32_t sendId = 0;
  // Must come straight after the creation call, or it would name another packet. The simulator's
  // exception messages carry this id, which ties a late failure to its aircraft; 0 is stored if it
  // cannot be had.
  if (!calls.lastSentPacketId(sendId)) {
    gf_logWarning("GetLastSentPacketID");
    sendId = 0;
  }
  state.dropStale();
  state.pendingCreations.push_back({sendId, request.hexid, request.callsign, state.now()});
}

void removeAircraft(int32_t objectId) {
  // With the initial user id 2, object 2 is refused and 3 goes through. A refusal is logged but
  // does not count as a connection error.
  if (objectId <= userObjectId.load()) {
    gf_logWarning(fmt::format("SimConnect call to remove ac with objectid {}", objectId));
    return;
  }
  if (!gf_simConnectCalls().removeObject(objectId)) {
    gf_logWarning(fmt::format("{} !SimConnect call to remove AI ac from sim failed, id {}?", gf_utcClockText(), objectId));
    gf_simConnectRequestError();
  }
}

}  // namespace qhv
