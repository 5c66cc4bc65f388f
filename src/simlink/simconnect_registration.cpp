// registerSimConnect: the program's system events, data definitions, client
// events and notification group, as tables in the order they are registered.
#include "simlink/simconnect_registration.h"

#include "aircraft/simconnect_ids.h"

namespace qhv {
namespace {

// Tells the simulator which events, variables and commands the program uses, by walking four
// constant tables over a newly opened connection. The ids on the left of the tables are what later
// requests, answers and transmitted events refer to; the names are the simulator's own.
// Registrations belong to one connection, so a new connection needs the whole pass again. Within a
// data definition the order of rows is binding, because data is packed in the order the variables
// were added.
struct SystemEventEntry {
  SystemEventId id;
  const char* name;
};

// Each notification carries the id given here, not the name.
constexpr SystemEventEntry SYSTEM_EVENTS[] = {
    {evt_sim, "Sim"},
    {evt_object_added, "ObjectAdded"},
    {evt_object_removed, "ObjectRemoved"},
    {evt_position_changed, "PositionChanged"},
    {evt_flight_loaded, "FlightLoaded"},
    {evt_frame, "Frame"},
};

// One variable of a definition; a null unit is a text without unit.
struct DatumEntry {
  // Rows that share this id form one data block, in table order.
  DefinitionId definition;
  const char* name;
  const char* unit;
  // Sets the size of the variable in the block as well as its format.
  SIMCONNECT_DATATYPE type;
};

// Both short names stand for 8-byte types, so blocks built only from them match C++ structs of
// double and int64_t without padding.
constexpr SIMCONNECT_DATATYPE F64 = SIMCONNECT_DATATYPE_FLOAT64;
constexpr SIMCONNECT_DATATYPE I64 = SIMCONNECT_DATATYPE_INT64;

// Adding, removing or moving a row changes the block that the reading or sending code expects, so
// both sides must change together. def_user_aircraft, for example, has eight F64 and four I64
// rows: 12 * 8 = 96 bytes. def_nearby_aircraft has three 8-byte values and a 32-byte text: 56
// bytes. def_user_title ends in a STRINGV, whose length varies.
constexpr DatumEntry DATA_DEFINITIONS[] = {
    {def_user_title, "TITLE", nullptr, SIMCONNECT_DATATYPE_STRINGV},
    {def_user_model, "ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING32},
    {def_user_on_ground, "SIM ON GROUND", "Bool", I64},

    {def_ai_position, "Plane Latitude", "degree", F64},
    {def_ai_position, "Plane Longitude", "degree", F64},
    {def_ai_position, "Plane Pitch degrees", "radians", F64},
    {def_ai_position, "Plane Bank degrees", "radians", F64},
    {def_ai_position, "Plane Heading degrees true", "radians", F64},
    {def_ai_position, "Plane Altitude", "feet", F64},
    {def_ai_position, "Vertical Speed", "feet per second", F64},
    {def_ai_position, "Airspeed True", "knots", F64},

    {def_user_aircraft, "Plane Latitude", "degree", F64},
    {def_user_aircraft, "Plane Longitude", "degree", F64},
    {def_user_aircraft, "Plane Pitch degrees", "radians", F64},
    {def_user_aircraft, "Plane Bank degrees", "radians", F64},
    {def_user_aircraft, "Plane Heading degrees true", "radians", F64},
    {def_user_aircraft, "Plane Altitude", "feet", F64},
    {def_user_aircraft, "Plane Alt Above Ground", "feet", F64},
    {def_user_aircraft, "Ground Velocity", "knots", F64},
    {def_user_aircraft, "ZULU TIME", "Seconds", I64},
    {def_user_aircraft, "ZULU DAY OF YEAR", "Number", I64},
    {def_user_aircraft, "ZULU YEAR", "Number", I64},
    {def_user_aircraft, "LIGHT STATES", "Mask", I64},

    {def_static_cg, "Static CG to Ground", "feet", F64},
    {def_static_cg, "Static Pitch", "radians", F64},

    {def_light_on_states, "Light On States", "Mask", I64},

    {def_nearby_aircraft, "Plane Alt Above Ground", "feet", F64},
    {def_nearby_aircraft, "Ground Altitude", "feet", F64},
    {def_nearby_aircraft, "SIM ON GROUND", "Bool", I64},
    {def_nearby_aircraft, "ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32},

    {def_levers, "SPOILERS HANDLE POSITION", "percent", F64},
    {def_levers, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", F64},
    {def_levers, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", F64},
};

struct ClientEventEntry {
  SimClientEvent id;
  const char* name;
};

// transmitEvent can only send an event that is mapped here, since the simulator knows the number
// from gf_clientEventId through this mapping alone.
constexpr ClientEventEntry CLIENT_EVENTS[] = {
    {SimClientEvent::GEAR_SET, "GEAR_SET"},
    {SimClientEvent::ENGINE_AUTO_START, "ENGINE_AUTO_START"},
    {SimClientEvent::ENGINE_AUTO_SHUTDOWN, "ENGINE_AUTO_SHUTDOWN"},
    {SimClientEvent::THROTTLE_SET, "THROTTLE_SET"},
    {SimClientEvent::FLAPS_SET, "FLAPS_SET"},
    {SimClientEvent::SPOILERS_SET, "SPOILERS_SET"},
    {SimClientEvent::NAV_LIGHTS_SET, "NAV_LIGHTS_SET"},
    {SimClientEvent::BEACON_LIGHTS_SET, "BEACON_LIGHTS_SET"},
    {SimClientEvent::LANDING_LIGHTS_SET, "LANDING_LIGHTS_SET"},
    {SimClientEvent::TAXI_LIGHTS_SET, "TAXI_LIGHTS_SET"},
    {SimClientEvent::STROBES_SET, "STROBES_SET"},
    {SimClientEvent::LOGO_LIGHTS_SET, "LOGO_LIGHTS_SET"},
    {SimClientEvent::CABIN_LIGHTS_SET, "CABIN_LIGHTS_SET"},
    {SimClientEvent::ALL_LIGHTS_TOGGLE, "ALL_LIGHTS_TOGGLE"},
    {SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET, "FREEZE_LATITUDE_LONGITUDE_SET"},
    {SimClientEvent::FREEZE_ALTITUDE_SET, "FREEZE_ALTITUDE_SET"},
    {SimClientEvent::FREEZE_ATTITUDE_SET, "FREEZE_ATTITUDE_SET"},
};

// The maskable members of group 301; ENGINE_AUTO_START is mapped but not here.
using E = SimClientEvent;
// An event listed here also needs its row in CLIENT_EVENTS, because the group takes the mapped
// number.
constexpr SimClientEvent GROUP_AI_EVENTS[] = {
    E::NAV_LIGHTS_SET,  E::BEACON_LIGHTS_SET, E::LANDING_LIGHTS_SET,   E::TAXI_LIGHTS_SET,
    E::STROBES_SET,     E::LOGO_LIGHTS_SET,   E::CABIN_LIGHTS_SET,     E::ALL_LIGHTS_TOGGLE,
    E::FLAPS_SET,       E::SPOILERS_SET,      E::GEAR_SET,             E::ENGINE_AUTO_SHUTDOWN,
    E::THROTTLE_SET,    E::FREEZE_LATITUDE_LONGITUDE_SET, E::FREEZE_ALTITUDE_SET, E::FREEZE_ATTITUDE_SET,
};

// Epsilon is the smallest change that counts for requests reporting changed values only; zero
// ignores none. It has to be passed because the datum id follows it.
constexpr float EPSILON_NONE = 0.0f;

}  // namespace

void registerSimConnect(HANDLE simConnect) {
  for (const auto& event : SYSTEM_EVENTS) SimConnect_SubscribeToSystemEvent(simConnect, event.id, event.name);
  // SIMCONNECT_UNUSED as datum id leaves the variables untagged, so they are told apart by
  // position in the block alone.
  for (const auto& datum : DATA_DEFINITIONS)
    SimConnect_AddToDataDefinition(simConnect, datum.definition, datum.name, datum.unit, datum.type, EPSILON_NONE,
                                   SIMCONNECT_UNUSED);
  for (const auto& event : CLIENT_EVENTS) SimConnect_MapClientEventToSimEvent(simConnect, gf_clientEventId(event.id), event.name);
  // Comes after the mapping loop, so each number added to the group is already known. The final
  // true makes the event maskable.
  for (const auto event : GROUP_AI_EVENTS) SimConnect_AddClientEventToNotificationGroup(simConnect, group_ai, gf_clientEventId(event), true);
  // transmitEvent names this group, so its events go out at this priority.
  SimConnect_SetNotificationGroupPriority(simConnect, group_ai, SIMCONNECT_GROUP_PRIORITY_HIGHEST);
}

}  // namespace qhv
