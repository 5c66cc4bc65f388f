// The removal rules: every aircraft that leaves the simulator goes through
// removeAircraftFromSim, which knows what removal means in each sim state (a
// buffered aircraft is dropped, a queued creation request is taken back, an
// existing object is queued for removal; the simulator's confirmation then
// takes the record out). Around it stand the rules that decide that an
// aircraft must go: aircraft make way for a live aircraft that parks, static
// aircraft give way to their live twins and to passing live aircraft, parked
// live aircraft do not stay forever, and the number of live aircraft stays
// within MAX_LIVE_SEL. Control thread only; the parking and the traffic
// engine above call these directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/stand_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Span factor of the stand and collision rules between two aircraft.
inline constexpr double STAND_CLEARANCE_FACTOR = 1.1;
// An aircraft must lie this much farther from the user than the best so far
// to count as the farthest.
inline constexpr double FARTHER_BY_NM = 0.1;
// Parked live aircraft older than this go (not with INITIAL_LOAD_ONLY).
inline constexpr int32_t PARKED_TOO_LONG_MIN = 90;
inline constexpr int32_t PARKED_TOO_LONG_HEAVY_MIN = 180;

// One live aircraft parked at the park airport, for the parking adjustments.
struct ParkedLiveEntry {
  std::string callsign;
  int32_t adjustment = 0;
  int32_t standNumber = 0;
  int32_t parkedMinutes = 0;
};

// Sorted by parked minutes by checkParkedTooLong.
inline std::vector<ParkedLiveEntry> parkedLiveList;
// Shown in the main window; -1 until counted.
inline double averageParkedHours = -1;

// Live or static.
void removeAircraftFromSim(TrafficState& traffic, SimAircraft& aircraft);

// The log line of a rule that removes a live aircraft (with LOG on):
// "{:8}: {:8} removed, {}" with the stand's label, or blank without a stand,
// the callsign and WHY. The same aircraft removed again for the same reason
// within REMOVAL_LOG_QUIET_S writes no second line, so that an aircraft that
// comes back and goes again and again does not fill the log.
void gf_logLiveRemoval(const LiveAircraft& aircraft, std::string_view why);
inline constexpr double REMOVAL_LOG_QUIET_S = 300.0;
// When each aircraft's removal was last logged, by hexid and reason.
inline std::unordered_map<std::string, std::chrono::steady_clock::time_point> loggedRemovals;
// Every request of QUEUE with CALLSIGN is taken out (order kept); true when
// any was. An empty callsign finds nothing.
bool eraseCreationRequest(std::deque<CreationRequest>& queue, const std::string& callsign);

// A live aircraft parked on its stand holds it (the stand is occupied), also
// while its creation is on its way or its object is being created anew.
// When its record goes without an object removal (a creation taken back,
// refused or dropped, a buffered record erased), the stand is freed, unless
// another live aircraft parked there holds it now.
void releaseHeldStand(TrafficState& traffic, const LiveAircraft& aircraft);
// Takes out the live records marked erase or withdrawn, freeing the stands
// they held.
void takeOutDiscardedLive(TrafficState& traffic);

// ---- make way
// Before a live aircraft with CALLSIGN takes stand STAND_NUMBER: true when it
// may (the aircraft there is removed where the rules say so).
bool settleStandConflict(TrafficState& traffic, int32_t standNumber, const std::string& callsign);
void clearStandLive(TrafficState& traffic, int32_t standNumber, const LiveAircraft& aircraft);
void clearAdjacentLive(TrafficState& traffic, int32_t standNumber, const LiveAircraft& aircraft, const Stand& stand);
// Static aircraft on STAND and on the adjacent stands it would touch go.
void makeWayAtStand(TrafficState& traffic, const AircraftData& aircraft, const Stand& stand);
void clearAdjacentStatic(TrafficState& traffic, const AircraftData& aircraft, int32_t standNumber, const Stand& stand);

// ---- static aircraft
// A taxiing or parking live aircraft removes at most one static aircraft in
// its way.
void avoidStaticCollision(TrafficState& traffic, LiveAircraft& aircraft);
// A static aircraft that is the twin of AIRCRAFT (registration or coupled
// callsign) goes.
void removeStaticTwin(TrafficState& traffic, const LiveAircraft& aircraft, bool onGround);
void removeAllStatic(TrafficState& traffic);
void clearReservedStand(TrafficState& traffic);

// ---- parked live aircraft
void checkParkedTooLong(TrafficState& traffic);
int countParkedLive(const TrafficState& traffic, bool withAverage);

// ---- live count
// DISTANCE_NM: the distance from the user of an aircraft that wants to
// appear, or -1. True when no aircraft farther away was found (no room made).
bool replaceFarthest(TrafficState& traffic, double distanceNm);
void limitLiveCount(TrafficState& traffic, int32_t maxLive);

// ---- RealTraffic went away
// Every active live aircraft goes; creations not yet sent are taken back;
// buffered ones stay.
void withdrawLiveAircraft(TrafficState& traffic);

}  // namespace qhv
