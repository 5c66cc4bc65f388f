// The reader thread's body and the receive loop on a POSIX UDP socket:
// recvmmsg batches, the receive buffer's size, the socket's drop counter.
#include "feed/udp_reader.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "foundation/stop_flags.h"
#include "shell/exit_reasons.h"

namespace qhv {

namespace {

// Errors of a receive that concern one datagram (or none): the reader drops
// it and goes on. Any other error means the socket itself is unusable.
bool lf_datagramError(int errorCode) {
  switch (errorCode) {
    case EINTR:
    case EAGAIN:
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EMSGSIZE:
    case ENOBUFS:
    case ENOMEM:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// The receive buffer of FD in bytes of payload: Linux reports twice the size
// that was set, the other half being its own bookkeeping.
int lf_grantedBuffer(int fd) {
  int reported = 0;
  socklen_t length = sizeof reported;
  // A failed query counts as 0 bytes, which sizeReceiveBuffer treats as too small: it tries the
  // forced size and logs the shortfall.
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &reported, &length) != 0) return 0;
  return reported / 2;
}

}  // namespace

// Wires the receive arrays together once: messages_[i] points to vectors_[i], which points to slot
// i, so receiveBatch can pass the same headers for every batch. None of the three may be relocated
// afterwards.
UdpReader::UdpReader(std::string name, std::string unreadableWhat, RateLimitedLog::Clock clock)
    : name_(std::move(name)), slots_(new char[BATCH_DATAGRAMS * SLOT_BYTES]), unreadable_(std::move(unreadableWhat), std::move(clock)) {
  for (size_t i = 0; i < BATCH_DATAGRAMS; ++i) {
    // One byte of each slot stays free for the zero after the datagram.
    vectors_[i] = iovec{slots_.get() + i * SLOT_BYTES, SLOT_BYTES - 1};
    // The zeroed header leaves the sender's address and control data unrequested.
    messages_[i] = mmsghdr{};
    messages_[i].msg_hdr.msg_iov = &vectors_[i];
    messages_[i].msg_hdr.msg_iovlen = 1;
  }
}

void UdpReader::closeSocket() {
  socket_.reset();
  boundPort_ = 0;
}

// Runs before the bind, so the buffer has its final size when the first datagram can arrive. A
// smaller buffer is logged but does not stop the reader.
void UdpReader::sizeReceiveBuffer() {
  const int asked = RECEIVE_BUFFER_BYTES;
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
  // Linux cuts a size above its limit without reporting an error, so the size is read back instead
  // of trusting the call's result.
  int granted = lf_grantedBuffer(socket_.fd());
  // Past the system's limit only a privileged process gets the size.
  if (granted < asked) {
    ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked);
    granted = lf_grantedBuffer(socket_.fd());
  }
  receiveBufferBytes_ = granted;
  if (granted < asked) gf_log(fmt::format("{}: receive buffer of {} bytes granted, {} asked", name_, granted, asked));
}

void UdpReader::openSocket(uint16_t port, bool realtrafficOnThisPc) {
  socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket_)
    throw std::runtime_error(
        fmt::format("failed to create the socket, error: {}", gf_socketErrorText(gf_lastSocketError())));
  sizeReceiveBuffer();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(realtrafficOnThisPc ? INADDR_LOOPBACK : INADDR_ANY);
  if (::bind(socket_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept at once, because later calls may overwrite the thread's last error.
    const int error = gf_lastSocketError();
    std::string text = fmt::format("bind to UDP port {} failed, error: {}", port, gf_socketErrorText(error));
    if (error == EADDRINUSE) text += fmt::format("; another program receives on UDP port {}: close it", port);
    throw std::runtime_error(text);
  }
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  // With port 0 the system picks the port, and only this query tells which.
  if (::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
    boundPort_ = ntohs(bound.sin_port);
  dropCounter_ = 0;
  lastDropCheck_ = std::chrono::steady_clock::now();
}

// The thread's body: no exception leaves it. A failure in opening, binding or receiving closes the
// socket and is handed to gf_readerStopped; a stop flag ends receiveLoop normally.
void UdpReader::run(uint16_t port, bool realtrafficOnThisPc) {
  try {
    openSocket(port, realtrafficOnThisPc);
    onBound();
    gf_logDetail(fmt::format("{} connected", name_));
    receiveLoop(realtrafficOnThisPc);
  } catch (const std::exception& error) {
    closeSocket();
    gf_readerStopped(name_, error.what());
  } catch (...) {
    closeSocket();
    gf_readerStopped(name_, "unknown exception");
  }
  gf_logDetail(fmt::format("{} disconnected", name_));
}

void UdpReader::receiveLoop(bool realtrafficOnThisPc) {
  while (!stop.load()) {
    checkDrops(std::chrono::steady_clock::now());
    // Done on every turn, including those where poll timed out, so this does not depend on further
    // datagrams arriving.
    unreadable_.flush();
    pollfd waitFor{socket_.fd(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, RECEIVE_SLICE_MS);
    if (ready < 0) {
      const int error = gf_lastSocketError();
      if (error == EINTR) continue;
      throw std::runtime_error(fmt::format("receive error: {}", gf_socketErrorText(error)));
    }
    if (ready == 0) continue;
    // Without this test poll would return at once, again and again, for a descriptor that is not
    // open.
    if (waitFor.revents & POLLNVAL) throw std::runtime_error("receive error: the socket is closed");
    receiveBatch(realtrafficOnThisPc);
  }
  // The time is moved ahead by the log interval so that drops counted since the last log line pass
  // the interval test. This must precede closeSocket, since checkDrops does nothing without a
  // socket.
  checkDrops(std::chrono::steady_clock::now() + DROP_LOG_INTERVAL_S);
  closeSocket();
  onStopped();
}

void UdpReader::receiveBatch(bool realtrafficOnThisPc) {
  // MSG_TRUNC: each length is the datagram's real one, even when only the
  // first part of it fit.
  const int received = ::recvmmsg(socket_.fd(), messages_.data(), BATCH_DATAGRAMS, MSG_TRUNC | MSG_DONTWAIT, nullptr);
  if (received < 0) {
    const int error = gf_lastSocketError();
    // Nothing to read after all, or a signal: back to poll without a log line.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
    if (!lf_datagramError(error)) throw std::runtime_error(fmt::format("receive error: {}", gf_socketErrorText(error)));
    gf_logUnlessStopping(fmt::format("{}: receive error, datagram dropped: {}", name_, gf_socketErrorText(error)));
    return;
  }
  // A stop flag set during the batch leaves its remaining datagrams unhandled.
  for (int i = 0; i < received && !stop.load(); ++i) {
    const size_t length = messages_[static_cast<size_t>(i)].msg_len;
    if (length == 0) continue;
    // A slot receives at most SLOT_BYTES - 1 bytes, so a real length of SLOT_BYTES already means a
    // cut datagram.
    if (length >= SLOT_BYTES) {
      if (!gf_stopping()) gf_log(fmt::format("buffer overrun: {} bytes", length));
      continue;
    }
    handleReceived(slots_.get() + static_cast<size_t>(i) * SLOT_BYTES, length, realtrafficOnThisPc);
  }
}

void UdpReader::checkDrops(std::chrono::steady_clock::time_point now) {
  if (!socket_ || now - lastDropCheck_ < DROP_CHECK_INTERVAL_S) return;
  lastDropCheck_ = now;
  std::array<uint32_t, SK_MEMINFO_VARS> memory{};
  socklen_t length = sizeof memory;
  // The kernel may fill fewer entries than asked; the drop counter is used only when the returned
  // length covers it.
  if (::getsockopt(socket_.fd(), SOL_SOCKET, SO_MEMINFO, memory.data(), &length) != 0 ||
      length < sizeof(uint32_t) * (SK_MEMINFO_DROPS + 1))
    return;
  const uint32_t counter = memory[SK_MEMINFO_DROPS];
  // Unsigned subtraction stays right across the wrap: from 4294967290 to 4 gives 10.
  const uint32_t dropped = counter - dropCounter_;  // the counter wraps
  dropCounter_ = counter;
  systemDrops_ += dropped;
  dropsNotLogged_ += dropped;
  // The first drops are logged at once; later ones add up in dropsNotLogged_ until the interval
  // has passed.
  if (dropsNotLogged_ == 0 || (dropsLogged_ && now - lastDropLog_ < DROP_LOG_INTERVAL_S)) return;
  gf_logUnlessStopping(fmt::format("{}: {} datagrams dropped by the system in the last minute (receive buffer full)",
                                   name_, dropsNotLogged_));
  dropsNotLogged_ = 0;
  dropsLogged_ = true;
  lastDropLog_ = now;
}

// Handles bytes as if they had been received, without a socket. It writes into slot 0, so it must
// not run while receiveLoop is working.
void UdpReader::deliver(std::string_view bytes, bool realtrafficOnThisPc) {
  if (bytes.empty()) return;
  if (bytes.size() >= SLOT_BYTES) {
    if (!gf_stopping()) gf_log(fmt::format("buffer overrun: {} bytes", bytes.size()));
    return;
  }
  std::memcpy(slots_.get(), bytes.data(), bytes.size());
  handleReceived(slots_.get(), bytes.size(), realtrafficOnThisPc);
}

void UdpReader::handleReceived(char* slot, size_t length, bool realtrafficOnThisPc) {
  // Needs length below SLOT_BYTES, which both callers check.
  slot[length] = '\0';
  // A view into the slot, not a copy: onDatagram must copy whatever it keeps, as a later batch
  // overwrites the slot.
  datagram = std::string_view(slot, length);
  // Counted before the repeat test, so repeated datagrams still show that the sender is alive.
  datagramCount.fetch_add(1);
  if (!realtrafficOnThisPc) {
    // Only the directly preceding datagram is compared: of A, A, B, A the second A is dropped and
    // the last one is handled.
    if (datagram == previousDatagram_) return;
    previousDatagram_.assign(datagram);
  }
  try {
    // An exception here costs this one datagram; the rest of the batch is still handled.
    onDatagram();
  } catch (const std::exception& error) {
    logUnreadable(fmt::format("{}: datagram dropped: {}", name_, gf_echoText(error.what())));
  } catch (...) {
    logUnreadable(fmt::format("{}: datagram dropped: unknown exception", name_));
  }
  datagram = {};
}

}  // namespace qhv
