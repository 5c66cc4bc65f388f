// The wire protocol between our SimConnect client library and the simulator
// (PROTOCOL.md): length-prefixed binary frames over TCP, one packet of the
// client or one message of the simulator per frame, little-endian fields.
// The client encodes its calls here and decodes the simulator's messages
// into the SIMCONNECT_RECV structures; the simulator stand-in uses the same
// code for the other direction, so both sides share one definition of every
// frame.
#pragma once

#include "simconnect/simconnect.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qhv {

static_assert(std::endian::native == std::endian::little, "the wire format is written in the machine's byte order");

// Raised for a frame that does not decode: short, oversized, unknown kind,
// trailing bytes. The connection that carried it is closed.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The version of the wire protocol, sent in the open packet; a simulator that
// speaks another version answers with EXCEPTION VERSION_MISMATCH.
inline constexpr DWORD SIMCONNECT_WIRE_VERSION = 1;
// The largest payload either side accepts.
inline constexpr std::uint32_t MAX_WIRE_PAYLOAD_BYTES = 1u << 20;

// Appends fields to a byte vector.
class WireWriter {
 public:
  explicit WireWriter(std::vector<std::byte>& out) : out_(out) {}

  template <class... T>
  void operator()(const T&... values) {
    (write(values), ...);
  }

  void write(DWORD value) { raw(&value, sizeof value); }
  void write(float value) { raw(&value, sizeof value); }
  void write(double value) { raw(&value, sizeof value); }
  void write(std::string_view textIn);
  void write(const std::string& textIn) { write(std::string_view(textIn)); }
  void write(std::span<const std::byte> bytes);
  void write(const SIMCONNECT_DATA_INITPOSITION& position);
  template <std::size_t N>
  void write(const char (&textIn)[N]) {
    write(std::string_view(textIn, ::strnlen(textIn, N)));
  }

 private:
  void raw(const void* data, std::size_t size);
  std::vector<std::byte>& out_;
};

// Reads fields from one payload; every read is checked against its end.
class WireReader {
 public:
  explicit WireReader(std::span<const std::byte> in) : in_(in) {}

  template <class... T>
  void operator()(T&... values) {
    (read(values), ...);
  }

  void read(DWORD& value) { raw(&value, sizeof value); }
  void read(float& value) { raw(&value, sizeof value); }
  void read(double& value) { raw(&value, sizeof value); }
  void read(std::string& textIn);
  // A view into the payload: valid as long as the payload is.
  void read(std::span<const std::byte>& bytes);
  void read(SIMCONNECT_DATA_INITPOSITION& position);
  // Cut to N-1 bytes, always NUL-terminated.
  template <std::size_t N>
  void read(char (&textIn)[N]) {
    std::string text;
    read(text);
    const std::size_t size = std::min(text.size(), N - 1);
    std::memcpy(textIn, text.data(), size);
    std::memset(textIn + size, 0, N - size);
  }

  DWORD dword() {
    DWORD value = 0;
    read(value);
    return value;
  }
  // Throws when bytes are left over.
  void expectEnd() const;

 private:
  void raw(void* data, std::size_t size);
  std::span<const std::byte> take(std::size_t size);
  std::span<const std::byte> in_;
  std::size_t pos_ = 0;
};

// ---- Packets of the client (one per call) ------------------------------------

enum class WireOp : DWORD {
  open = 1,
  close = 2,
  subscribeToSystemEvent = 3,
  addToDataDefinition = 4,
  mapClientEventToSimEvent = 5,
  addClientEventToNotificationGroup = 6,
  setNotificationGroupPriority = 7,
  requestDataOnSimObject = 8,
  requestDataOnSimObjectType = 9,
  setDataOnSimObject = 10,
  transmitClientEvent = 11,
  aiCreateNonAtcAircraft = 12,
  aiReleaseControl = 13,
  aiRemoveObject = 14,
  aiSetAircraftFlightPlan = 15,
};

struct OpenPacket {
  static constexpr WireOp OP = WireOp::open;
  static constexpr std::string_view NAME = "Open";
  DWORD wireVersion = SIMCONNECT_WIRE_VERSION;
  std::string clientName;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.wireVersion, p.clientName);
  }
};

struct ClosePacket {
  static constexpr WireOp OP = WireOp::close;
  static constexpr std::string_view NAME = "Close";
  template <class S, class Io>
  static void fields(S&, Io&) {}
};

struct SubscribeToSystemEventPacket {
  static constexpr WireOp OP = WireOp::subscribeToSystemEvent;
  static constexpr std::string_view NAME = "SubscribeToSystemEvent";
  DWORD eventId = 0;
  std::string systemEventName;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.eventId, p.systemEventName);
  }
};

struct AddToDataDefinitionPacket {
  static constexpr WireOp OP = WireOp::addToDataDefinition;
  static constexpr std::string_view NAME = "AddToDataDefinition";
  DWORD defineId = 0;
  std::string datumName;
  std::string unitsName;
  DWORD datumType = SIMCONNECT_DATATYPE_FLOAT64;
  float epsilon = 0;
  DWORD datumId = SIMCONNECT_UNUSED;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.defineId, p.datumName, p.unitsName, p.datumType, p.epsilon, p.datumId);
  }
};

struct MapClientEventToSimEventPacket {
  static constexpr WireOp OP = WireOp::mapClientEventToSimEvent;
  static constexpr std::string_view NAME = "MapClientEventToSimEvent";
  DWORD eventId = 0;
  std::string eventName;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.eventId, p.eventName);
  }
};

struct AddClientEventToNotificationGroupPacket {
  static constexpr WireOp OP = WireOp::addClientEventToNotificationGroup;
  static constexpr std::string_view NAME = "AddClientEventToNotificationGroup";
  DWORD groupId = 0;
  DWORD eventId = 0;
  DWORD maskable = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.groupId, p.eventId, p.maskable);
  }
};

struct SetNotificationGroupPriorityPacket {
  static constexpr WireOp OP = WireOp::setNotificationGroupPriority;
  static constexpr std::string_view NAME = "SetNotificationGroupPriority";
  DWORD groupId = 0;
  DWORD priority = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.groupId, p.priority);
  }
};

struct RequestDataOnSimObjectPacket {
  static constexpr WireOp OP = WireOp::requestDataOnSimObject;
  static constexpr std::string_view NAME = "RequestDataOnSimObject";
  DWORD requestId = 0;
  DWORD defineId = 0;
  DWORD objectId = 0;
  DWORD period = 0;
  DWORD flags = 0;
  DWORD origin = 0;
  DWORD interval = 0;
  DWORD limit = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.requestId, p.defineId, p.objectId, p.period, p.flags, p.origin, p.interval, p.limit);
  }
};

struct RequestDataOnSimObjectTypePacket {
  static constexpr WireOp OP = WireOp::requestDataOnSimObjectType;
  static constexpr std::string_view NAME = "RequestDataOnSimObjectType";
  DWORD requestId = 0;
  DWORD defineId = 0;
  DWORD radiusMeters = 0;
  DWORD type = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.requestId, p.defineId, p.radiusMeters, p.type);
  }
};

// The data is a view: into the caller's buffer when encoding, into the
// payload when decoded.
struct SetDataOnSimObjectPacket {
  static constexpr WireOp OP = WireOp::setDataOnSimObject;
  static constexpr std::string_view NAME = "SetDataOnSimObject";
  DWORD defineId = 0;
  DWORD objectId = 0;
  DWORD flags = 0;
  DWORD arrayCount = 0;
  DWORD unitSize = 0;
  std::span<const std::byte> data;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.defineId, p.objectId, p.flags, p.arrayCount, p.unitSize, p.data);
  }
};

struct TransmitClientEventPacket {
  static constexpr WireOp OP = WireOp::transmitClientEvent;
  static constexpr std::string_view NAME = "TransmitClientEvent";
  DWORD objectId = 0;
  DWORD eventId = 0;
  DWORD data = 0;
  DWORD groupId = 0;
  DWORD flags = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.objectId, p.eventId, p.data, p.groupId, p.flags);
  }
};

struct AICreateNonAtcAircraftPacket {
  static constexpr WireOp OP = WireOp::aiCreateNonAtcAircraft;
  static constexpr std::string_view NAME = "AICreateNonATCAircraft";
  std::string containerTitle;
  std::string tailNumber;
  SIMCONNECT_DATA_INITPOSITION initPos;
  DWORD requestId = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.containerTitle, p.tailNumber, p.initPos, p.requestId);
  }
};

struct AIReleaseControlPacket {
  static constexpr WireOp OP = WireOp::aiReleaseControl;
  static constexpr std::string_view NAME = "AIReleaseControl";
  DWORD objectId = 0;
  DWORD requestId = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.objectId, p.requestId);
  }
};

struct AIRemoveObjectPacket {
  static constexpr WireOp OP = WireOp::aiRemoveObject;
  static constexpr std::string_view NAME = "AIRemoveObject";
  DWORD objectId = 0;
  DWORD requestId = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.objectId, p.requestId);
  }
};

struct AISetAircraftFlightPlanPacket {
  static constexpr WireOp OP = WireOp::aiSetAircraftFlightPlan;
  static constexpr std::string_view NAME = "AISetAircraftFlightPlan";
  DWORD objectId = 0;
  std::string flightPlanPath;
  DWORD requestId = 0;
  template <class S, class Io>
  static void fields(S& p, Io& io) {
    io(p.objectId, p.flightPlanPath, p.requestId);
  }
};

using ClientPacket =
    std::variant<OpenPacket, ClosePacket, SubscribeToSystemEventPacket, AddToDataDefinitionPacket,
                 MapClientEventToSimEventPacket, AddClientEventToNotificationGroupPacket,
                 SetNotificationGroupPriorityPacket, RequestDataOnSimObjectPacket, RequestDataOnSimObjectTypePacket,
                 SetDataOnSimObjectPacket, TransmitClientEventPacket, AICreateNonAtcAircraftPacket,
                 AIReleaseControlPacket, AIRemoveObjectPacket, AISetAircraftFlightPlanPacket>;

struct DecodedClientPacket {
  DWORD sendId = 0;
  ClientPacket packet;
};

// One frame of the client: u32 payload length, then the payload: u32 op,
// u32 send id, the packet's fields.
template <class P>
void gf_appendClientFrame(std::vector<std::byte>& out, DWORD sendId, const P& packet) {
  const std::size_t start = out.size();
  WireWriter writer(out);
  writer(DWORD{0}, static_cast<DWORD>(P::OP), sendId);
  P::fields(packet, writer);
  const DWORD payloadSize = static_cast<DWORD>(out.size() - start - sizeof(DWORD));
  std::memcpy(out.data() + start, &payloadSize, sizeof payloadSize);
}

// Decodes one payload of the client. Views in the packet point into payload.
DecodedClientPacket gf_decodeClientPacket(std::span<const std::byte> payload);
std::string_view gf_clientPacketName(const ClientPacket& packet);

// ---- Messages of the simulator ----------------------------------------------

// The wire form of each message: its SIMCONNECT_RECV_ID and its fields after
// the header, in declaration order. The data messages carry their packed
// values after the fields.
template <class M>
struct RecvWire;

template <>
struct RecvWire<SIMCONNECT_RECV_EXCEPTION> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_EXCEPTION;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.dwException, m.dwSendID, m.dwIndex);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_OPEN> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_OPEN;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.szApplicationName, m.dwApplicationVersionMajor, m.dwApplicationVersionMinor, m.dwApplicationBuildMajor,
       m.dwApplicationBuildMinor, m.dwSimConnectVersionMajor, m.dwSimConnectVersionMinor, m.dwSimConnectBuildMajor,
       m.dwSimConnectBuildMinor);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_QUIT> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_QUIT;
  template <class S, class Io>
  static void fields(S&, Io&) {}
};

template <>
struct RecvWire<SIMCONNECT_RECV_EVENT> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_EVENT;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.uGroupID, m.uEventID, m.dwData);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.uGroupID, m.uEventID, m.dwData, m.eObjType);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_EVENT_FILENAME> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_EVENT_FILENAME;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.uGroupID, m.uEventID, m.dwData, m.szFileName, m.dwFlags);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_EVENT_FRAME> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_EVENT_FRAME;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.uGroupID, m.uEventID, m.dwData, m.fFrameRate, m.fSimSpeed);
  }
};

template <>
struct RecvWire<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID> {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID;
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.dwRequestID, m.dwObjectID);
  }
};

struct RecvWireData {
  template <class S, class Io>
  static void fields(S& m, Io& io) {
    io(m.dwRequestID, m.dwObjectID, m.dwDefineID, m.dwFlags, m.dwentrynumber, m.dwoutof, m.dwDefineCount);
  }
};
template <>
struct RecvWire<SIMCONNECT_RECV_SIMOBJECT_DATA> : RecvWireData {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
};
template <>
struct RecvWire<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE> : RecvWireData {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE;
};
template <>
struct RecvWire<SIMCONNECT_RECV_CLIENT_DATA> : RecvWireData {
  static constexpr DWORD ID = SIMCONNECT_RECV_ID_CLIENT_DATA;
};

// One frame of the simulator: u32 payload length, then the payload: u32
// message id, the message's fields, and for the data messages u32 data
// length and the packed values.
template <class M>
void gf_appendServerFrame(std::vector<std::byte>& out, const M& message, std::span<const std::byte> data = {}) {
  const std::size_t start = out.size();
  WireWriter writer(out);
  writer(DWORD{0}, RecvWire<M>::ID);
  RecvWire<M>::fields(message, writer);
  if constexpr (std::is_base_of_v<SIMCONNECT_RECV_SIMOBJECT_DATA, M>) writer(data);
  const DWORD payloadSize = static_cast<DWORD>(out.size() - start - sizeof(DWORD));
  std::memcpy(out.data() + start, &payloadSize, sizeof payloadSize);
}

// A decoded message of the simulator, laid out as its SIMCONNECT_RECV
// structure (8-byte aligned storage) with dwSize, dwVersion and dwID filled.
class RecvMessage {
 public:
  SIMCONNECT_RECV* get() { return reinterpret_cast<SIMCONNECT_RECV*>(storage_.data()); }
  const SIMCONNECT_RECV* get() const { return reinterpret_cast<const SIMCONNECT_RECV*>(storage_.data()); }
  DWORD id() const { return get()->dwID; }
  DWORD size() const { return get()->dwSize; }
  template <class M>
  const M& as() const {
    return *static_cast<const M*>(get());
  }

 private:
  friend RecvMessage gf_decodeServerMessage(std::span<const std::byte> payload);
  std::vector<std::uint64_t> storage_;
};

RecvMessage gf_decodeServerMessage(std::span<const std::byte> payload);

// Collects the bytes of a stream and hands out its complete frames.
class WireFrameBuffer {
 public:
  void append(const std::byte* data, std::size_t size);
  // The payload of the next complete frame; false when none is complete. The
  // view stays valid until the next append. Throws WireError for a frame
  // longer than MAX_WIRE_PAYLOAD_BYTES.
  bool next(std::span<const std::byte>& payload);
  bool empty() const { return start_ == data_.size(); }

 private:
  std::vector<std::byte> data_;
  std::size_t start_ = 0;
};

}  // namespace qhv
