// The records of one aircraft's reported identity and of one reported or
// planned position: `PositionReport` and `AircraftIdentity`. The feed builds
// them from traffic lines; the aircraft records and the traffic engine keep
// and plan with them.
#pragma once

#include <cstdint>
#include <string>

namespace qhv {

// One position of a live aircraft, as reported by RealTraffic or planned by
// the engine. Angles inside the record are radians except the track.
struct PositionReport {
  double latitude = 0;       // degrees
  double longitude = 0;      // degrees
  double altitude = 0;       // feet; 0 on the ground
  double groundSpeed = 0;    // knots
  double track = 0;          // degrees true; 0 = unknown
  double verticalSpeed = 0;  // feet per minute
  double trueAirspeed = 0;   // knots
  int32_t dueTick = 0;       // the tickCount at which the aircraft is to be here
  bool airborne = false;     // altitude > 0 when reported
  bool stationary = false;   // the position equals the one before it
  bool adsbAttitude = false;  // a true heading came with the report
  double bank = 0;           // radians, sign as the simulator's bank
  bool bankValid = false;
  double heading = 0;  // radians true; a reported heading of exactly 0 is stored as two pi
  bool headingValid = false;
};

// The eight strings that open the engine's aircraft data, and the flag that
// follows them.
struct AircraftIdentity {
  std::string airline;
  std::string type;
  std::string origin;
  std::string destination;
  std::string callsign;
  std::string coupledCallsign1;
  std::string coupledCallsign2;
  std::string registration;
  bool coupledSearched = false;
};

}  // namespace qhv
