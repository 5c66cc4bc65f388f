// The reader thread's body and the receive loop on a POSIX UDP socket.
#include "feed/udp_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "shell/exit_reasons.h"

namespace qhv {

namespace {

// Errors of recvfrom that concern one datagram (or none): the reader drops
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

}  // namespace

UdpReader::UdpReader(std::string name) : name_(std::move(name)) { previousDatagram_.reserve(BUFFER_BYTES); }

void UdpReader::closeSocket() {
  socket_.reset();
  boundPort_ = 0;
}

void UdpReader::run(uint16_t port, bool realtrafficOnThisPc) {
  try {
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket_)
      throw std::runtime_error(
          fmt::format("failed to create the socket, error: {}", gf_socketErrorText(gf_lastSocketError())));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(realtrafficOnThisPc ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(socket_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error(
          fmt::format("bind to stream socket failed, error: {}", gf_socketErrorText(gf_lastSocketError())));
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
      boundPort_ = ntohs(bound.sin_port);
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
    pollfd waitFor{socket_.fd(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, RECEIVE_SLICE_MS);
    if (ready < 0) {
      const int error = gf_lastSocketError();
      if (error == EINTR) continue;
      throw std::runtime_error(fmt::format("receive error: {}", gf_socketErrorText(error)));
    }
    if (ready == 0) continue;
    if (waitFor.revents & POLLNVAL) throw std::runtime_error("receive error: the socket is closed");
    // MSG_TRUNC: the result is the datagram's real length, even when only
    // the first BUFFER_BYTES of it fit.
    const ssize_t received = ::recvfrom(socket_.fd(), buffer_.data(), BUFFER_BYTES, MSG_TRUNC | MSG_DONTWAIT, nullptr, nullptr);
    if (received < 0) {
      const int error = gf_lastSocketError();
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) continue;
      if (!lf_datagramError(error)) throw std::runtime_error(fmt::format("receive error: {}", gf_socketErrorText(error)));
      gf_logUnlessStopping(fmt::format("{}: receive error, datagram dropped: {}", name_, gf_socketErrorText(error)));
      continue;
    }
    if (received == 0) continue;
    if (static_cast<size_t>(received) >= BUFFER_BYTES) {
      if (!gf_stopping()) gf_log(fmt::format("buffer overrun: {} bytes", received));
      continue;
    }
    handleReceived(static_cast<size_t>(received), realtrafficOnThisPc);
  }
  closeSocket();
  onStopped();
}

void UdpReader::deliver(std::string_view bytes, bool realtrafficOnThisPc) {
  if (bytes.empty()) return;
  if (bytes.size() >= BUFFER_BYTES) {
    if (!gf_stopping()) gf_log(fmt::format("buffer overrun: {} bytes", bytes.size()));
    return;
  }
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  handleReceived(bytes.size(), realtrafficOnThisPc);
}

void UdpReader::handleReceived(size_t length, bool realtrafficOnThisPc) {
  buffer_[length] = '\0';
  datagram = std::string_view(buffer_.data(), length);
  datagramCount.fetch_add(1);
  if (!realtrafficOnThisPc) {
    if (datagram == previousDatagram_) return;
    previousDatagram_.assign(datagram);
  }
  try {
    onDatagram();
  } catch (const std::exception& error) {
    gf_logUnlessStopping(fmt::format("{}: datagram dropped: {}", name_, error.what()));
  } catch (...) {
    gf_logUnlessStopping(fmt::format("{}: datagram dropped: unknown exception", name_));
  }
  datagram = {};
}

}  // namespace qhv
