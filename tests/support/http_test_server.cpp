// The loopback HTTP server of the download tests: plain BSD sockets, one
// thread that accepts and one thread per connection, all of them waking at
// least every 50 ms to see whether the server is being destroyed.
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace qhv::test {

namespace {

// Bounds how long a waiting thread takes to notice stopping_, and with it how long the destructor
// waits for that thread.
constexpr int pollStep_MS = 50;
constexpr std::size_t maxHeadBytes = 64 * 1024;

// Waits until socket is readable or the peer closed; false when the server
// stops first.
bool lf_waitReadable(int socket, const std::atomic<bool>& stopping) {
  // A timeout or an interrupted poll goes round again and rechecks the flag. A hang-up also counts
  // as ready, so the caller's recv() then returns 0 or an error and ends the connection.
  while (!stopping) {
    pollfd entry{socket, POLLIN, 0};
    const int ready = ::poll(&entry, 1, pollStep_MS);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// send() may take only part of the bytes, so the loop continues from where it stopped.
// MSG_NOSIGNAL turns a closed peer into a false result; otherwise SIGPIPE could end the test
// process.
bool lf_sendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

const char* lf_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// Port 0 lets the system pick a free port, which getsockname() then reads back. The socket is
// already listening when the constructor returns, so a client can connect at once. The accepting
// thread starts last, when the listener and port are set.
HttpTestServer::HttpTestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error(fmt::format("socket: {}", std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Copied before close(), which may change errno.
    const std::string error = std::strerror(errno);
    ::close(listener_);
    throw std::runtime_error("loopback listener: " + error);
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The order matters. Once the accepting thread is joined, no connection can be added. The
// connection threads are then joined outside the lock, because serve() takes the same mutex and
// would otherwise deadlock with the destructor.
HttpTestServer::~HttpTestServer() {
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
}

std::string HttpTestServer::baseUrl() const { return fmt::format("http://127.0.0.1:{}", port_); }

void HttpTestServer::setReply(const std::string& target, HttpReply reply) {
  std::lock_guard lock(mutex_);
  replies_[target] = std::move(reply);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns a copy, so the connection can go on using its reply after the lock is released, even if
// setReply() replaces it meanwhile.
HttpReply HttpTestServer::replyFor(const std::string& target) const {
  std::lock_guard lock(mutex_);
  const auto found = replies_.find(target);
  return found != replies_.end() ? found->second : HttpReply::withStatus(404, "not found");
}

void HttpTestServer::acceptLoop() {
  while (lf_waitReadable(listener_, stopping_)) {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Guards the list of threads only. Finished threads stay in it until the destructor joins
    // them.
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] {
      serve(socket);
      ::close(socket);
    });
  }
}

// Serves one request per connection and reads no further than its headers need; each reply
// announces "Connection: close".
void HttpTestServer::serve(int socket) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > maxHeadBytes || !lf_waitReadable(socket, stopping_)) return;
    char buffer[4096];
    const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
    if (count <= 0) return;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  head.resize(head.find("\r\n\r\n"));
  // "GET /target HTTP/1.1"
  const auto first = head.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives substr(4, 2) = "/a". A line
  // without two spaces gives an empty target.
  const auto second = first == std::string::npos ? first : head.find(' ', first + 1);
  const std::string target = second == std::string::npos ? std::string() : head.substr(first + 1, second - first - 1);
  {
    // Recorded before the answer is sent, so a client that has its reply also finds its request in
    // requests().
    std::lock_guard lock(mutex_);
    requests_.push_back({target, head});
  }

  const HttpReply reply = replyFor(target);
  // A body of 50 bytes cut short is announced as 1050, so the client sees the connection end with
  // 1000 bytes outstanding.
  const std::size_t announced = reply.ending == HttpReply::Ending::cutShort ? reply.body.size() + 1000 : reply.body.size();
  std::string answer = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, lf_reason(reply.status));
  if (!reply.location.empty()) answer += fmt::format("Location: {}\r\n", reply.location);
  if (reply.ending == HttpReply::Ending::stall) {
    answer += "Content-Length: 100000\r\nConnection: close\r\n\r\n";
    if (!lf_sendAll(socket, answer)) return;
    // Hold the connection silently until the client gives up or the server
    // stops.
    char buffer[256];
    while (lf_waitReadable(socket, stopping_)) {
      if (::recv(socket, buffer, sizeof buffer, 0) <= 0) return;
    }
    return;
  }
  answer += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", announced);
  answer += reply.body;
  // Ends the sending side after the last byte, so the client reads the whole answer and then the
  // end of the stream.
  if (lf_sendAll(socket, answer)) ::shutdown(socket, SHUT_WR);
}

}  // namespace qhv::test
