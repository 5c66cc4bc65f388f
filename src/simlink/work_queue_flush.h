// The SimClient thread's side of the work queues: at every simulator frame,
// when simConnectMutex can be taken at once, the queued position updates,
// client events, creations and removals become SimConnect calls; a busy
// mutex skips the frame. Created aircraft are remembered as pending
// creations until the simulator reports them.
#pragma once

#include <cstdint>

#include "engine/sim_work_queues.h"
#include "simlink/sim_client.h"

namespace qhv {

// Before the SimClient thread starts: the version for the open handler's
// check, room in every queue and list, simConnectError cleared.
void gf_initSimConnectQueues(int32_t P3D_MAJOR_VERSION);

// Every Frame event (dispatch callback).
void flushSimConnectQueues(SimClientState& STATE);

// One creation; a failed call ends the run.
void createAircraft(SimClientState& STATE, const CreationRequest& REQUEST);
// One removal; the user aircraft's id (or a smaller one) is never removed.
void removeAircraft(int32_t OBJECT_ID);

}  // namespace qhv
