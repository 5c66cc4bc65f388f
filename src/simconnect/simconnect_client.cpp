// The calls of our SimConnect client library: a table of open connections
// keyed by handle, the TCP connection to the simulator's endpoint, the send
// path (send ids, one frame per call) and the dispatch of received messages
// to the caller's callback.
#include "foundation/log.h"
#include "platform/socket.h"
#include "simconnect/simconnect.h"
#include "simconnect/simconnect_config.h"
#include "simconnect/simconnect_wire.h"

#include <fmt/format.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qhv {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 2000;
constexpr int SEND_TIMEOUT_S = 5;
// Calls made inside the dispatch callback are collected and sent together
// when the callback returns, or earlier when this much is waiting.
constexpr std::size_t DISPATCH_FLUSH_BYTES = 64 * 1024;
constexpr std::size_t RECEIVE_CHUNK_BYTES = 64 * 1024;

struct Connection {
  Socket socket;
  // Send side: frames not yet written, the send-id counter.
  std::mutex sendMutex;
  std::vector<std::byte> out;
  DWORD lastSendId = 0;
  // Set after QUIT, a broken connection or a close; every call then fails.
  std::atomic<bool> failed{false};
  // Receive side, used by CallDispatch only.
  std::mutex receiveMutex;
  WireFrameBuffer in;
  std::atomic<std::thread::id> dispatchThread{};

  int fd() const { return socket.fd(); }
};

// The open connections. Handles are numbers that are never reused, so a
// closed handle finds nothing.
class HandleTable {
 public:
  HANDLE add(std::shared_ptr<Connection> CONNECTION) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t id = next_++;
    connections_.emplace(id, std::move(CONNECTION));
    return reinterpret_cast<HANDLE>(id);
  }
  std::shared_ptr<Connection> find(HANDLE H) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(H));
    return it == connections_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Connection> remove(HANDLE H) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(H));
    if (it == connections_.end()) return nullptr;
    auto connection = std::move(it->second);
    connections_.erase(it);
    return connection;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Connection>> connections_;
  std::uintptr_t next_ = 1;
};

HandleTable& lf_handles() {
  static HandleTable table;
  return table;
}

// A broken SimConnect.cfg would otherwise be reported every 100 ms by the
// caller's retries; each distinct problem is logged once.
void lf_logConfigProblemOnce(const std::string& TEXT) {
  static std::mutex mutex;
  static std::string lastText;
  std::lock_guard lock(mutex);
  if (TEXT == lastText) return;
  lastText = TEXT;
  gf_logWarning(TEXT);
}

bool lf_waitConnected(int FD) {
  pollfd pfd{FD, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&pfd, 1, CONNECT_TIMEOUT_MS);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(FD, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// A connected, blocking TCP socket with a send timeout; invalid when none.
Socket lf_connect(const SimConnectEndpoint& ENDPOINT) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(ENDPOINT.port);
  if (::getaddrinfo(ENDPOINT.address.c_str(), port.c_str(), &hints, &found) != 0) return Socket();
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, &::freeaddrinfo);
  for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
    Socket socket(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (!socket) continue;
    const int fd = socket.fd();
    const bool connected = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 || (errno == EINPROGRESS && lf_waitConnected(fd));
    if (!connected) continue;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval timeout{SEND_TIMEOUT_S, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return socket;
  }
  return Socket();
}

// Writes everything waiting; sendMutex is held. A failed write breaks the
// connection.
bool lf_flushLocked(Connection& C) {
  std::size_t done = 0;
  while (done < C.out.size()) {
    const ssize_t sent = ::send(C.fd(), C.out.data() + done, C.out.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      C.failed = true;
      C.out.clear();
      return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  C.out.clear();
  return true;
}

void lf_flush(Connection& C) {
  std::lock_guard lock(C.sendMutex);
  if (!C.failed) lf_flushLocked(C);
}

// One call: the next send id, one frame; sent at once unless it is made
// inside the dispatch callback.
template <class P>
HRESULT lf_call(HANDLE H, const P& PACKET) {
  const auto connection = lf_handles().find(H);
  if (!connection || connection->failed) return E_FAIL;
  Connection& c = *connection;
  std::lock_guard lock(c.sendMutex);
  if (c.failed) return E_FAIL;
  const std::size_t start = c.out.size();
  gf_appendClientFrame(c.out, c.lastSendId + 1, PACKET);
  if (c.out.size() - start - sizeof(DWORD) > MAX_WIRE_PAYLOAD_BYTES) {
    c.out.resize(start);
    return E_FAIL;
  }
  ++c.lastSendId;
  const bool inDispatch = c.dispatchThread.load() == std::this_thread::get_id();
  if (!inDispatch || c.out.size() >= DISPATCH_FLUSH_BYTES) {
    if (!lf_flushLocked(c)) return E_FAIL;
  }
  return S_OK;
}

std::string lf_text(const char* TEXT) { return TEXT ? std::string(TEXT) : std::string(); }

// Reads what has arrived; false when the peer closed or the socket failed.
bool lf_receive(Connection& C) {
  std::byte chunk[RECEIVE_CHUNK_BYTES];
  for (;;) {
    const ssize_t got = ::recv(C.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      C.in.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// Marks the callback as running on this thread while it runs; what it sent
// goes out when it returns, also when it throws.
class DispatchScope {
 public:
  explicit DispatchScope(Connection& C) : c_(C) { c_.dispatchThread = std::this_thread::get_id(); }
  ~DispatchScope() {
    c_.dispatchThread = std::thread::id{};
    lf_flush(c_);
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  Connection& c_;
};

}  // namespace

HRESULT SimConnect_Open(HANDLE* PH_SIM_CONNECT, const char* NAME, void* /*WINDOW*/, DWORD /*USER_EVENT*/,
                        void* /*EVENT_HANDLE*/, DWORD CONFIG_INDEX) {
  if (!PH_SIM_CONNECT) return E_FAIL;
  *PH_SIM_CONNECT = nullptr;
  SimConnectEndpoint endpoint;
  try {
    std::error_code ignored;
    endpoint = gf_readSimConnectConfig(std::filesystem::current_path(ignored) / SIMCONNECT_CFG_FILE_NAME, CONFIG_INDEX);
  } catch (const std::exception& e) {
    lf_logConfigProblemOnce(e.what());
    return E_FAIL;
  }
  Socket socket = lf_connect(endpoint);
  if (!socket) return E_FAIL;
  auto connection = std::make_shared<Connection>();
  connection->socket = std::move(socket);
  {
    std::lock_guard lock(connection->sendMutex);
    OpenPacket open;
    open.clientName = lf_text(NAME);
    connection->lastSendId = 1;
    gf_appendClientFrame(connection->out, connection->lastSendId, open);
    if (!lf_flushLocked(*connection)) return E_FAIL;
  }
  *PH_SIM_CONNECT = lf_handles().add(std::move(connection));
  return S_OK;
}

HRESULT SimConnect_Close(HANDLE H_SIM_CONNECT) {
  const auto connection = lf_handles().remove(H_SIM_CONNECT);
  if (!connection) return E_FAIL;
  std::lock_guard lock(connection->sendMutex);
  if (!connection->failed) {
    gf_appendClientFrame(connection->out, ++connection->lastSendId, ClosePacket{});
    lf_flushLocked(*connection);
  }
  connection->failed = true;
  ::shutdown(connection->fd(), SHUT_RDWR);
  return S_OK;
}

HRESULT SimConnect_CallDispatch(HANDLE H_SIM_CONNECT, DispatchProc DISPATCH, void* CONTEXT) {
  const auto connection = lf_handles().find(H_SIM_CONNECT);
  if (!connection || connection->failed || !DISPATCH) return E_FAIL;
  Connection& c = *connection;
  if (c.dispatchThread.load() == std::this_thread::get_id()) return E_FAIL;  // called from its own callback
  std::lock_guard receiveLock(c.receiveMutex);
  const bool open = lf_receive(c);
  try {
    std::span<const std::byte> payload;
    while (!c.failed && c.in.next(payload)) {
      RecvMessage message = gf_decodeServerMessage(payload);
      // After QUIT nothing more is accepted, not even from the callback.
      if (message.id() == SIMCONNECT_RECV_ID_QUIT) c.failed = true;
      DispatchScope scope(c);
      DISPATCH(message.get(), message.size(), CONTEXT);
    }
  } catch (const WireError&) {
    c.failed = true;
  }
  if (!open) c.failed = true;
  return c.failed ? E_FAIL : S_OK;
}

HRESULT SimConnect_GetLastSentPacketID(HANDLE H_SIM_CONNECT, DWORD* PDW_SEND_ID) {
  const auto connection = lf_handles().find(H_SIM_CONNECT);
  if (!connection || connection->failed || !PDW_SEND_ID) return E_FAIL;
  std::lock_guard lock(connection->sendMutex);
  *PDW_SEND_ID = connection->lastSendId;
  return S_OK;
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE H_SIM_CONNECT, SIMCONNECT_CLIENT_EVENT_ID EVENT_ID,
                                          const char* SYSTEM_EVENT_NAME) {
  return lf_call(H_SIM_CONNECT, SubscribeToSystemEventPacket{EVENT_ID, lf_text(SYSTEM_EVENT_NAME)});
}

HRESULT SimConnect_AddToDataDefinition(HANDLE H_SIM_CONNECT, SIMCONNECT_DATA_DEFINITION_ID DEFINE_ID,
                                       const char* DATUM_NAME, const char* UNITS_NAME, SIMCONNECT_DATATYPE DATUM_TYPE,
                                       float EPSILON, DWORD DATUM_ID) {
  return lf_call(H_SIM_CONNECT, AddToDataDefinitionPacket{DEFINE_ID, lf_text(DATUM_NAME), lf_text(UNITS_NAME),
                                                          DATUM_TYPE, EPSILON, DATUM_ID});
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE H_SIM_CONNECT, SIMCONNECT_CLIENT_EVENT_ID EVENT_ID,
                                            const char* EVENT_NAME) {
  return lf_call(H_SIM_CONNECT, MapClientEventToSimEventPacket{EVENT_ID, lf_text(EVENT_NAME)});
}

HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE H_SIM_CONNECT, SIMCONNECT_NOTIFICATION_GROUP_ID GROUP_ID,
                                                     SIMCONNECT_CLIENT_EVENT_ID EVENT_ID, bool MASKABLE) {
  return lf_call(H_SIM_CONNECT, AddClientEventToNotificationGroupPacket{GROUP_ID, EVENT_ID, MASKABLE ? 1u : 0u});
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE H_SIM_CONNECT, SIMCONNECT_NOTIFICATION_GROUP_ID GROUP_ID,
                                                DWORD PRIORITY) {
  return lf_call(H_SIM_CONNECT, SetNotificationGroupPriorityPacket{GROUP_ID, PRIORITY});
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE H_SIM_CONNECT, SIMCONNECT_DATA_REQUEST_ID REQUEST_ID,
                                          SIMCONNECT_DATA_DEFINITION_ID DEFINE_ID, SIMCONNECT_OBJECT_ID OBJECT_ID,
                                          SIMCONNECT_PERIOD PERIOD, DWORD FLAGS, DWORD ORIGIN, DWORD INTERVAL,
                                          DWORD LIMIT) {
  return lf_call(H_SIM_CONNECT, RequestDataOnSimObjectPacket{REQUEST_ID, DEFINE_ID, OBJECT_ID, PERIOD, FLAGS, ORIGIN,
                                                             INTERVAL, LIMIT});
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE H_SIM_CONNECT, SIMCONNECT_DATA_REQUEST_ID REQUEST_ID,
                                              SIMCONNECT_DATA_DEFINITION_ID DEFINE_ID, DWORD RADIUS_METERS,
                                              SIMCONNECT_SIMOBJECT_TYPE TYPE) {
  return lf_call(H_SIM_CONNECT, RequestDataOnSimObjectTypePacket{REQUEST_ID, DEFINE_ID, RADIUS_METERS, TYPE});
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE H_SIM_CONNECT, SIMCONNECT_DATA_DEFINITION_ID DEFINE_ID,
                                      SIMCONNECT_OBJECT_ID OBJECT_ID, DWORD FLAGS, DWORD ARRAY_COUNT, DWORD UNIT_SIZE,
                                      const void* DATA_SET) {
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<DWORD>(ARRAY_COUNT, 1)) * UNIT_SIZE;
  if (size > MAX_WIRE_PAYLOAD_BYTES || (size > 0 && !DATA_SET)) return E_FAIL;
  SetDataOnSimObjectPacket packet{DEFINE_ID, OBJECT_ID, FLAGS, ARRAY_COUNT, UNIT_SIZE, {}};
  packet.data = std::span<const std::byte>(static_cast<const std::byte*>(DATA_SET), static_cast<std::size_t>(size));
  return lf_call(H_SIM_CONNECT, packet);
}

HRESULT SimConnect_TransmitClientEvent(HANDLE H_SIM_CONNECT, SIMCONNECT_OBJECT_ID OBJECT_ID,
                                       SIMCONNECT_CLIENT_EVENT_ID EVENT_ID, DWORD DATA,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID GROUP_ID, DWORD FLAGS) {
  return lf_call(H_SIM_CONNECT, TransmitClientEventPacket{OBJECT_ID, EVENT_ID, DATA, GROUP_ID, FLAGS});
}

HRESULT SimConnect_AICreateNonATCAircraft(HANDLE H_SIM_CONNECT, const char* CONTAINER_TITLE, const char* TAIL_NUMBER,
                                          SIMCONNECT_DATA_INITPOSITION INIT_POS, SIMCONNECT_DATA_REQUEST_ID REQUEST_ID) {
  return lf_call(H_SIM_CONNECT,
                 AICreateNonAtcAircraftPacket{lf_text(CONTAINER_TITLE), lf_text(TAIL_NUMBER), INIT_POS, REQUEST_ID});
}

HRESULT SimConnect_AIReleaseControl(HANDLE H_SIM_CONNECT, SIMCONNECT_OBJECT_ID OBJECT_ID,
                                    SIMCONNECT_DATA_REQUEST_ID REQUEST_ID) {
  return lf_call(H_SIM_CONNECT, AIReleaseControlPacket{OBJECT_ID, REQUEST_ID});
}

HRESULT SimConnect_AIRemoveObject(HANDLE H_SIM_CONNECT, SIMCONNECT_OBJECT_ID OBJECT_ID,
                                  SIMCONNECT_DATA_REQUEST_ID REQUEST_ID) {
  return lf_call(H_SIM_CONNECT, AIRemoveObjectPacket{OBJECT_ID, REQUEST_ID});
}

HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE H_SIM_CONNECT, SIMCONNECT_OBJECT_ID OBJECT_ID,
                                           const char* FLIGHT_PLAN_PATH, SIMCONNECT_DATA_REQUEST_ID REQUEST_ID) {
  return lf_call(H_SIM_CONNECT, AISetAircraftFlightPlanPacket{OBJECT_ID, lf_text(FLIGHT_PLAN_PATH), REQUEST_ID});
}

}  // namespace qhv
