// The link server, its handshake, the lines sent to RealTraffic and the
// return of a RealTraffic that went away.
#include "feed/realtraffic_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "aircraft/traffic_state.h"
#include "aircraft/user_aircraft.h"
#include "feed/feed_state.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "foundation/time_texts.h"
#include "foundation/traffic_time.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

constexpr std::string_view LINK_HOST = "127.0.0.1";
constexpr std::string_view VERSION_REQUEST = "Qs999=version\r\n";
constexpr std::string_view EXIT_LINE = "exit\r\n";
constexpr int PROFESSIONAL_LEVEL = 2;
constexpr double NEAR_ZERO_DEG = 0.0001;

std::string lf_lastErrorText() { return gf_socketErrorText(gf_lastSocketError()); }

// Waits until fd has pollEvents, at most maxWait, in slices of
// RealTrafficLink::WAIT_SLICE; false on a stop flag or when the time is up.
bool lf_waitFor(int fd, short pollEvents, std::chrono::milliseconds maxWait) {
  using Clock = std::chrono::steady_clock;
  // Without a time limit the deadline is never consulted, and only readiness, a stop flag or a
  // poll error ends the loop.
  const bool forever = maxWait == RealTrafficLink::WAIT_UNTIL_STOPPED;
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + maxWait;
  while (!gf_stopping()) {
    auto slice = RealTrafficLink::WAIT_SLICE;
    if (!forever) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The last slice is shortened to the time left, and the lower bound of 0 matters because a
      // negative timeout would make poll wait indefinitely.
      slice = std::clamp(left, std::chrono::milliseconds(0), slice);
    }
    pollfd waitFor{fd, pollEvents, 0};
    const int ready = ::poll(&waitFor, 1, static_cast<int>(slice.count()));
    // poll also reports hang-ups and errors that were not asked for, so true means only that the
    // next socket call will not wait; that call finds out what happened. A stop flag raised
    // meanwhile takes precedence.
    if (ready > 0) return !gf_stopping();
    // An interrupted poll counts as a slice that has passed, and the loop checks the stop flag and
    // the deadline again.
    if (ready < 0 && gf_lastSocketError() != EINTR) return false;
    if (!forever && Clock::now() >= deadline) return false;
  }
  return false;
}

}  // namespace

void RealTrafficLink::startServer(std::string_view portText) {
  // Ends an earlier server and its client first, so a restart can bind the same port. If a later
  // step throws, the link is left with no listening socket.
  close();
  const std::string port(portText);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(std::string(LINK_HOST).c_str(), port.c_str(), &hints, &found);
  if (resolved != 0 || !found) throw std::runtime_error(fmt::format("getaddrinfo failed with error {}", resolved));
  // Owns the address list from here on, so each throw below releases it.
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> address(found, ::freeaddrinfo);

  Socket server(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
  if (!server) throw std::runtime_error("socket failed with error " + lf_lastErrorText());
  // The waits poll the socket; accept itself must never block.
  const int flags = ::fcntl(server.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(server.fd(), F_SETFL, flags | O_NONBLOCK) != 0)
    throw std::runtime_error("ioctlsocket failed with error " + lf_lastErrorText());
  // Lets the port be bound again while connections of a previous server linger in TIME_WAIT.
  const int on = 1;
  if (::setsockopt(server.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    throw std::runtime_error("setsockopt(SO_REUSEADDR) failed");
  if (::bind(server.fd(), address->ai_addr, address->ai_addrlen) != 0)
    throw std::runtime_error("Bind failed at port " + port + " with error " + lf_lastErrorText());
  if (::listen(server.fd(), SOMAXCONN) != 0) throw std::runtime_error("listen failed with error " + lf_lastErrorText());

  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  // For port "0" the system picks a free one, so the real number is read back from the socket; 0
  // stands for a failed query.
  listenPort_ = ::getsockname(server.fd(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0 ? ntohs(bound.sin_port) : 0;
  // Stored only after every step has succeeded, so listen_ never holds a half-prepared socket.
  listen_ = std::move(server);
}

bool RealTrafficLink::waitForClient(std::chrono::milliseconds maxWait) {
  // One client at a time: while a link is up, further connections are left waiting in the listen
  // queue.
  if (linkConnected.load() || !listen_) return false;
  // A maxWait of 0 skips the poll and goes straight to accept, which returns at once on the
  // non-blocking socket when nobody is waiting.
  if (maxWait.count() > 0 && !lf_waitFor(listen_.fd(), POLLIN, maxWait)) return false;
  Socket accepted(::accept4(listen_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted) return false;
  // Without TCP_NODELAY the short lines could be held back to be merged with later ones. The
  // accepted socket does not inherit O_NONBLOCK on Linux, so the send timeout is what limits a
  // send to a client that no longer reads.
  const int on = 1;
  const timeval sendTimeout{static_cast<time_t>(SEND_TIMEOUT.count()), 0};
  if (::setsockopt(accepted.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
      ::setsockopt(accepted.fd(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout) != 0) {
    gf_logUnlessStopping(fmt::format("waitForClient interrupted: {}",
                                     fmt::format("{} setsockopt failed with error {}", gf_utcClockText(), lf_lastErrorText())));
    return false;
  }
  // The socket is in place before linkConnected says so; closeClient undoes the two in the
  // opposite order.
  client_ = std::move(accepted);
  linkConnected = true;
  return true;
}

// Empty text stands for every case without a reply: no client, time up, a stop flag, a socket
// error, an overrun, or a connection closed by the other side (recv gives 0).
std::string RealTrafficLink::receive(std::chrono::milliseconds maxWait) {
  if (!client_ || !lf_waitFor(client_.fd(), POLLIN, maxWait)) return {};
  std::string bytes(RECEIVE_BYTES, '\0');
  ssize_t received = -1;
  do {
    received = ::recv(client_.fd(), bytes.data(), RECEIVE_BYTES, MSG_DONTWAIT);
  } while (received < 0 && gf_lastSocketError() == EINTR);
  if (received < 0) {
    gf_logUnlessStopping(fmt::format("receive: {}", lf_lastErrorText()));
    return {};
  }
  // A completely filled buffer cannot be told from a reply that was cut off, so it is discarded;
  // the longest reply accepted is RECEIVE_BYTES - 1 bytes.
  if (static_cast<size_t>(received) >= RECEIVE_BYTES) {
    gf_logUnlessStopping(fmt::format("receive: buffer overrun: {}", received));
    return {};
  }
  bytes.resize(static_cast<size_t>(received));
  return bytes;
}

// Returns true only when the whole line has been handed to the socket. Any failure, the send
// timeout included, closes the client: part of the line may already be out, and a later line would
// be appended to that fragment.
bool RealTrafficLink::sendDataPacket(std::string_view line) {
  std::string_view left = line;
  while (client_ && !left.empty()) {
    // send may take only part of the line, so the loop goes on with the rest. MSG_NOSIGNAL turns a
    // vanished peer into an error code instead of a SIGPIPE, which would end the process by
    // default.
    const ssize_t sent = ::send(client_.fd(), left.data(), left.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      left.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (gf_lastSocketError() == EINTR) continue;
    break;
  }
  if (client_ && left.empty()) return true;
  // The error text is fetched before closeClient, since closing the socket can overwrite the last
  // error.
  gf_logUnlessStopping(fmt::format("sendDataPacket to RealTraffic failed: {}",
                                   client_ ? lf_lastErrorText() : std::string("not connected")));
  closeClient();
  gf_logUnlessStopping("RealTraffic client socket closed");
  return false;
}

void RealTrafficLink::closeClient() {
  linkConnected = false;
  client_.reset();
}

// Text that cannot be parsed raises a status message and leaves the edition text as it was; valid
// JSON that is no object empties that text. An object such as {"level":2,"version":"10.1"} gives
// "RT prof edition: 10.1".
void RealTrafficLink::parseRtVersion(std::string_view text) {
  // A reply that is not JSON counts as no reply: the standard edition.
  const auto reply = text.empty() ? nlohmann::json(nlohmann::json::value_t::discarded)
                                  : nlohmann::json::parse(text, nullptr, false);
  auto& display = gf_display();
  if (reply.is_discarded()) {
    gf_setStatus("No RealTraffic version received?", true);
    rtProfessional = false;
    return;
  }
  if (!reply.is_object()) {
    rtProfessional = false;
    display.setText(DisplayText::rtEditionText, "");
    gf_invalidateBand(Band::infoPanel);
    return;
  }
  const auto level = reply.find("level");
  // The type is tested before the value is read, so a level sent as the text "2" counts as
  // standard instead of throwing.
  const bool professional = level != reply.end() && level->is_number() && level->get<double>() == PROFESSIONAL_LEVEL;
  const auto version = reply.find("version");
  const std::string versionText = version != reply.end() && version->is_string() ? version->get<std::string>() : "";
  rtProfessional = professional;
  display.setText(DisplayText::rtEditionText,
                  fmt::format("RT{} edition: {}", professional ? " prof" : " stnd", versionText));
  gf_invalidateBand(Band::infoPanel);
}

void RealTrafficLink::handshake() {
  if (!serverExists()) return;
  gf_setStatus(fmt::format("Waiting for RealTraffic to connect to {} ...", productName), true);
  // The wait below can last indefinitely, so the log is written out first.
  gf_flushLog();
  resetFeedState();
  if (waitForClient(WAIT_UNTIL_STOPPED)) {
    sendDataPacket(VERSION_REQUEST);
    parseRtVersion(receive(VERSION_REPLY_WAIT));
    // gf_updateReaderLamps does nothing until this flag is set, so the lamps are checked only from
    // here on.
    gf_display().linkIndicator = true;
    gf_invalidateBand(Band::infoPanel);
    gf_run().inStartUp = false;
    gf_log("RealTraffic connected");
  }
  gf_clearStatus();
}

void RealTrafficLink::sendSimTime(int64_t unixS) {
  // The limit keeps the multiplication by 1000 from overflowing int64_t. Second 1700000000 goes
  // out as Qs123=1700000000000.
  if (!linkConnected.load() || unixS <= 0 || unixS > std::numeric_limits<int64_t>::max() / 1000) return;
  sendDataPacket(fmt::format("Qs123={}\r\n", unixS * 1000));
}

// Serves two purposes, depending on linkConnected: it sends the position line over a live link,
// and without one it looks for a RealTraffic that has come back. Repeated calls are therefore what
// restores a lost link.
void RealTrafficLink::sendUserPosition(const UserSample& sample) {
  if (!serverExists()) return;
  // Skipped only when both coordinates are within 0.0001 degrees of zero, or NaN; latitude 0 with
  // longitude 10 is still sent. The look for a returning RealTraffic below is skipped as well.
  if (!(std::abs(sample.latitude_DEG) > NEAR_ZERO_DEG || std::abs(sample.longitude_DEG) > NEAR_ZERO_DEG)) return;
  auto& display = gf_display();
  if (linkConnected.load()) {
    // On failure sendDataPacket has already closed the client and cleared linkConnected, so the
    // next call takes the re-connect path.
    if (sendDataPacket(gf_userPositionLine(sample))) return;
    // RealTraffic has gone.
    display.linkIndicator = false;
    gf_invalidateBand(Band::infoPanel);
    // Only a request is left here; the aircraft are not removed in this call. Nothing is requested
    // once a close is under way.
    if (!closeRequested.load()) liveWithdrawalRequested = true;
    resetFeedState();
    gf_setStatus(fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", gf_utcClockText()), true);
    return;
  }
  // With an exit reason set, no new client is accepted.
  if (exitReason.load() != ExitReason::notYetSet) return;
  // A look at the listening socket only: the tick goes on while RealTraffic
  // stays away.
  if (!waitForClient(std::chrono::milliseconds(0))) return;
  // The version is not asked for again, so rtProfessional and the edition text stay as the
  // handshake left them.
  display.linkIndicator = true;
  gf_invalidateBand(Band::infoPanel);
  gf_setStatus(fmt::format("{} RealTraffic re-connected", gf_utcClockText()), true);
  gf_clearStatus();
}

void RealTrafficLink::close() {
  // The exit line has to go out while the client socket is still open. A failed send closes the
  // client itself, and the steps below then simply finish the job.
  if (linkConnected.load()) sendDataPacket(EXIT_LINE);
  closeClient();
  listen_.reset();
  listenPort_ = 0;
}

RealTrafficLink& gf_realTrafficLink() {
  static RealTrafficLink link;
  return link;
}

std::string gf_userPositionLine(const UserSample& sample) {
  // Scales each field and joins them in a fixed order: pitch 0.05 rad becomes 5000, 3500 ft
  // becomes 3500000, and latitude 45 degrees becomes 0.785398 rad. Heading is already in radians
  // and is only cut to six decimals.
  return fmt::format("Qs121={:.0f};{:.0f};{:.6f};{:.0f};{};{:.6f};{:.6f}\r\n", sample.pitch_RAD * 100000,
                     sample.bank_RAD * 100000, sample.heading_RAD, sample.altitude_FT * 1000, sample.groundSpeed_KT * 1000,
                     sample.latitude_DEG * DEG_TO_RAD, sample.longitude_DEG * DEG_TO_RAD);
}

void gf_startLinkServer(std::string_view portText) { gf_realTrafficLink().startServer(portText); }
void rtHandshake() { gf_realTrafficLink().handshake(); }
UserSample gf_userSampleNow() {
  // Works on one local copy, so the seven fields come from a single call. Values pass through
  // unconverted: angles of attitude in radians, coordinates in degrees.
  const UserAircraft user = gf_userAircraft().position();
  UserSample sample;
  sample.pitch_RAD = user.pitch;
  sample.bank_RAD = user.bank;
  sample.heading_RAD = user.heading;
  sample.altitude_FT = user.altitude;
  sample.groundSpeed_KT = user.groundVelocity;
  sample.latitude_DEG = user.latitude;
  sample.longitude_DEG = user.longitude;
  return sample;
}

// Reads the user aircraft directly and not through gf_feedHooks, whose default sample carries no
// attitude or speed.
void gf_sendUserPosition() { gf_realTrafficLink().sendUserPosition(gf_userSampleNow()); }
void sendSimTime(int64_t unixS) { gf_realTrafficLink().sendSimTime(unixS); }
void gf_closeLink() { gf_realTrafficLink().close(); }

}  // namespace qhv
