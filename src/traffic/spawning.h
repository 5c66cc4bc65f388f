// Spawning of live aircraft: a buffered aircraft waits until its first
// reported position is nearly due; `bufferStage` then decides whether it may
// appear at all (room under MAX_LIVE_SEL, blocked callsign, ghosts, failed
// models, the user aircraft's surroundings), completes its identity from the
// aircraft database and calls `spawnLiveAc`, which chooses the livery, the
// first flight phase (flying, parked at a stand, or taxiing) and the first
// attitude, and puts the aircraft on the adding stack. Here too are the ghost
// rules: RealTraffic sometimes reports one aircraft twice, the second time
// with "_" appended to its callsign; the ghost is the one with the "_".
// Control thread only.
#pragma once

#include <optional>
#include <string>

#include "aircraft/aircraft_records.h"
#include "aircraft/stand_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Lead times before the first position's due tick.
inline constexpr int32_t AIRBORNE_LEAD_TICKS = 100;
inline constexpr int32_t GROUND_LEAD_TICKS = 300;
// From this many queued live creation requests on, a new aircraft waits.
inline constexpr std::size_t CREATION_BACKLOG_REQUESTS = 11;

// The user's surroundings in which an appearing aircraft is held back.
inline constexpr double DEFER_AIR_RANGE_NM = 6.0;
inline constexpr double DEFER_AIR_HEIGHT_FT = 3000.0;
inline constexpr double DEFER_AIR_TRACK_FT = 4000.0;
inline constexpr double DEFER_GROUND_RANGE_NM = 1.5;
inline constexpr double DEFER_GROUND_USER_HEIGHT_FT = 1000.0;
inline constexpr double DEFER_GROUND_TRACK_FT = 500.0;
inline constexpr double DEFER_SLOW_KT = 8.0;
inline constexpr double DEFER_FAR_M = 500.0;
inline constexpr double DEFER_NEAR_M = 150.0;

// Where an aircraft born on the ground may find its stand.
inline constexpr double BIRTH_AIRPORT_RANGE_NM = 5.0;
inline constexpr double BIRTH_STAND_SEARCH_M = 55.0;
inline constexpr double BIRTH_SLOW_KT = 5.0;
inline constexpr double BIRTH_LAST_WITHIN_M = 35.0;

// Every tick for an aircraft in "buffer".
void bufferStage(TrafficState& traffic, LiveAircraft& aircraft);
// True when this tick's spawn is held back (the first position is dropped).
bool deferNearUser(LiveAircraft& aircraft);
void spawnLiveAc(TrafficState& traffic, LiveAircraft& aircraft);
// The stand an aircraft born on the ground stands on.
std::optional<Stand> standAtBirth(TrafficState& traffic, LiveAircraft& aircraft);

// Removes the live ghost (CALLSIGN followed by "_") of CALLSIGN.
void ghostCheck(TrafficState& traffic, const std::string& callsign);
// CALLSIGN without its last character names a live aircraft that is not
// being removed.
bool isGhostOfLive(const TrafficState& traffic, const std::string& callsign);

}  // namespace qhv
