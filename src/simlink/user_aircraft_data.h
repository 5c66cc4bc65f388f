// The user aircraft's data: its title and ATC model once per run, its
// on-ground flag every simulator second (the run's second tick), and a full
// sample whenever the control thread asks. The answers arrive on the SimClient
// thread, which keeps the last sample, derives the model's half wing span and
// size class, detects a jump of the aircraft and computes the simulator's UTC
// time. What touches the control thread's data (the name of the user's stand,
// the reserved stand in my_park_airports.txt) is handed to the control thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "aircraft/user_aircraft.h"

namespace qhv {

// The object id of the user aircraft, from every sample; ids at or below it
// are never treated as AI objects.
inline constexpr int32_t INITIAL_USER_OBJECT_ID = 2;
inline std::atomic<int32_t> userObjectId{INITIAL_USER_OBJECT_ID};

// At most this many characters of the title are kept and shown.
inline constexpr std::size_t MAX_TITLE_CHARS = 48;
// Samples farther apart than this end the run as a new flight.
inline constexpr double TELEPORT_DISTANCE_NM = 10.0;
// rememberUserStand only while the user aircraft moves at most this fast.
inline constexpr double STANDING_SPEED_KT = 2.0;

// ---- Answer handlers (SimClient thread).
// Request 106.
void gf_onUserTitle(std::string_view titleIn);
// Request 107; throws UserErrorException 71 or 73.
void gf_onUserModel(std::string_view model);
// Request 108.
void gf_onUserOnGround(int64_t value);
// Request 109.
void gf_onUserSample(const UserAircraft& sampleIn, int32_t objectId);

// ---- Requests (control thread).
// Request 109 unless simConnectError is set, then the copy of the last sample
// (the previous answer; the new one arrives later) into out.
void gf_requestUserAircraft(UserAircraft& out);
// Requests 106 and 107.
void gf_requestUserTitleAndModel();

// Control thread: when the user aircraft stands (on-ground known, at most 2
// kt), the stand under the last sample becomes the reserved stand of its
// park airport (gf_reserveUserStand).
void rememberUserStand();
// Hands rememberUserStand to the control thread (any thread).
void gf_handRememberUserStand();

// ---- Shared reads.
// A copy of the last sample, taken under simConnectMutex.
UserAircraft gf_lastUserData();
// The title as last reported (cut to 48 characters).
std::string gf_userTitle();
// The stand name the control thread last found under the user aircraft.
std::string gf_userStandName();

// Days from 1970-01-01 to day dayOfYear (1 = 1 January) of yearIn, times
// 86400, plus zuluTime: the simulator's UTC time in Unix seconds.
int64_t gf_simEpochSeconds(int64_t yearIn, int64_t dayOfYear, int64_t zuluTime);

// The simulator link's share of the run reset: title, samples, stand name,
// previous position and user object id back to their start.
void gf_resetUserAircraftData();

}  // namespace qhv
