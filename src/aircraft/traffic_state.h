// The traffic engine's state, shared by every folder that works on aircraft:
// the live and static aircraft, the adding stack, the creation and removal
// requests waiting for the tick's pacing, the created objects waiting to
// become active, the ghost callsigns, the static-twin checks and the engine's
// clock. It belongs to the control thread and carries no lock, except
// `tickCount` (also read by the Traffic Reader thread) and
// `pendingActivations` (touched under simEventMutex). The rules live above:
// the removal rules (removal/), the parking (parking/) and the engine proper
// (traffic/).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"

namespace qhv {

struct TrafficState {
  // Ticks of 10 ms since the program started; never reset.
  std::atomic<int32_t> tickCount{0};
  // In creation order; compaction keeps the order.
  std::vector<LiveAircraft> liveAircraft;
  std::vector<StaticAircraft> staticAircraft;
  // Hexids in "adding2sim" waiting for their creation request; newest first out.
  std::vector<uint32_t> AddingStack;
  std::deque<CreationRequest> liveCreationQueue;
  std::deque<CreationRequest> staticCreationQueue;
  std::deque<int32_t> removalQueue;
  // Created objects waiting to become active (touched under simEventMutex).
  std::vector<SimEvent> pendingActivations;
  std::vector<std::string> ghostCallsigns;
  // Hexids of new live aircraft whose static twins are to go (one a second).
  std::deque<uint32_t> twinCheckQueue;
  bool flareActive = false;
  // The one-time reservation has been made.
  bool vectorsReserved = false;

  // The first live aircraft with HEXID (with OBJECT_ID); nullptr when none.
  LiveAircraft* findLive(uint32_t hexid);
  LiveAircraft* findLiveByObjectId(int32_t objectId);
  StaticAircraft* findStatic(uint32_t staticId);
  // Live aircraft that are active and not parked.
  int movingCount() const;
  int activeLiveCount() const;
};

// The program's one state.
TrafficState& gf_trafficState();

// RealTraffic went away (set by the feed); the next tick withdraws the live
// aircraft from the simulator.
inline std::atomic<bool> liveWithdrawalRequested{false};

}  // namespace qhv
