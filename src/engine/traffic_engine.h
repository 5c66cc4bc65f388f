// The traffic engine's state and its tick. One tick runs every 10 ms step of
// the run loop on the control thread while a flight runs: it drains the
// simulator's answers, moves every live aircraft and hands their positions to
// the SimClient thread, paces removals and creations to the simulator, takes
// new traffic reports, turns one spawned aircraft into a creation request,
// asks the simulator for nearby aircraft and the user aircraft, and counts
// the tick. Everything here but `tickCount` belongs to the control thread and
// carries no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/aircraft_records.h"
#include "engine/sim_events.h"
#include "engine/sim_work_queues.h"

namespace qhv {

// Pacing of the tick, in ticks of 10 ms.
inline constexpr int32_t REMOVAL_PERIOD_TICKS = 10;
inline constexpr int32_t CREATION_PERIOD_TICKS = 50;
inline constexpr int32_t NEARBY_PERIOD_TICKS = 100;
inline constexpr int32_t NEARBY_FLARE_PERIOD_TICKS = 20;
inline constexpr int32_t USER_PERIOD_TICKS = 100;
inline constexpr std::size_t REPORTS_PER_TICK = 2;
// Above this frame rate the hand-over of positions waits for the mutex.
inline constexpr float WAIT_FOR_FRAME_ABOVE_FPS = 50.0f;

class TrafficEngine {
 public:
  // Ticks of 10 ms since the program started; never reset. Read by the
  // Traffic Reader thread for the due tick of a report.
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
  bool flareActive = false;

  // `lf_handleAddingStack`: one tick.
  void tick();
  // The steps of the tick.
  void updateAllLive();
  void paceSimRequests();
  void takeTrafficReports();
  void createFromAddingStack();
  void periodicSimRequests();

  // Once per process, before the first run: room for the vectors.
  void reserveTrafficVectors();
  // Before every run: the engine as at program start, except tickCount.
  void resetTraffic();

  // The first live aircraft with hexid; nullptr when there is none.
  LiveAircraft* findLive(uint32_t hexid);
  // Live aircraft that are active and not parked.
  int movingCount() const;

 private:
  void handOverPositions();
  bool reserved_ = false;
};

// The program's one engine.
TrafficEngine& gf_trafficEngine();

}  // namespace qhv
