// The traffic engine's tick. One tick runs every 10 ms step of the run loop
// on the control thread while a flight runs: it drains the simulator's
// answers, moves every live aircraft and hands their positions to the
// SimClient thread, paces removals and creations to the simulator, takes new
// traffic reports, turns one spawned aircraft into a creation request, asks
// the simulator for nearby aircraft and the user aircraft, and counts the
// tick. It works on the engine's state (aircraft/traffic_state.h) and calls
// the parking, liveries, simulator link and reference data directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aircraft/traffic_state.h"
#include "shell/run_state.h"

namespace qhv {

// Pacing of the tick, in ticks of 10 ms.
inline constexpr int32_t REMOVAL_PERIOD_TICKS = 10;
inline constexpr int32_t CREATION_PERIOD_TICKS = 50;
inline constexpr int32_t NEARBY_PERIOD_TICKS = 100;
inline constexpr int32_t NEARBY_FLARE_PERIOD_TICKS = 20;
inline constexpr int32_t USER_PERIOD_TICKS = 100;
inline constexpr std::size_t REPORTS_PER_TICK = 2;
// The nearby-aircraft request reaches this far beyond the farthest object
// still being created, and never beyond the simulator's largest radius.
inline constexpr double CREATION_COVER_MARGIN_NM = 1.0;
inline constexpr double MAX_NEARBY_RADIUS_M = 200000.0;
// Above this frame rate the hand-over of positions waits for the mutex.
inline constexpr float WAIT_FOR_FRAME_ABOVE_FPS = 50.0f;

// `lf_handleAddingStack`: one tick.
void gf_trafficTick(TrafficState& traffic);
// The steps of the tick.
void updateAllLive(TrafficState& traffic);
void paceSimRequests(TrafficState& traffic);
void takeTrafficReports(TrafficState& traffic);
void createFromAddingStack(TrafficState& traffic);
void periodicSimRequests(TrafficState& traffic);
// The radius of the nearby-aircraft request: the traffic range, widened to
// cover every object still being created. The simulator link recognises a
// new object only in an answer to that request, and an object can be
// created beyond the range: an aircraft buffered before the automatic range
// shrank, whose first position lies a little outside it, or a static
// aircraft at a park airport farther away than the range.
uint32_t nearbyRequestRadiusM(const TrafficState& traffic, const UserPosition& user);

// Once per process, before the first run: room for the vectors.
void reserveTrafficVectors(TrafficState& traffic);
// Before every run: the engine as at program start, except tickCount.
void resetTraffic(TrafficState& traffic);

}  // namespace qhv
