// Our SimConnect client library: the calls, message structures, identifiers
// and exception numbers through which the program talks to the simulator.
// The calls keep the shape of the simulator SDK's C interface (a connection
// handle, HRESULT-like results, a dispatch callback that receives one message
// at a time); underneath they speak the wire protocol of PROTOCOL.md over TCP
// to the endpoint named in SimConnect.cfg of the working folder.
//
// Results: S_OK (0) on success, E_FAIL (negative) on failure. A call fails
// when the handle is unknown or closed, when the simulator has sent QUIT, or
// when the connection broke; from then on every call on that handle fails.
// SimConnect_Close always releases a handle it knows.
//
// Threads: every call may be made from any thread. SimConnect_CallDispatch
// runs the callback on the calling thread; calls made from inside the
// callback are sent when the callback returns (in order with all others).
// The callback must not call SimConnect_CallDispatch itself.
#pragma once

#include <cstdint>

namespace qhv {

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// The connection handle. It is an opaque number, never a pointer to memory:
// a closed or stale handle is recognised and refused.
struct SimConnectHandleTag;
using HANDLE = SimConnectHandleTag*;

using SIMCONNECT_OBJECT_ID = DWORD;
using SIMCONNECT_DATA_DEFINITION_ID = DWORD;
using SIMCONNECT_DATA_REQUEST_ID = DWORD;
using SIMCONNECT_CLIENT_EVENT_ID = DWORD;
using SIMCONNECT_NOTIFICATION_GROUP_ID = DWORD;

inline constexpr DWORD SIMCONNECT_UNUSED = 0xFFFFFFFFu;
inline constexpr SIMCONNECT_OBJECT_ID SIMCONNECT_OBJECT_ID_USER = 0;
inline constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST = 1;
inline constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT = 0;
inline constexpr DWORD SIMCONNECT_DATA_SET_FLAG_DEFAULT = 0;
inline constexpr DWORD SIMCONNECT_EVENT_FLAG_DEFAULT = 0;
inline constexpr DWORD SIMCONNECT_MAX_PATH = 260;
inline constexpr DWORD SIMCONNECT_APPLICATION_NAME_SIZE = 256;

// Message kinds (SIMCONNECT_RECV::dwID).
enum SIMCONNECT_RECV_ID : DWORD {
  SIMCONNECT_RECV_ID_NULL = 0,
  SIMCONNECT_RECV_ID_EXCEPTION = 1,
  SIMCONNECT_RECV_ID_OPEN = 2,
  SIMCONNECT_RECV_ID_QUIT = 3,
  SIMCONNECT_RECV_ID_EVENT = 4,
  SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
  SIMCONNECT_RECV_ID_EVENT_FILENAME = 6,
  SIMCONNECT_RECV_ID_EVENT_FRAME = 7,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA = 8,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
  SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID = 12,
  SIMCONNECT_RECV_ID_CLIENT_DATA = 16,
};

// The exception numbers of the simulator SDK (SIMCONNECT_RECV_EXCEPTION::dwException).
enum SIMCONNECT_EXCEPTION : DWORD {
  SIMCONNECT_EXCEPTION_NONE = 0,
  SIMCONNECT_EXCEPTION_ERROR = 1,
  SIMCONNECT_EXCEPTION_SIZE_MISMATCH = 2,
  SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID = 3,
  SIMCONNECT_EXCEPTION_UNOPENED = 4,
  SIMCONNECT_EXCEPTION_VERSION_MISMATCH = 5,
  SIMCONNECT_EXCEPTION_TOO_MANY_GROUPS = 6,
  SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED = 7,
  SIMCONNECT_EXCEPTION_TOO_MANY_EVENT_NAMES = 8,
  SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE = 9,
  SIMCONNECT_EXCEPTION_TOO_MANY_MAPS = 10,
  SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS = 11,
  SIMCONNECT_EXCEPTION_TOO_MANY_REQUESTS = 12,
  SIMCONNECT_EXCEPTION_WEATHER_INVALID_PORT = 13,
  SIMCONNECT_EXCEPTION_WEATHER_INVALID_METAR = 14,
  SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_GET_OBSERVATION = 15,
  SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_CREATE_STATION = 16,
  SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_REMOVE_STATION = 17,
  SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE = 18,
  SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE = 19,
  SIMCONNECT_EXCEPTION_DATA_ERROR = 20,
  SIMCONNECT_EXCEPTION_INVALID_ARRAY = 21,
  SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED = 22,
  SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
  SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
  SIMCONNECT_EXCEPTION_ILLEGAL_OPERATION = 25,
  SIMCONNECT_EXCEPTION_ALREADY_SUBSCRIBED = 26,
  SIMCONNECT_EXCEPTION_INVALID_ENUM = 27,
  SIMCONNECT_EXCEPTION_DEFINITION_ERROR = 28,
  SIMCONNECT_EXCEPTION_DUPLICATE_ID = 29,
  SIMCONNECT_EXCEPTION_DATUM_ID = 30,
  SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS = 31,
  SIMCONNECT_EXCEPTION_ALREADY_CREATED = 32,
  SIMCONNECT_EXCEPTION_OBJECT_OUTSIDE_REALITY_BUBBLE = 33,
  SIMCONNECT_EXCEPTION_OBJECT_CONTAINER = 34,
  SIMCONNECT_EXCEPTION_OBJECT_AI = 35,
  SIMCONNECT_EXCEPTION_OBJECT_ATC = 36,
  SIMCONNECT_EXCEPTION_OBJECT_SCHEDULE = 37,
};

// Types of the variables of a data definition. FLOAT64 and INT64 take 8
// bytes, INT32 and FLOAT32 4, STRINGn exactly n bytes (NUL-padded), STRINGV
// the text and one NUL. The values of a definition are packed in the order
// they were added, without padding.
enum SIMCONNECT_DATATYPE : DWORD {
  SIMCONNECT_DATATYPE_INVALID = 0,
  SIMCONNECT_DATATYPE_INT32 = 1,
  SIMCONNECT_DATATYPE_INT64 = 2,
  SIMCONNECT_DATATYPE_FLOAT32 = 3,
  SIMCONNECT_DATATYPE_FLOAT64 = 4,
  SIMCONNECT_DATATYPE_STRING8 = 5,
  SIMCONNECT_DATATYPE_STRING32 = 6,
  SIMCONNECT_DATATYPE_STRING64 = 7,
  SIMCONNECT_DATATYPE_STRING128 = 8,
  SIMCONNECT_DATATYPE_STRING256 = 9,
  SIMCONNECT_DATATYPE_STRING260 = 10,
  SIMCONNECT_DATATYPE_STRINGV = 11,
};

enum SIMCONNECT_PERIOD : DWORD {
  SIMCONNECT_PERIOD_NEVER = 0,
  SIMCONNECT_PERIOD_ONCE = 1,
  SIMCONNECT_PERIOD_VISUAL_FRAME = 2,
  SIMCONNECT_PERIOD_SIM_FRAME = 3,
  SIMCONNECT_PERIOD_SECOND = 4,
};

enum SIMCONNECT_SIMOBJECT_TYPE : DWORD {
  SIMCONNECT_SIMOBJECT_TYPE_USER = 0,
  SIMCONNECT_SIMOBJECT_TYPE_ALL = 1,
  SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT = 2,
  SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER = 3,
  SIMCONNECT_SIMOBJECT_TYPE_BOAT = 4,
  SIMCONNECT_SIMOBJECT_TYPE_GROUND = 5,
};

// The initial position of a created aircraft; angles in degrees, altitude in
// feet, airspeed in knots.
struct SIMCONNECT_DATA_INITPOSITION {
  double Latitude = 0;
  double Longitude = 0;
  double Altitude = 0;
  double Pitch = 0;
  double Bank = 0;
  double Heading = 0;
  DWORD OnGround = 0;
  DWORD Airspeed = 0;
};

// Every message starts with this header; dwSize is the size of the whole
// message in bytes (for the data messages: up to the end of the data).
struct SIMCONNECT_RECV {
  DWORD dwSize = 0;
  DWORD dwVersion = 0;
  DWORD dwID = 0;
};

struct SIMCONNECT_RECV_EXCEPTION : SIMCONNECT_RECV {
  DWORD dwException = 0;  // SIMCONNECT_EXCEPTION
  DWORD dwSendID = 0;     // the send id of the packet that caused it
  DWORD dwIndex = 0;      // the parameter that caused it (1-based), 0 when none
};

struct SIMCONNECT_RECV_OPEN : SIMCONNECT_RECV {
  char szApplicationName[SIMCONNECT_APPLICATION_NAME_SIZE] = {};
  DWORD dwApplicationVersionMajor = 0;
  DWORD dwApplicationVersionMinor = 0;
  DWORD dwApplicationBuildMajor = 0;
  DWORD dwApplicationBuildMinor = 0;
  DWORD dwSimConnectVersionMajor = 0;
  DWORD dwSimConnectVersionMinor = 0;
  DWORD dwSimConnectBuildMajor = 0;
  DWORD dwSimConnectBuildMinor = 0;
  DWORD dwReserved1 = 0;
  DWORD dwReserved2 = 0;
};

struct SIMCONNECT_RECV_QUIT : SIMCONNECT_RECV {};

// A system event or a client event; uGroupID is SIMCONNECT_UNUSED for
// system events.
struct SIMCONNECT_RECV_EVENT : SIMCONNECT_RECV {
  DWORD uGroupID = 0;
  DWORD uEventID = 0;
  DWORD dwData = 0;
};

// ObjectAdded / ObjectRemoved: dwData is the object id.
struct SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE : SIMCONNECT_RECV_EVENT {
  DWORD eObjType = 0;  // SIMCONNECT_SIMOBJECT_TYPE
};

// FlightLoaded and the other file events.
struct SIMCONNECT_RECV_EVENT_FILENAME : SIMCONNECT_RECV_EVENT {
  char szFileName[SIMCONNECT_MAX_PATH] = {};
  DWORD dwFlags = 0;
};

struct SIMCONNECT_RECV_EVENT_FRAME : SIMCONNECT_RECV_EVENT {
  float fFrameRate = 0;
  float fSimSpeed = 0;
};

// The values of one definition for one object. The packed values begin at
// dwData (SIMOBJECT_DATA_OFFSET bytes into the message) and run to dwSize.
struct SIMCONNECT_RECV_SIMOBJECT_DATA : SIMCONNECT_RECV {
  DWORD dwRequestID = 0;
  DWORD dwObjectID = 0;
  DWORD dwDefineID = 0;
  DWORD dwFlags = 0;
  DWORD dwentrynumber = 0;  // 1-based number of this answer within one by-type request
  DWORD dwoutof = 0;        // the number of answers of that request
  DWORD dwDefineCount = 0;  // the number of variables of the definition
  DWORD dwData = 0;         // the first four bytes of the data
};

struct SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE : SIMCONNECT_RECV_SIMOBJECT_DATA {};

struct SIMCONNECT_RECV_CLIENT_DATA : SIMCONNECT_RECV_SIMOBJECT_DATA {};

struct SIMCONNECT_RECV_ASSIGNED_OBJECT_ID : SIMCONNECT_RECV {
  DWORD dwRequestID = 0;
  DWORD dwObjectID = 0;
};

// Where the data of a SIMOBJECT_DATA message begins; 8-byte aligned, so the
// values may be read in place as doubles.
inline constexpr DWORD SIMOBJECT_DATA_OFFSET = 40;
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) == SIMOBJECT_DATA_OFFSET + sizeof(DWORD));

// The packed values of a SIMOBJECT_DATA (or BYTYPE) message.
inline const void* gf_simObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA* message) { return &message->dwData; }
inline DWORD gf_simObjectDataSize(const SIMCONNECT_RECV_SIMOBJECT_DATA* message) {
  return message->dwSize > SIMOBJECT_DATA_OFFSET ? message->dwSize - SIMOBJECT_DATA_OFFSET : 0;
}

using DispatchProc = void (*)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// Connects to the simulator named by SimConnect.cfg in the working folder
// (section [SimConnect], or [SimConnect.N] for configIndex N) and announces
// the client name; the simulator answers with an OPEN message. window,
// userEvent and eventHandle are accepted for the SDK's shape and unused.
HRESULT SimConnect_Open(HANDLE* phSimConnect, const char* name, void* window, DWORD userEvent, void* eventHandle,
                        DWORD configIndex);
HRESULT SimConnect_Close(HANDLE hSimConnect);
// Passes every message received so far to dispatch, one call per message, on
// this thread. Exceptions thrown by dispatch leave through this call; the
// message that threw counts as handled.
HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc dispatch, void* context);
// The send id of the last packet sent on this connection; the open packet has
// send id 1, every later call the next number.
HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendId);

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID eventId,
                                          const char* systemEventName);
HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID defineId,
                                       const char* datumName, const char* unitsName,
                                       SIMCONNECT_DATATYPE datumType = SIMCONNECT_DATATYPE_FLOAT64,
                                       float epsilon = 0, DWORD datumId = SIMCONNECT_UNUSED);
HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID eventId,
                                            const char* eventName);
HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID groupId,
                                                     SIMCONNECT_CLIENT_EVENT_ID eventId, bool maskable = false);
HRESULT SimConnect_SetNotificationGroupPriority(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID groupId,
                                                DWORD priority);

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID requestId,
                                          SIMCONNECT_DATA_DEFINITION_ID defineId, SIMCONNECT_OBJECT_ID objectId,
                                          SIMCONNECT_PERIOD period, DWORD flags = 0, DWORD origin = 0,
                                          DWORD interval = 0, DWORD limit = 0);
HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID requestId,
                                              SIMCONNECT_DATA_DEFINITION_ID defineId, DWORD radiusMeters,
                                              SIMCONNECT_SIMOBJECT_TYPE type);
// Sets the values of one definition on an object; arrayCount elements of
// unitSize bytes each (an arrayCount of 0 counts as 1).
HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID defineId,
                                      SIMCONNECT_OBJECT_ID objectId, DWORD flags, DWORD arrayCount,
                                      DWORD unitSize, const void* dataSet);
HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                       SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID groupId, DWORD flags);

HRESULT SimConnect_AICreateNonATCAircraft(HANDLE hSimConnect, const char* containerTitle, const char* tailNumber,
                                          SIMCONNECT_DATA_INITPOSITION initPos, SIMCONNECT_DATA_REQUEST_ID requestId);
HRESULT SimConnect_AIReleaseControl(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                    SIMCONNECT_DATA_REQUEST_ID requestId);
HRESULT SimConnect_AIRemoveObject(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                  SIMCONNECT_DATA_REQUEST_ID requestId);
HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                           const char* flightPlanPath, SIMCONNECT_DATA_REQUEST_ID requestId);

}  // namespace qhv
