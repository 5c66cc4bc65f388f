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

// Turns each API call into a numbered frame on a TCP connection and each received frame into one
// callback. A call looks up its Connection in the handle table, then appends and writes its frame
// under sendMutex; SimConnect_CallDispatch reads and decodes under receiveMutex. Where both are
// needed, receiveMutex is taken first. The shared failed flag ends a connection for both
// directions, and shared ownership keeps the Connection alive for calls still running after
// SimConnect_Close.
constexpr int CONNECT_TIMEOUT_MS = 2000;
constexpr int SEND_TIMEOUT_S = 5;
// Calls made inside the dispatch callback are collected and sent together
// when the callback returns, or earlier when this much is waiting.
constexpr std::size_t DISPATCH_FLUSH_BYTES = 64 * 1024;
constexpr std::size_t RECEIVE_CHUNK_BYTES = 64 * 1024;

// One simulator connection. Sending and receiving have separate mutexes, so a thread can send
// while another is dispatching; the atomics are read outside those locks.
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
  // Outlives a single SimConnect_CallDispatch, so bytes not yet taken as a frame wait here for the
  // next call.
  WireFrameBuffer in;
  // The default id, stored while no callback runs, equals no running thread's id, so the
  // comparison in lf_call is then false for each caller.
  std::atomic<std::thread::id> dispatchThread{};

  int fd() const { return socket.fd(); }
};

// The open connections. Handles are numbers that are never reused, so a
// closed handle finds nothing.
class HandleTable {
 public:
  HANDLE add(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t id = next_++;
    connections_.emplace(id, std::move(connection));
    return reinterpret_cast<HANDLE>(id);
  }
  // Returns shared ownership rather than a reference: another thread may remove the handle right
  // after the lock is released, and the caller must still have a valid Connection.
  std::shared_ptr<Connection> find(HANDLE h) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(h));
    return it == connections_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Connection> remove(HANDLE h) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == connections_.end()) return nullptr;
    auto connection = std::move(it->second);
    connections_.erase(it);
    return connection;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Connection>> connections_;
  // Starts at 1 so that no issued handle equals the null handle, which SimConnect_Open stores on
  // failure.
  std::uintptr_t next_ = 1;
};

HandleTable& lf_handles() {
  static HandleTable table;
  return table;
}

// A broken SimConnect.cfg would otherwise be reported every 100 ms by the
// caller's retries; each distinct problem is logged once.
void lf_logConfigProblemOnce(const std::string& text) {
  static std::mutex mutex;
  // Holds just the latest text, so a problem is logged again once a different one has come
  // between.
  static std::string lastText;
  std::lock_guard lock(mutex);
  if (text == lastText) return;
  lastText = text;
  gf_logWarning(text);
}

bool lf_waitConnected(int fd) {
  pollfd pfd{fd, POLLOUT, 0};
  int ready = 0;
  do {
    // An interrupted poll starts over with the full 2000 ms, so signals can lengthen the wait.
    ready = ::poll(&pfd, 1, CONNECT_TIMEOUT_MS);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  // Writability tells that the connection attempt has finished, not that it succeeded; a refused
  // connection shows up in SO_ERROR.
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// A connected, blocking TCP socket with a send timeout; invalid when none.
Socket lf_connect(const SimConnectEndpoint& endpoint) {
  addrinfo hints{};
  // Resolves to IPv4 addresses, which are tried in the order returned until one connects; each
  // pending attempt has its own timeout.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (::getaddrinfo(endpoint.address.c_str(), port.c_str(), &hints, &found) != 0) return Socket();
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, &::freeaddrinfo);
  for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
    // Non-blocking during the connect so that lf_waitConnected can bound it; the flag is removed
    // afterwards because lf_flushLocked relies on blocking sends.
    Socket socket(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (!socket) continue;
    const int fd = socket.fd();
    const bool connected = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 || (errno == EINPROGRESS && lf_waitConnected(fd));
    if (!connected) continue;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Turns off the TCP send delay for small packets, since a typical call is one short frame that
    // should leave at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A send that makes no progress for 5 seconds returns an error, which lf_flushLocked treats as
    // a broken connection; a stalled simulator thus cannot block a caller forever.
    const timeval timeout{SEND_TIMEOUT_S, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return socket;
  }
  return Socket();
}

// Writes everything waiting; sendMutex is held. A failed write breaks the
// connection.
bool lf_flushLocked(Connection& c) {
  std::size_t done = 0;
  while (done < c.out.size()) {
    // One send may take part of the buffer: with 100 bytes waiting and 60 accepted, the next round
    // sends the last 40. MSG_NOSIGNAL turns a closed peer into an error return instead of a
    // SIGPIPE that would end the process.
    const ssize_t sent = ::send(c.fd(), c.out.data() + done, c.out.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      // Part of a frame may already be out, so the stream cannot be resumed; the remainder is
      // dropped and the flag stops later calls.
      c.failed = true;
      c.out.clear();
      return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  c.out.clear();
  return true;
}

void lf_flush(Connection& c) {
  std::lock_guard lock(c.sendMutex);
  if (!c.failed) lf_flushLocked(c);
}

// One call: the next send id, one frame; sent at once unless it is made
// inside the dispatch callback.
template <class P>
HRESULT lf_call(HANDLE h, const P& packet) {
  const auto connection = lf_handles().find(h);
  if (!connection || connection->failed) return E_FAIL;
  Connection& c = *connection;
  std::lock_guard lock(c.sendMutex);
  // Checked again under the lock, because another thread's failed write or a close may have come
  // after the first check.
  if (c.failed) return E_FAIL;
  const std::size_t start = c.out.size();
  gf_appendClientFrame(c.out, c.lastSendId + 1, packet);
  // Four bytes of the frame do not count towards the limit: a frame of 104 bytes is compared as
  // 100. An oversized frame is cut off again before the counter moves, so its send id goes to the
  // next call and earlier frames stay queued.
  if (c.out.size() - start - sizeof(DWORD) > MAX_WIRE_PAYLOAD_BYTES) {
    c.out.resize(start);
    return E_FAIL;
  }
  ++c.lastSendId;
  const bool inDispatch = c.dispatchThread.load() == std::this_thread::get_id();
  // Another thread's call is written at once even while a callback runs, and takes the callback's
  // queued frames with it, which keeps the stream in send-id order. Within the callback, reaching
  // 65536 bytes also triggers a write.
  if (!inDispatch || c.out.size() >= DISPATCH_FLUSH_BYTES) {
    if (!lf_flushLocked(c)) return E_FAIL;
  }
  return S_OK;
}

// Constructing a std::string from a null pointer is undefined, so a null argument becomes empty
// text here.
std::string lf_text(const char* text) { return text ? std::string(text) : std::string(); }

// Reads what has arrived; false when the peer closed or the socket failed.
bool lf_receive(Connection& c) {
  std::byte chunk[RECEIVE_CHUNK_BYTES];
  for (;;) {
    // MSG_DONTWAIT keeps this read from waiting on the otherwise blocking socket; the loop drains
    // it until EAGAIN reports that nothing is left.
    const ssize_t got = ::recv(c.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      c.in.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Reached on an orderly close (0 bytes) or a real error. Bytes appended in earlier rounds stay
    // in the buffer and can still be dispatched.
    return false;
  }
}

// Marks the callback as running on this thread while it runs; what it sent
// goes out when it returns, also when it throws.
class DispatchScope {
 public:
  explicit DispatchScope(Connection& c) : c_(c) { c_.dispatchThread = std::this_thread::get_id(); }
  ~DispatchScope() {
    // The mark is cleared before the flush, so a later call from this thread is written directly
    // again. lf_flush takes sendMutex itself, so the scope must not end while that mutex is held.
    c_.dispatchThread = std::thread::id{};
    lf_flush(c_);
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  Connection& c_;
};

}  // namespace

HRESULT SimConnect_Open(HANDLE* phSimConnect, const char* name, void* /*WINDOW*/, DWORD /*USER_EVENT*/,
                        void* /*EVENT_HANDLE*/, DWORD configIndex) {
  if (!phSimConnect) return E_FAIL;
  *phSimConnect = nullptr;
  SimConnectEndpoint endpoint;
  try {
    std::error_code ignored;
    // With the error_code overload a failing current_path yields an empty path instead of
    // throwing; problems reading the configuration arrive as exceptions and become E_FAIL.
    endpoint = gf_readSimConnectConfig(std::filesystem::current_path(ignored) / SIMCONNECT_CFG_FILE_NAME, configIndex);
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
    open.clientName = lf_text(name);
    // The open frame takes id 1 outside lf_call, so the first ordinary call is number 2. The
    // handle is issued after this frame is written, hence no other call can get ahead of it.
    connection->lastSendId = 1;
    gf_appendClientFrame(connection->out, connection->lastSendId, open);
    if (!lf_flushLocked(*connection)) return E_FAIL;
  }
  *phSimConnect = lf_handles().add(std::move(connection));
  return S_OK;
}

HRESULT SimConnect_Close(HANDLE hSimConnect) {
  // Removing the handle first makes new calls fail at the lookup. Calls that already hold the
  // connection finish or wait on sendMutex, then find failed set.
  const auto connection = lf_handles().remove(hSimConnect);
  if (!connection) return E_FAIL;
  std::lock_guard lock(connection->sendMutex);
  if (!connection->failed) {
    // Appended behind frames still queued by a callback, so those go out before the close packet.
    gf_appendClientFrame(connection->out, ++connection->lastSendId, ClosePacket{});
    lf_flushLocked(*connection);
  }
  connection->failed = true;
  ::shutdown(connection->fd(), SHUT_RDWR);
  return S_OK;
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc dispatch, void* context) {
  const auto connection = lf_handles().find(hSimConnect);
  if (!connection || connection->failed || !dispatch) return E_FAIL;
  Connection& c = *connection;
  // Must precede the receiveMutex lock: that mutex is already held by this thread during a
  // callback, and locking it twice would deadlock.
  if (c.dispatchThread.load() == std::this_thread::get_id()) return E_FAIL;  // called from its own callback
  std::lock_guard receiveLock(c.receiveMutex);
  // The result is kept until the end, so messages that arrived before the peer closed still reach
  // the callback before the connection is marked as failed.
  const bool open = lf_receive(c);
  try {
    std::span<const std::byte> payload;
    while (!c.failed && c.in.next(payload)) {
      RecvMessage message = gf_decodeServerMessage(payload);
      // After QUIT nothing more is accepted, not even from the callback.
      if (message.id() == SIMCONNECT_RECV_ID_QUIT) c.failed = true;
      // Lives for one message, so the callback's calls are written before the next message is
      // dispatched. After QUIT the failed flag is already set and the flush writes nothing.
      DispatchScope scope(c);
      dispatch(message.get(), message.size(), context);
    }
  } catch (const WireError&) {
    c.failed = true;
  }
  if (!open) c.failed = true;
  // E_FAIL does not mean that nothing was delivered: a call that dispatches QUIT has run the
  // callback and still returns E_FAIL.
  return c.failed ? E_FAIL : S_OK;
}

HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendId) {
  const auto connection = lf_handles().find(hSimConnect);
  if (!connection || connection->failed || !pdwSendId) return E_FAIL;
  // Inside a callback the id may belong to a frame that is queued but not yet written. Other
  // threads share the counter, so a caller matching ids to its own calls must keep them from
  // sending in between.
  std::lock_guard lock(connection->sendMutex);
  *pdwSendId = connection->lastSendId;
  return S_OK;
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID eventId,
                                          const char* systemEventName) {
  // As with the other calls through lf_call, S_OK means written or queued, not accepted by the
  // simulator; a refusal comes later as an EXCEPTION message whose dwSendID names the frame.
  return lf_call(hSimConnect, SubscribeToSystemEventPacket{eventId, lf_text(systemEventName)});
}

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID defineId,
                                       const char* datumName, const char* unitsName, SIMCONNECT_DATATYPE datumType,
                                       float epsilon, DWORD datumId) {
  return lf_call(hSimConnect, AddToDataDefinitionPacket{defineId, lf_text(datumName), lf_text(unitsName),
                                                          datumType, epsilon, datumId});
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID eventId,
                                            const char* eventName) {
  return lf_call(hSimConnect, MapClientEventToSimEventPacket{eventId, lf_text(eventName)});
}

HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID groupId,
                                                     SIMCONNECT_CLIENT_EVENT_ID eventId, bool maskable) {
  return lf_call(hSimConnect, AddClientEventToNotificationGroupPacket{groupId, eventId, maskable ? 1u : 0u});
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID groupId,
                                                DWORD priority) {
  return lf_call(hSimConnect, SetNotificationGroupPriorityPacket{groupId, priority});
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID requestId,
                                          SIMCONNECT_DATA_DEFINITION_ID defineId, SIMCONNECT_OBJECT_ID objectId,
                                          SIMCONNECT_PERIOD period, DWORD flags, DWORD origin, DWORD interval,
                                          DWORD limit) {
  return lf_call(hSimConnect, RequestDataOnSimObjectPacket{requestId, defineId, objectId, period, flags, origin,
                                                             interval, limit});
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID requestId,
                                              SIMCONNECT_DATA_DEFINITION_ID defineId, DWORD radiusMeters,
                                              SIMCONNECT_SIMOBJECT_TYPE type) {
  // One request can bring several messages: with three answers, dwentrynumber runs from 1 to 3 and
  // dwoutof is 3.
  return lf_call(hSimConnect, RequestDataOnSimObjectTypePacket{requestId, defineId, radiusMeters, type});
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID defineId,
                                      SIMCONNECT_OBJECT_ID objectId, DWORD flags, DWORD arrayCount, DWORD unitSize,
                                      const void* dataSet) {
  // Multiplied in 64 bits, since 65536 elements of 65536 bytes would wrap to 0 in 32 bits and pass
  // the check. A count of 0 with 48-byte units gives 48 bytes, while the packet carries the count
  // as 0.
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<DWORD>(arrayCount, 1)) * unitSize;
  if (size > MAX_WIRE_PAYLOAD_BYTES || (size > 0 && !dataSet)) return E_FAIL;
  SetDataOnSimObjectPacket packet{defineId, objectId, flags, arrayCount, unitSize, {}};
  // The span borrows the caller's memory, which must stay valid until lf_call has put the bytes
  // into the frame.
  packet.data = std::span<const std::byte>(static_cast<const std::byte*>(dataSet), static_cast<std::size_t>(size));
  return lf_call(hSimConnect, packet);
}

HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                       SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID groupId, DWORD flags) {
  return lf_call(hSimConnect, TransmitClientEventPacket{objectId, eventId, data, groupId, flags});
}

HRESULT SimConnect_AICreateNonATCAircraft(HANDLE hSimConnect, const char* containerTitle, const char* tailNumber,
                                          SIMCONNECT_DATA_INITPOSITION initPos, SIMCONNECT_DATA_REQUEST_ID requestId) {
  // The new aircraft's object id is not returned here; it arrives through dispatch in an
  // ASSIGNED_OBJECT_ID message carrying requestId.
  return lf_call(hSimConnect,
                 AICreateNonAtcAircraftPacket{lf_text(containerTitle), lf_text(tailNumber), initPos, requestId});
}

HRESULT SimConnect_AIReleaseControl(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                    SIMCONNECT_DATA_REQUEST_ID requestId) {
  return lf_call(hSimConnect, AIReleaseControlPacket{objectId, requestId});
}

HRESULT SimConnect_AIRemoveObject(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                  SIMCONNECT_DATA_REQUEST_ID requestId) {
  return lf_call(hSimConnect, AIRemoveObjectPacket{objectId, requestId});
}

HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID objectId,
                                           const char* flightPlanPath, SIMCONNECT_DATA_REQUEST_ID requestId) {
  return lf_call(hSimConnect, AISetAircraftFlightPlanPacket{objectId, lf_text(flightPlanPath), requestId});
}

}  // namespace qhv
