// One object of the simulated session: the user aircraft, an AI aircraft
// created by a client, or one of the simulator's own background aircraft,
// with the state the stand-in models (position, attitude, configuration,
// lights, control and freeze state, flight plan, the client events it got).
#pragma once

#include "simconnect/simconnect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qhv::simstandin {

using ClientId = std::uint32_t;

enum class ObjectOrigin { user, created, background };

// Bits of "LIGHT STATES" and "Light On States".
inline constexpr DWORD LIGHT_NAV = 0x0001;
inline constexpr DWORD LIGHT_BEACON = 0x0002;
inline constexpr DWORD LIGHT_LANDING = 0x0004;
inline constexpr DWORD LIGHT_TAXI = 0x0008;
inline constexpr DWORD LIGHT_STROBE = 0x0010;
inline constexpr DWORD LIGHT_PANEL = 0x0020;
inline constexpr DWORD LIGHT_RECOGNITION = 0x0040;
inline constexpr DWORD LIGHT_WING = 0x0080;
inline constexpr DWORD LIGHT_LOGO = 0x0100;
inline constexpr DWORD LIGHT_CABIN = 0x0200;
inline constexpr DWORD LIGHT_ALL = 0x03FF;

inline constexpr int ENGINE_COUNT = 4;

struct FlightPlan {
  std::string path;
  std::string type;  // FPType
  std::string departure;
  std::string destination;
};

// A client event as the object received it.
struct ReceivedEvent {
  double atS = 0;  // the session's clock
  std::string name;
  DWORD data = 0;
  DWORD groupId = 0;
};

struct SimObject {
  DWORD id = 0;
  ObjectOrigin origin = ObjectOrigin::background;
  SIMCONNECT_SIMOBJECT_TYPE type = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
  std::string title;
  std::string atcId;
  std::string atcModel;

  double latDeg = 0;
  double lonDeg = 0;
  double altFt = 0;
  double pitchRad = 0;
  double bankRad = 0;
  double headingRad = 0;  // true
  double verticalSpeedFps = 0;
  double airspeedKt = 0;
  double groundSpeedKt = 0;
  bool onGround = false;

  double staticCgHeightFt = 0;
  double staticPitchRad = 0;

  DWORD lights = 0;
  bool gearDown = true;
  double flapsPercent = 0;
  double spoilersPercent = 0;
  std::array<double, ENGINE_COUNT> throttlePercent{};
  bool enginesRunning = false;

  // AI objects: the simulator moves them itself until control is released;
  // the freeze events stop parts of that movement.
  bool simControlled = true;
  bool freezeLatLon = false;
  bool freezeAltitude = false;
  bool freezeAttitude = false;

  std::optional<FlightPlan> flightPlan;
  std::vector<ReceivedEvent> events;

  // Created objects: the creating client and the send id of its creation.
  ClientId creator = 0;
  DWORD createSendId = 0;
};

}  // namespace qhv::simstandin
