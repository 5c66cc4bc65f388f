// The handling of the simulator's answers about the program's objects: the
// SimClient thread queues them as SimEvents (aircraft/sim_events.h); the
// engine drains them at the start of every tick. A created object waits 200
// ticks in `pendingActivations` (static CG request, flight plan, two light
// toggles for a live one) before it becomes "active" with its engines,
// lights and configuration. Removed objects take their records with them,
// except an aircraft being re-created with another livery, which goes back
// to "buffer" (`liveryRespawn` starts that). Control thread only.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Ticks a created object waits before it becomes active.
inline constexpr int32_t ACTIVATION_TICKS = 200;
// The light toggles of a waiting live aircraft, at these counts.
inline constexpr int32_t FIRST_TOGGLE_COUNT = 49;
inline constexpr int32_t SECOND_TOGGLE_COUNT = 99;
// A pending activation whose aircraft is gone is dropped after this many
// ticks.
inline constexpr int32_t ORPHAN_ACTIVATION_TICKS = 1000;
// Reported static CG heights outside this range are ignored; static pitches
// outside the pitch range become the default.
inline constexpr double MIN_STATIC_CG_FT = 1.0;
inline constexpr double MAX_STATIC_CG_FT = 35.0;
inline constexpr double MIN_STATIC_PITCH_DEG = -1.0;
inline constexpr double MAX_STATIC_PITCH_DEG = 2.5;
inline constexpr double DEFAULT_STATIC_PITCH_DEG = 0.7;

// Step 1 of every tick, and of every step while no flight runs.
void handleSimEvents(TrafficState& traffic);
// The object is removed to be created again with another livery.
void liveryRespawn(TrafficState& traffic, LiveAircraft& aircraft);

// The steps, for tests.
bool requestStaticCg(LiveAircraft& aircraft, const SimEvent& event);
void activatePending(TrafficState& traffic);
void activateLive(LiveAircraft& aircraft);
void shutDownParked(SimAircraft& aircraft);
void objectRemoved(TrafficState& traffic, int32_t objectId);
// The static centre-of-gravity answer with its limits.
void takeStaticCg(LiveAircraft& aircraft, double cgHeightFt, double pitchRad);

}  // namespace qhv
