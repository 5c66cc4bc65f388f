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

Socket& Socket::operator=(Socket&& OTHER) noexcept {
  if (this != &OTHER) reset(OTHER.release());
  return *this;
}

Socket Socket::open(int DOMAIN, int TYPE, int PROTOCOL) {
  const int fd = ::socket(DOMAIN, TYPE | SOCK_CLOEXEC, PROTOCOL);
  if (fd < 0) throw std::runtime_error(fmt::format("socket: {}", gf_socketErrorText(errno)));
  return Socket(fd);
}

int Socket::release() { return std::exchange(fd_, -1); }

void Socket::reset(int FD) {
  if (fd_ >= 0 && fd_ != FD) ::close(fd_);
  fd_ = FD;
}

int gf_lastSocketError() { return errno; }

std::string gf_socketErrorText(int ERROR_CODE) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = ::strerror_r(ERROR_CODE, buffer, sizeof buffer);
  return fmt::format("{} {}", ERROR_CODE, text ? text : "Unknown error");
}

}  // namespace qhv
