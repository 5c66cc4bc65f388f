// Small RAII helpers over BSD sockets: a Socket owns one descriptor and
// closes it when it goes; error texts come from the system's error code.
#pragma once

#include <string>

namespace qhv {

class Socket {
 public:
  Socket() = default;
  // Takes ownership of fd (-1 for none).
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // socket(domain, type | SOCK_CLOEXEC, protocol); throws std::runtime_error
  // "socket: <error text>" when it fails.
  static Socket open(int domain, int type, int protocol);

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership and returns the descriptor.
  int release();
  // Closes the owned descriptor (if any) and takes fd.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The code of the last failed socket call on this thread (errno).
int gf_lastSocketError();
// "<code> <system text>" for a socket error code, e.g. "111 Connection refused".
std::string gf_socketErrorText(int errorCode);

}  // namespace qhv
