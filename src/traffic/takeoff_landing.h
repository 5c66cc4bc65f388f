// Take-off, landing and flare of live aircraft. RealTraffic reports a
// departure as ground positions followed by airborne ones, and a landing the
// other way round, seconds apart; between them the engine shows the take-off
// roll, the rotation and the first climb, and on landing the flare, the
// touchdown, the easing onto the ground and the rollout until the aircraft
// turns off the runway. `groundStep` is the start of every ground segment
// and also finds the moment a take-off begins.
#pragma once

#include <cstdint>

#include "aircraft/aircraft_records.h"
#include "aircraft/traffic_state.h"

namespace qhv {

// Reports climbing faster than this do not start the take-off.
inline constexpr double TAKE_OFF_CLIMB_FPM = 256.0;
// The take-off starts from this ground speed.
inline constexpr double TAKE_OFF_START_KT = 43.0;
// The flare runs this high above ground and below, and keeps the nose at
// most this much up (negative pitch is nose up).
inline constexpr double FLARE_HEIGHT_FT = 400.0;
inline constexpr double FLARE_PITCH_DEG = -4.0;
// The climb-out ends in "flying" at this height above ground.
inline constexpr double CLIMB_OUT_DONE_FT = 800.0;
// An aircraft that turned this far from its touchdown heading has left the
// runway.
inline constexpr double TURNED_OFF_DEG = 15.0;

// The start of a ground segment (after the segment's steps are planned).
void groundStep(TrafficState& traffic, LiveAircraft& a);
// Every position after the first moves at the class's rotation speed or
// faster (always true for a Rotorcraft).
bool rotationSpeedReached(const LiveAircraft& a);
// `beforeTakeOff`: a taxiing aircraft shows take-off signs: take-off mode,
// throttle idle, spoilers in, flaps 1, the take-off lights and the wider
// timing window. The stream filters call it too.
void beforeTakeOff(TrafficState& traffic, LiveAircraft& a);
void startTakeOff(TrafficState& traffic, LiveAircraft& a);
// Every tick in phase "take_off": rotation, lift-off and the first climb.
void climbOut(LiveAircraft& a);
// Every tick while landing, in the air and at most 400 ft above ground.
void landingFlare(TrafficState& traffic, LiveAircraft& a);
// The simulator reports the aircraft on the ground while it flares or lands.
void easeToGround(TrafficState& traffic, LiveAircraft& a);
// The attitude part of the ease: pitch and bank run to the ground attitude
// over groundEaseTicks. An aircraft that touches down without landing (no
// park airport made it configure for one) eases so too instead of snapping
// onto its ground attitude in one frame.
void gf_easeAttitudeToGround(LiveAircraft& a);
void rolloutStep(LiveAircraft& a);

// The aircraft is in its landing flare above the ground: what keeps the
// nearby-aircraft request at its flare rate.
bool gf_isFlaring(const LiveAircraft& a);

}  // namespace qhv
