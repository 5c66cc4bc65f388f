// Small pieces shared by the motion of live aircraft (the live update, the
// airborne step, the ground paths, take-off and landing): units, the timing
// window of a segment, angle normalisation, phase changes, the light sets and
// the guarded divisions by a segment's length, speed or ticks.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "foundation/geometry.h"

namespace qhv {

inline constexpr double METERS_PER_NM = 1852.0;
// Feet per nautical mile on the sphere of the geometry (one minute of arc).
inline constexpr double FEET_PER_NM = FULL_TURN_RAD / 21600.0 / RAD_PER_FT;
inline constexpr double FEET_PER_METER = FEET_PER_NM / METERS_PER_NM;
// A distance in nautical miles over a speed in knots, in ticks.
inline constexpr double TICKS_PER_HOUR = 360000.0;
inline constexpr int32_t TICKS_PER_SECOND = 100;
inline constexpr int32_t TICKS_PER_MINUTE = 6000;
// No segment is shorter than this.
inline constexpr int32_t MIN_SEGMENT_TICKS = 25;
// Two positions this close count as the same place.
inline constexpr double SAME_PLACE_DEG = 1e-8;
// The timing window: the start value, where ground segments shrink it back
// to, and the wider windows of take-off, landing and the stand approach.
inline constexpr int32_t BASE_MARGIN_TICKS = 1000;
inline constexpr int32_t MARGIN_SHRINK_TICKS = 100;
inline constexpr int32_t WIDE_EARLY_MARGIN_TICKS = 3000;
inline constexpr int32_t WIDE_LATE_MARGIN_TICKS = 3000;
inline constexpr int32_t TAKE_OFF_LATE_MARGIN_TICKS_WIDE = 5000;
// The sizes of the throttle levels and special event values.
inline constexpr int32_t SPOILERS_UP_DATA = 16383;
inline constexpr int32_t FULL_THROTTLE_DATA = 16383;

LatLon gf_positionOf(const PositionReport& p);
LatLon gf_currentPosition(const LiveAircraft& a);
bool gf_samePlace(const PositionReport& a, const PositionReport& b);

// The aircraft coasts on planned positions.
inline bool gf_extending(const LiveAircraft& a) { return a.extensionsLeft > 0; }

// An angle brought to -pi..pi and to 0..2 pi.
double gf_normalisedPi(double angleRad);
double gf_normalised2Pi(double angleRad);
// ANGLE moved by at most STEP toward TARGET the shorter way round, 0..2 pi.
double gf_turnToward(double angleRad, double targetRad, double stepRad);

// max(25, second.dueTick - TICK), 25 when that tick is past.
int32_t gf_ticksToSecond(const LiveAircraft& a, int32_t tick);
// Ticks to cover DISTANCE_NM at SPEED_KT, rounded; 0 for a leg without
// length or without a positive speed (the aircraft holds, nothing divides).
int32_t gf_legTicks(double distanceNm, double speedKt);

// Each margin above 1000 ticks shrinks by 100, not below 1000.
void gf_shrinkMargins(LiveAircraft& a);
// The wide window of take-off, landing and the stand approach.
void gf_widenMargins(LiveAircraft& a);

// PHASE becomes the phase; the old one becomes the previous phase.
void gf_setPhase(LiveAircraft& a, FlightPhase phase);
// The stand fields emptied: position, heading, number, cargo flag.
void gf_clearStandOf(LiveAircraft& a);

// The light sets of the motion, each queued in the order nav, beacon,
// landing, taxi, strobes, logo, cabin.
void gf_queueTaxiLights(const LiveAircraft& a);    // nav, beacon, taxi, logo on
void gf_queueTakeOffLights(const LiveAircraft& a); // all but cabin on
void gf_queueAllLights(const LiveAircraft& a, int32_t on);

// Client events of the configuration, each left out for a Rotorcraft where
// a rotorcraft has no such part.
void gf_gear(const LiveAircraft& a, bool down);
void gf_spoilers(const LiveAircraft& a, int32_t data);
void gf_queueEngineEvent(const LiveAircraft& a, SimClientEvent event);
// Throttle level INDEX, or 4 for a Rotorcraft.
void gf_throttleOrRotor(LiveAircraft& a, int32_t index);
// Definition 401: spoilers and the two throttle levers in percent, under
// simConnectMutex; a failed call ends the run as every failed request does.
void gf_setLevers(const LiveAircraft& a, double spoilersPct, double throttlePct);

}  // namespace qhv
