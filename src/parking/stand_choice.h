// The stand questions of the traffic engine at the park airport: the stand
// at a position (the user's stand), the free stand a live aircraft may take
// near a position (widening a stand it nearly fits), the learned end of a
// cargo stand that a passenger aircraft used, the two-half-hour memory of
// which aircraft recorded a stand use, and the reservation of the user's two
// stands before a parking calculation. Distances are in nautical miles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "aircraft/aircraft_records.h"
#include "foundation/geometry.h"
#include "foundation/time_texts.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/stand_records.h"

namespace qhv {

inline constexpr double STAND_NAME_RANGE_NM = 55.0 * NM_PER_M;   // the stand under a position
inline constexpr double NEAR_STAND_RANGE_NM = 20.0 * NM_PER_M;   // close enough to widen a tight stand
inline constexpr double OPTION_STAND_RANGE_NM = 85.0 * NM_PER_M;  // a stand the aircraft's schedule names
inline constexpr double STAND_FIT_MARGIN_NM = 1.8 * NM_PER_M;   // a half span this much above the radius fits
inline constexpr double ARRIVAL_RANGE_NM = 2.0 * NM_PER_M;      // parked when this close to the stand point
inline constexpr double WIDENED_MARGIN_NM = 1.0 * NM_PER_M;     // a widened stand's radius below the half span

// An aircraft of this half span fits the stand.
bool gf_standFits(const Stand& stand, double halfSpanNm);

// The name of the stand nearest to POSITION within 55 m, empty when none, no
// stands, or the user aircraft is not on the ground. The last answer is kept
// for the same position (within 1e-8 degrees).
std::string gf_standNameAt(ParkAirportState& state, const LatLon& position, bool userOnGround);
// The same at the program's park airport with the user's on-ground state.
std::string gf_standNameAt(const LatLon& position);

// The stand under the user aircraft at the program's park airport, empty
// when the user is not on one (or in the air).
std::string gf_standUnderUser(ParkAirportState& state);

// The free (not occupied) stand AIRCRAFT may take near POSITION: the nearest
// fitting stand within maxDistanceNm, or a nearer one within 20 m that it
// does not fit (which is then widened to the aircraft's half span less 1 m
// and counted for the learned file); with matchOptions and nothing within
// reach, the nearest fitting stand within 85 m whose real uses name this
// aircraft. A helipad serves Rotorcraft only, and a Rotorcraft takes only a
// helipad: an answer that breaks this gives none. nullptr for none.
Stand* findFreeStand(ParkAirportState& state, const LatLon& position, const AircraftData& aircraft,
                     double maxDistanceNm, bool matchOptions);

// The stand is one of the user's: the reserved stand or the stand under the
// user aircraft. Live aircraft never take these.
bool gf_isUserStand(ParkAirportState& state, const Stand& stand);

// A passenger aircraft that took a cargo stand clears the stand's cargo flag
// (a change for the learned file, logged).
void learnStandCargo(ParkAirportState& state, const SimAircraft& aircraft);

// False when HEXID recorded a stand use within the last two half-hours
// (unless force); otherwise stores now's slot for it and gives true.
bool noteHexidSlot(ParkAirportState& state, WeekTime now, int32_t hexid, bool force);

// Marks the reserved stand and the stand named userStand reserved (a
// parking calculation skips them); the flags stay until the next one clears
// them.
void reserveUserStands(ParkAirportState& state, std::string_view userStand);
// The same with the stand under the user aircraft now.
void reserveUserStands(ParkAirportState& state);

}  // namespace qhv
