// The per-tick update of live aircraft. A live aircraft's stream of
// positions is a timetable: each position has a due tick, and when the first
// one falls due the aircraft starts its next segment, planned from where it
// is to the second position by that position's due tick (per-tick steps of
// latitude, longitude, heading, pitch, bank and altitude). Between due ticks
// `tickMove` applies the steps, and every tick the attitude goes to the
// simulator as a position update. When the stream runs dry the aircraft
// holds, coasts on planned positions, or is removed.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"
#include "traffic/takeoff_landing.h"  // beforeTakeOff, which the stream filters call

namespace qhv {

// A holding aircraft gets a standing position this often.
inline constexpr int32_t HOLD_STEP_TICKS = 300;
// A taxiing aircraft whose stream ran dry is blocked by another taxiing one
// within this many times their half spans.
inline constexpr double TAXI_BLOCK_HALF_SPANS = 1.2;
// Planned extensions: how many, how far apart.
inline constexpr int32_t GROUND_EXTENSIONS = 10;
inline constexpr int32_t AIR_EXTENSIONS = 8;
inline constexpr int32_t GROUND_EXTENSION_S = 3;
inline constexpr int32_t AIR_EXTENSION_S = 8;
inline constexpr int32_t PARKED_EXTENSION_TICKS = 60480000;  // one week

// True when the record is to be taken out (erase or withdrawn set).
bool updateLiveAc(TrafficState& traffic, LiveAircraft& a);

void nextPosMain(TrafficState& traffic, LiveAircraft& a);
void nextPosStep(TrafficState& traffic, LiveAircraft& a);
void nextPosAir(TrafficState& traffic, LiveAircraft& a);
// What to do when fewer than two positions remain; true when the stream was
// extended.
bool taxiSpacing(TrafficState& traffic, LiveAircraft& a);
void extendStream(LiveAircraft& a, int32_t n);
// One tick of movement.
void tickMove(TrafficState& traffic, LiveAircraft& a);

}  // namespace qhv
