// The SimClient thread's side of the work queues: at every simulator frame,
// when simConnectMutex can be taken at once, the queued position updates,
// client events, creations and removals become SimConnect calls; a busy
// mutex skips the frame. Created aircraft are remembered as pending
// creations until the simulator reports them.
#pragma once

#include <cstdint>

#include "aircraft/sim_work_queues.h"
#include "simlink/sim_client.h"

namespace qhv {

// Before the SimClient thread starts: the version for the open handler's
// check, room in every queue and list, simConnectError cleared.
void gf_initSimConnectQueues(int32_t p3dMajorVersion);

// Every Frame event (dispatch callback).
void flushSimConnectQueues(SimClientState& state);

// One creation; a failed call ends the run.
void createAircraft(SimClientState& state, const CreationRequest& request);
// One removal; the user aircraft's id (or a smaller one) is never removed.
void removeAircraft(int32_t objectId);

}  // namespace qhv
