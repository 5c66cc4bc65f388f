// The stand-in's server loop: accept, read, frame, write, close; all under
// one lock, with poll() waiting between rounds.
#include "sim_server.h"

#include "control_channel.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace qhv::simstandin {
namespace {

constexpr int IDLE_POLL_MS = 100;
// Compared with what is still unsent after a write attempt, so a client that stops reading cannot
// make its queue grow without end: above 64 MiB it is dropped.
constexpr std::size_t MAX_PENDING_OUT_BYTES = 64u << 20;
constexpr std::size_t MAX_CONTROL_LINE_BYTES = 64 * 1024;
constexpr double QUIT_GRACE_S = 2.0;
constexpr double MAX_FRAME_STEP_S = 0.25;

Socket lf_listenLoopback(std::uint16_t port, std::uint16_t& bound) {
  Socket socket = Socket::open(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  // Lets a restarted server bind the same port while connections of the previous run are still in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error(fmt::format("cannot bind 127.0.0.1:{}: {}", port, gf_socketErrorText(gf_lastSocketError())));
  if (::listen(socket.fd(), 16) != 0)
    throw std::runtime_error(fmt::format("cannot listen on port {}: {}", port, gf_socketErrorText(gf_lastSocketError())));
  // With port 0 the kernel picks the port at bind time, so the number has to be read back from the
  // socket.
  socklen_t length = sizeof address;
  ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  bound = ntohs(address.sin_port);
  return socket;
}

// Splits complete lines off buffer (without their line end).
std::vector<std::string> lf_takeLines(std::string& buffer) {
  // An unfinished last line stays in buffer for the next read, and empty lines are skipped:
  // "a\r\n\nb" returns "a" and leaves "b".
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = buffer.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  buffer.erase(0, start);
  return lines;
}

// Sends what it can without blocking; false when the peer is gone.
template <class Buffer>
bool lf_sendSome(int fd, Buffer& out) {
  // Works on the clients' byte vectors and the control strings alike. A full socket buffer is no
  // failure: the loop breaks, the sent part is erased and the rest waits for POLLOUT.
  std::size_t done = 0;
  while (done < out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end the
    // process.
    const ssize_t sent = ::send(fd, out.data() + done, out.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

}  // namespace

// Held by unique_ptr because the world's sink keeps a raw pointer to it: the address has to stay
// put when clients_ grows, and the world must forget the client before this is destroyed.
struct SimServer::Connection {
  Socket socket;
  ClientId id = 0;
  WireFrameBuffer in;
  std::vector<std::byte> out;
  // Close once out is empty, so that last messages such as QUIT or a version mismatch still go
  // out. dead, in contrast, closes at once and drops what is pending.
  bool closeAfterFlush = false;
  bool dead = false;
};

struct SimServer::ControlConnection {
  Socket socket;
  std::string in;
  std::string out;
  bool dead = false;
};

SimServer::SimServer(SimWorld& world, ServerOptions options) : world_(world), options_(options) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(options_.frameRate > 0 && options_.frameRate <= 1000))
    throw std::runtime_error(fmt::format("frame rate {} is not between 0 and 1000", options_.frameRate));
  world_.setFrameRate(options_.frameRate);
  listen_ = lf_listenLoopback(options_.port, port_);
  if (options_.controlPort) controlListen_ = lf_listenLoopback(*options_.controlPort, controlPort_);
  wake_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_) throw std::runtime_error(fmt::format("eventfd: {}", gf_socketErrorText(errno)));
  stdinOpen_ = options_.controlOnStdin;
}

// The thread uses this object, so it has to end before the members are destroyed.
SimServer::~SimServer() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void SimServer::start() {
  thread_ = std::thread([this] {
    // An exception leaving a thread function would terminate the process; here it ends the session
    // and finished() reports it.
    try {
      run();
    } catch (const std::exception& e) {
      std::cerr << "sim-standin server exception: " << e.what() << '\n';
      finished_ = true;
    }
  });
}

void SimServer::stop() {
  // Set before the wake, so that the loop finds the flag when poll() returns.
  stop_ = true;
  wake();
}

void SimServer::wake() {
  if (!wake_) return;
  const std::uint64_t one = 1;
  // A counter that cannot take more is still readable: the loop wakes anyway.
  const ssize_t written = ::write(wake_.fd(), &one, sizeof one);
  (void)written;
}

void SimServer::run() {
  // Both start at now, so the first frame is due at once with an elapsed time near zero.
  lastFrame_ = nextFrame_ = std::chrono::steady_clock::now();
  while (!stop_ && !finished_) loopOnce();
  std::lock_guard lock(mutex_);
  // All clients leave the world before any Connection is freed: disconnecting one removes its
  // aircraft, and that can send ObjectRemoved through the sinks of those still connected.
  for (auto& c : clients_) world_.disconnect(c->id);
  clients_.clear();
  controls_.clear();
  finished_ = true;
}

void SimServer::loopOnce() {
  // The poll list is built under the lock, but poll() waits without it so that withWorld can get
  // in. POLLOUT is requested only while there is output; otherwise poll() would return at once on
  // every idle socket.
  std::vector<pollfd> fds;
  {
    std::lock_guard lock(mutex_);
    fds.push_back({wake_.fd(), POLLIN, 0});
    fds.push_back({listen_.fd(), POLLIN, 0});
    if (controlListen_) fds.push_back({controlListen_.fd(), POLLIN, 0});
    for (const auto& c : clients_)
      fds.push_back({c->socket.fd(), static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    for (const auto& c : controls_)
      fds.push_back({c->socket.fd(), static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    if (stdinOpen_) fds.push_back({STDIN_FILENO, POLLIN, 0});
  }
  int timeoutMs = IDLE_POLL_MS;
  if (!options_.manualClock) {
    const auto untilFrame = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame_ - std::chrono::steady_clock::now());
    // Rounded down to whole milliseconds and capped at 100, so the quit flag is looked at
    // regularly even at very low frame rates.
    timeoutMs = static_cast<int>(std::clamp<std::int64_t>(untilFrame.count(), 0, IDLE_POLL_MS));
  }
  if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
    throw std::runtime_error(fmt::format("poll: {}", gf_socketErrorText(errno)));

  std::lock_guard lock(mutex_);
  std::uint64_t wakes = 0;
  // Reading resets the eventfd counter; left unread, it would make every later poll() return
  // immediately.
  while (::read(wake_.fd(), &wakes, sizeof wakes) > 0) {
  }
  if (options_.quitFlag && options_.quitFlag->load()) world_.quit();
  acceptClients();
  acceptControl();
  for (auto& c : clients_)
    if (!c->dead) readClient(*c);
  for (auto& c : controls_)
    if (!c->dead) readControl(*c);
  // Stdin is the last entry when it is open. Unlike the sockets it may block, so it is read only
  // after poll() has reported it.
  if (stdinOpen_ && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) readStdin();
  if (!options_.manualClock) runDueFrame();

  for (auto& c : clients_) {
    // A client is let go when the world quits, when the world no longer knows it, or when it was
    // marked closing by a Close packet or a wrong version.
    const ClientRecord* record = world_.client(c->id);
    if (world_.quitRequested() || !record || record->closing) c->closeAfterFlush = true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (world_.quitRequested() && !quitDeadline_)
    quitDeadline_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(QUIT_GRACE_S));
  // Writing comes before closing, so a client whose last bytes fit into the socket is closed in
  // the same round.
  writeAll();
  closeFinished();
  // After QUIT: end once every client has its messages, or after the grace time.
  if (quitDeadline_ && (clients_.empty() || now >= *quitDeadline_)) finished_ = true;
}

void SimServer::acceptClients() {
  for (;;) {
    Socket socket(::accept4(listen_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) return;
    const int one = 1;
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto connection = std::make_unique<Connection>();
    connection->socket = std::move(socket);
    Connection* c = connection.get();
    // The sink only queues bytes, so world code does not wait on a socket; writeAll sends them
    // later.
    c->id = world_.connect([c](std::span<const std::byte> frame) { c->out.insert(c->out.end(), frame.begin(), frame.end()); });
    clients_.push_back(std::move(connection));
  }
}

void SimServer::acceptControl() {
  if (!controlListen_) return;
  for (;;) {
    Socket socket(::accept4(controlListen_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) return;
    auto connection = std::make_unique<ControlConnection>();
    connection->socket = std::move(socket);
    controls_.push_back(std::move(connection));
  }
}

void SimServer::readClient(Connection& c) {
  std::byte chunk[64 * 1024];
  bool open = true;
  for (;;) {
    const ssize_t got = ::recv(c.socket.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      c.in.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  // Complete frames are handled even when the peer has just closed, since dead is set for that
  // only afterwards. A WireError costs this client its connection and leaves the others alone.
  try {
    std::span<const std::byte> payload;
    while (!c.dead && c.in.next(payload)) world_.receive(c.id, payload);
  } catch (const WireError& e) {
    std::cerr << fmt::format("sim-standin: client {} sent a bad frame: {}\n", c.id, e.what());
    c.dead = true;
  }
  if (!open) c.dead = true;
}

void SimServer::readControl(ControlConnection& c) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(c.socket.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      c.in.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (!(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) c.dead = true;
    break;
  }
  for (const auto& line : lf_takeLines(c.in)) c.out += gf_applyControlLine(world_, line) + "\n";
  // Complete lines are already taken out, so this measures one unfinished line.
  if (c.in.size() > MAX_CONTROL_LINE_BYTES) c.dead = true;
}

void SimServer::readStdin() {
  char chunk[4096];
  // One read per round, because a second one could block. End of input closes this channel but not
  // the server.
  const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (got <= 0) {
    if (got == 0 || errno != EINTR) stdinOpen_ = false;
    return;
  }
  stdinBuffer_.append(chunk, static_cast<std::size_t>(got));
  for (const auto& line : lf_takeLines(stdinBuffer_)) std::cout << gf_applyControlLine(world_, line) << std::endl;
  if (stdinBuffer_.size() > MAX_CONTROL_LINE_BYTES) stdinBuffer_.clear();
}

void SimServer::runDueFrame() {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (now < nextFrame_) return;
  // After a stall of 1.0 s the frame advances by 0.25 s and the other 0.75 s goes to
  // passStalledTime. The session clock thus keeps real time while aircraft make no large jump.
  const double sinceS = duration<double>(now - lastFrame_).count();
  const double elapsed = std::min(sinceS, MAX_FRAME_STEP_S);
  lastFrame_ = now;
  world_.passStalledTime(sinceS - elapsed);
  const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / options_.frameRate));
  // Adding the period to the due time, not to now, keeps the average rate. When the next due time
  // has passed as well, the missed frames are skipped instead of run in a burst.
  nextFrame_ += period;
  if (nextFrame_ <= now) nextFrame_ = now + period;
  world_.runFrame(elapsed);
  if (options_.afterFrame) options_.afterFrame(world_);
}

void SimServer::writeAll() {
  for (auto& c : clients_) {
    if (c->dead || c->out.empty()) continue;
    if (!lf_sendSome(c->socket.fd(), c->out) || c->out.size() > MAX_PENDING_OUT_BYTES) c->dead = true;
  }
  for (auto& c : controls_) {
    if (c->dead || c->out.empty()) continue;
    if (!lf_sendSome(c->socket.fd(), c->out)) c->dead = true;
  }
}

void SimServer::closeFinished() {
  std::erase_if(clients_, [&](const std::unique_ptr<Connection>& c) {
    if (!c->dead && !(c->closeAfterFlush && c->out.empty())) return false;
    // Has to happen before the Connection is freed, as the world's sink points into it.
    world_.disconnect(c->id);
    return true;
  });
  std::erase_if(controls_, [](const std::unique_ptr<ControlConnection>& c) { return c->dead; });
}

}  // namespace qhv::simstandin
