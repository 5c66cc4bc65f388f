// The program's fixed SimConnect identifiers: request ids 101..110, data
// definitions 401..409, system events 201..206, client events 207..223 and
// the notification group 301. Every conversation with the simulator uses
// these and no others; registerSimConnect registers them.
#pragma once

#include <cstdint>

#include "simconnect/simconnect.h"

namespace qhv {

// Request ids; each tags the simulator's answers.
enum RequestId : DWORD {
  req_nearby_aircraft = 101,  // RequestDataOnSimObjectType, def 404
  req_static_cg = 102,        // RequestDataOnSimObject, def 405, created object, ONCE
  req_release_control = 103,  // AIReleaseControl
  req_create_aircraft = 104,  // AICreateNonATCAircraft
  req_remove_aircraft = 105,  // AIRemoveObject
  req_user_title = 106,       // def 407, user, ONCE
  req_user_model = 107,       // def 408, user, ONCE
  req_user_on_ground = 108,   // def 409, user, SECOND
  req_user_position = 109,    // def 403, user, ONCE
  req_flight_plan = 110,      // AISetAircraftFlightPlan
};

enum DefinitionId : DWORD {
  def_levers = 401,
  def_ai_position = 402,
  def_user_aircraft = 403,
  def_nearby_aircraft = 404,
  def_static_cg = 405,
  def_light_on_states = 406,
  def_user_title = 407,
  def_user_model = 408,
  def_user_on_ground = 409,
};

// Sizes of the packed blocks of the fixed-size definitions (407 is a
// NUL-terminated text of variable length).
inline constexpr DWORD DEF_LEVERS_BYTES = 24;
inline constexpr DWORD DEF_AI_POSITION_BYTES = 64;
inline constexpr DWORD DEF_USER_AIRCRAFT_BYTES = 96;
inline constexpr DWORD DEF_NEARBY_AIRCRAFT_BYTES = 56;
inline constexpr DWORD DEF_STATIC_CG_BYTES = 16;
inline constexpr DWORD DEF_LIGHT_ON_STATES_BYTES = 8;
inline constexpr DWORD DEF_USER_MODEL_BYTES = 32;
inline constexpr DWORD DEF_USER_ON_GROUND_BYTES = 8;

enum SystemEventId : DWORD {
  evt_sim = 201,
  evt_object_added = 202,
  evt_object_removed = 203,
  evt_frame = 204,
  evt_position_changed = 205,
  evt_flight_loaded = 206,
};

// Client events, named after the simulator event each is mapped to. The
// engine queues them by these ids; the registration maps each to its
// simulator event.
enum class SimClientEvent : int32_t {
  BEACON_LIGHTS_SET = 207,
  NAV_LIGHTS_SET = 208,
  TAXI_LIGHTS_SET = 209,
  STROBES_SET = 210,
  LANDING_LIGHTS_SET = 211,
  CABIN_LIGHTS_SET = 212,
  LOGO_LIGHTS_SET = 213,
  ALL_LIGHTS_TOGGLE = 214,
  FREEZE_LATITUDE_LONGITUDE_SET = 215,
  FREEZE_ALTITUDE_SET = 216,
  FREEZE_ATTITUDE_SET = 217,
  FLAPS_SET = 218,
  SPOILERS_SET = 219,
  GEAR_SET = 220,
  ENGINE_AUTO_START = 221,
  ENGINE_AUTO_SHUTDOWN = 222,
  THROTTLE_SET = 223,
};

// The id under which an event is registered and transmitted.
constexpr DWORD gf_clientEventId(SimClientEvent event) { return static_cast<DWORD>(event); }

enum NotificationGroupId : DWORD {
  group_ai = 301,
};

}  // namespace qhv
