// The engine's SimConnect calls on the program's connection.
#include "simlink/sim_connection.h"

#include "aircraft/simconnect_ids.h"

namespace qhv {

namespace {

// Passes the engine's requests to the simulator: each method loads the shared connection handle,
// adds the program's request and definition ids and turns the HRESULT into a bool. True means only
// that SimConnect took the call; data and simulator errors come back later as messages. No method
// here locks simConnectMutex, so that is left to callers such as the frame flush. Position and
// lever data go out as raw memory, which is why the asserts tie their sizes to the registered
// definitions.
static_assert(POSITION_BLOCK_BYTES == DEF_AI_POSITION_BYTES);

constexpr DWORD LEVERS_BYTES = DEF_LEVERS_BYTES;
// setLevers sends the array as it lies in memory: three doubles of 8 bytes, 24 in all.
static_assert(sizeof(std::array<double, 3>) == LEVERS_BYTES);

// An HRESULT is negative on failure; zero and positive success codes both count as success.
bool lf_ok(HRESULT result) { return result >= 0; }

HANDLE lf_handle() { return simConnectHandle.load(); }

DWORD lf_object(int32_t objectId) { return static_cast<DWORD>(objectId); }

// SIMCONNECT_OBJECT_ID_USER addresses the user aircraft without its object id, so this works
// before the first sample has told it.
bool lf_requestUser(RequestId request, DefinitionId definition, SIMCONNECT_PERIOD period) {
  return lf_ok(SimConnect_RequestDataOnSimObject(lf_handle(), request, definition, SIMCONNECT_OBJECT_ID_USER, period));
}

}  // namespace

bool LiveSimConnectCalls::requestNearbyAircraft(uint32_t radiusM) {
  // The call takes one object type, so two are needed under the same request id. If the second
  // fails, the result is false although answers to the first may still arrive.
  for (const auto type : {SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT, SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER}) {
    if (!lf_ok(SimConnect_RequestDataOnSimObjectType(lf_handle(), req_nearby_aircraft, def_nearby_aircraft, radiusM, type)))
      return false;
  }
  return true;
}

bool LiveSimConnectCalls::requestStaticCg(int32_t objectId) {
  return lf_ok(SimConnect_RequestDataOnSimObject(lf_handle(), req_static_cg, def_static_cg, lf_object(objectId),
                                                 SIMCONNECT_PERIOD_ONCE));
}

bool LiveSimConnectCalls::requestUserTitle() { return lf_requestUser(req_user_title, def_user_title, SIMCONNECT_PERIOD_ONCE); }

bool LiveSimConnectCalls::requestUserModel() { return lf_requestUser(req_user_model, def_user_model, SIMCONNECT_PERIOD_ONCE); }

bool LiveSimConnectCalls::requestUserOnGroundEverySecond() {
  // One call is enough for a connection: the simulator repeats the answer each second by itself.
  return lf_requestUser(req_user_on_ground, def_user_on_ground, SIMCONNECT_PERIOD_SECOND);
}

bool LiveSimConnectCalls::requestUserPosition() {
  return lf_requestUser(req_user_position, def_user_aircraft, SIMCONNECT_PERIOD_ONCE);
}

bool LiveSimConnectCalls::setFlightPlan(int32_t objectId, const std::string& path) {
  return lf_ok(SimConnect_AISetAircraftFlightPlan(lf_handle(), lf_object(objectId), path.c_str(), req_flight_plan));
}

bool LiveSimConnectCalls::setPosition(const PositionUpdate& update) {
  // The leading bytes of update are sent as they are, so its position fields must stay in front
  // and in the order registered for def_ai_position, eight doubles or 64 bytes. objectId must not
  // move into that block.
  return lf_ok(SimConnect_SetDataOnSimObject(lf_handle(), def_ai_position, lf_object(update.objectId),
                                             SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0, DEF_AI_POSITION_BYTES, &update));
}

bool LiveSimConnectCalls::setLevers(int32_t objectId, const std::array<double, 3>& values) {
  // The values are read in registered order: spoilers handle, throttle 1, throttle 2, in percent.
  return lf_ok(SimConnect_SetDataOnSimObject(lf_handle(), def_levers, lf_object(objectId),
                                             SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0, LEVERS_BYTES, values.data()));
}

bool LiveSimConnectCalls::transmitEvent(const ClientEvent& event) {
  return lf_ok(SimConnect_TransmitClientEvent(lf_handle(), lf_object(event.objectId), gf_clientEventId(event.eventId),
                                              static_cast<DWORD>(event.data), group_ai, SIMCONNECT_EVENT_FLAG_DEFAULT));
}

bool LiveSimConnectCalls::createAircraft(const CreationRequest& request) {
  const auto& p = request.position;
  // Not initialised, so every member has to be assigned below.
  SIMCONNECT_DATA_INITPOSITION position;
  position.Latitude = p.latitude;
  position.Longitude = p.longitude;
  position.Altitude = p.altitude;
  position.Pitch = p.pitch;
  position.Bank = p.bank;
  position.Heading = p.heading;
  position.OnGround = p.onGround;
  position.Airspeed = p.airspeed;
  return lf_ok(SimConnect_AICreateNonATCAircraft(lf_handle(), request.liveryTitle.c_str(), request.callsign.c_str(),
                                                 position, req_create_aircraft));
}

// Names the latest packet on the connection, so it must directly follow the call it is meant for.
// On failure sendId keeps its old value.
bool LiveSimConnectCalls::lastSentPacketId(uint32_t& sendId) {
  DWORD id = 0;
  if (!lf_ok(SimConnect_GetLastSentPacketID(lf_handle(), &id))) return false;
  sendId = id;
  return true;
}

bool LiveSimConnectCalls::releaseControl(int32_t objectId) {
  return lf_ok(SimConnect_AIReleaseControl(lf_handle(), lf_object(objectId), req_release_control));
}

bool LiveSimConnectCalls::removeObject(int32_t objectId) {
  return lf_ok(SimConnect_AIRemoveObject(lf_handle(), lf_object(objectId), req_remove_aircraft));
}

}  // namespace qhv
