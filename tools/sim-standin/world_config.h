// What a session of the stand-in starts with: the simulator's name and
// version, the user aircraft, the ground, the time, the simulator's own
// background aircraft and the faults to inject. Read from the JSON scenario
// (scenario.h) or filled by tests.
#pragma once

#include "simconnect/simconnect.h"

#include <optional>
#include <string>
#include <vector>

namespace qhv::simstandin {

inline constexpr const char* DEFAULT_SIMULATOR_NAME = "Lockheed Martin® Prepar3D® v5";

struct SimulatorVersion {
  DWORD major = 5;
  DWORD minor = 4;
  DWORD buildMajor = 9;
  DWORD buildMinor = 28482;
};

struct UserAircraftConfig {
  std::string title = "Stand-in Boeing 737-800";
  std::string atcModel = "B738";
  std::string atcId = "N737SI";
  double latDeg = 50.0379;
  double lonDeg = 8.5622;
  std::optional<double> altFt;  // default: on the ground at its CG height
  double headingDeg = 0;
  double pitchDeg = 0;
  double bankDeg = 0;
  bool onGround = true;
  double groundSpeedKt = 0;
  DWORD lights = 0;
  double staticCgHeightFt = 8.0;
  double staticPitchDeg = 0.5;
};

struct BackgroundAircraftConfig {
  std::string title;
  std::string atcId;
  std::string atcModel;
  SIMCONNECT_SIMOBJECT_TYPE type = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
  double latDeg = 0;
  double lonDeg = 0;
  std::optional<double> altFt;  // default: on the ground
  double headingDeg = 0;
  double speedKt = 0;
  bool onGround = true;
};

struct FaultConfig {
  std::vector<std::string> refuseTitles;  // CREATE_OBJECT_FAILED although installed
  std::vector<std::string> loseTitles;    // accepted, but never created
  int loseCount = 0;                      // the first N accepted creations are never created
  int creationDelayFrames = 0;            // an accepted creation appears this many frames later than the next
  double quitAfterS = 0;                  // QUIT to every client after this many seconds; 0 = never
};

struct WorldConfig {
  std::string simulatorName = DEFAULT_SIMULATOR_NAME;
  SimulatorVersion version;
  double groundElevationFt = 364;
  std::optional<double> zuluEpochS;  // Unix seconds; default: now
  bool flightRunning = true;
  double frameRate = 30;  // reported in the Frame events
  // Objects the session holds at most (user, background and created); a
  // creation beyond it is refused with TOO_MANY_OBJECTS.
  int objectLimit = 1000;
  UserAircraftConfig user;
  // Not given: a few aircraft near the user (gf_defaultBackgroundAi).
  std::optional<std::vector<BackgroundAircraftConfig>> backgroundAi;
  FaultConfig faults;
};

// The background aircraft of a scenario that names none: one high above the
// user, one parked with an empty ATC ID, one on the ground whose ATC ID ends in '*',
// and one with an ordinary ATC ID low near the field.
std::vector<BackgroundAircraftConfig> gf_defaultBackgroundAi(const WorldConfig& config);

}  // namespace qhv::simstandin
