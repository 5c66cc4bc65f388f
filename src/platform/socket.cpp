// The socket owner and socket error texts.
#include "platform/socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace qhv {

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

Socket Socket::open(int domain, int type, int protocol) {
  const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) throw std::runtime_error(fmt::format("socket: {}", gf_socketErrorText(errno)));
  return Socket(fd);
}

int Socket::release() { return std::exchange(fd_, -1); }

void Socket::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int gf_lastSocketError() { return errno; }

std::string gf_socketErrorText(int errorCode) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = ::strerror_r(errorCode, buffer, sizeof buffer);
  return fmt::format("{} {}", errorCode, text ? text : "Unknown error");
}

}  // namespace qhv
