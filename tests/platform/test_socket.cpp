// The socket owner closes its descriptor exactly once, across moves, and the
// error texts carry the code and the system's words.
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace qhv {
namespace {

// Descriptor ownership is checked from outside the owner: the tests keep the raw number and ask
// the kernel with F_GETFD, which fails once the descriptor is closed, whether it is still open.
// The error texts are compared with the errno number followed by the system's words.
bool lf_isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Socket, OwnerClosesOnceAcrossMoves) {
  int fd = -1;
  {
    Socket a = Socket::open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_TRUE(a.valid());
    fd = a.fd();
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    Socket b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.fd(), fd);
    Socket c;
    c = std::move(b);
    EXPECT_TRUE(lf_isOpen(fd));
  }
  // All three owners have been destroyed by now; the two moved-from ones must not have held on to
  // the number.
  EXPECT_FALSE(lf_isOpen(fd));
}

TEST(Socket, ReleaseAndReset) {
  Socket s = Socket::open(AF_INET, SOCK_STREAM, 0);
  const int fd = s.release();
  EXPECT_FALSE(s);
  EXPECT_TRUE(lf_isOpen(fd));
  s.reset(fd);
  // The released descriptor was handed back just before, so this call without an argument has to
  // close it.
  s.reset();
  EXPECT_FALSE(lf_isOpen(fd));
}

TEST(Socket, ErrorTexts) {
  EXPECT_EQ(gf_socketErrorText(ECONNREFUSED), std::to_string(ECONNREFUSED) + " Connection refused");
  EXPECT_EQ(gf_socketErrorText(EADDRINUSE), std::to_string(EADDRINUSE) + " Address already in use");
  try {
    Socket::open(-1, SOCK_DGRAM, 0);
    ADD_FAILURE() << "an invalid family was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "socket: " + gf_socketErrorText(EAFNOSUPPORT));
  }
}

}  // namespace
}  // namespace qhv
