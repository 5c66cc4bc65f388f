// Helpers of the feed tests: a log in a temp folder, engine state the test
// controls, a builder of traffic lines with one field changed at a time, UDP
// and TCP peers on loopback, waiting with a deadline, and the reset of the
// process-wide flags a test touched.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aircraft/traffic_state.h"
#include "aircraft/user_aircraft.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "foundation/traffic_time.h"
#include "platform/socket.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/status_line.h"
#include "support/testsupport.h"

namespace qhv::test {

// Log.txt in a temp folder for the life of the object.
class LogCapture {
 public:
  LogCapture() { gf_openLogAt(dir_ / "Log.txt"); }
  ~LogCapture() { gf_closeLog(); }
  std::string text() const {
    gf_flushLog();
    return readFile(dir_ / "Log.txt");
  }
  bool contains(std::string_view textIn) const { return text().find(textIn) != std::string::npos; }

 private:
  TempDir dir_;
};

// What the feed reads of the engine and the user aircraft, set by the test:
// the engine's tick count, the user's sample and the request to withdraw the
// live aircraft; all put back for the object's life.
class TestHooks {
 public:
  TestHooks() { reset(); }
  ~TestHooks() { reset(); }
  TestHooks(const TestHooks&) = delete;
  TestHooks& operator=(const TestHooks&) = delete;

  void setTick(int32_t tick) { gf_trafficState().tickCount = tick; }
  void setUserPosition(double latitudeDeg, double longitudeDeg) {
    UserAircraft user;
    user.latitude = latitudeDeg;
    user.longitude = longitudeDeg;
    gf_userAircraft().setPosition(user);
  }
  // 1 once the feed asked for the live aircraft to be withdrawn.
  int withdrawals() const { return liveWithdrawalRequested.load() ? 1 : 0; }

 private:
  static void reset() {
    gf_trafficState().tickCount = 0;
    gf_userAircraft().reset();
    liveWithdrawalRequested = false;
  }
};

// A traffic line of an airborne aircraft near Las Vegas that every rule
// accepts; each call of set() changes one field.
class TrafficLine {
 public:
  TrafficLine() {
    fields_ = {"RTTFC", "11223344", "36.1000", "-115.1000", "8000",    "512", "1",  "90",   "250", "UAL310",
               "B738",  "N76517",   "ORD",     "LAS",       "1700000000.5", "", "", "", "", "",
               "-1",    "",         "",        "-1",        "",        "",    "", "", "A3"};
  }
  TrafficLine& set(size_t index, std::string textIn) {
    if (index >= fields_.size()) fields_.resize(index + 1);
    fields_[index] = std::move(textIn);
    return *this;
  }
  TrafficLine& resize(size_t count) {
    fields_.resize(count);
    return *this;
  }
  std::string text() const {
    std::string line;
    for (size_t i = 0; i < fields_.size(); ++i) line += (i ? "," : "") + fields_[i];
    return line;
  }

 private:
  std::vector<std::string> fields_;
};

// Waits until done holds, testing every 10 ms; false when timeout passed.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline sockaddr_in loopbackAddress(uint16_t port, const char* host = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, host, &address.sin_addr);
  return address;
}

// Sends datagrams to a port on 127.0.0.1.
class UdpSender {
 public:
  UdpSender() : socket_(Socket::open(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
  void send(uint16_t port, std::string_view bytes) const {
    const auto to = loopbackAddress(port);
    ::sendto(socket_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  Socket socket_;
};

// A TCP client on 127.0.0.1 that plays RealTraffic by hand.
class TcpPeer {
 public:
  // Connects to port on host; valid() tells whether it worked.
  explicit TcpPeer(uint16_t port, const char* host = "127.0.0.1") : socket_(Socket::open(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    const auto to = loopbackAddress(port, host);
    if (::connect(socket_.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) socket_.reset();
  }
  bool valid() const { return socket_.valid(); }
  void send(std::string_view bytes) const { ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Everything that arrives within wait (stops early at CR LF when line).
  std::string receive(std::chrono::milliseconds wait = std::chrono::milliseconds(2000), bool line = true) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (line && pending_.find("\r\n") != std::string::npos) break;
      pollfd waitFor{socket_.fd(), POLLIN, 0};
      if (::poll(&waitFor, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
      if (got <= 0) {
        closedByPeer_ = true;
        break;
      }
      pending_.append(buffer, static_cast<size_t>(got));
    }
    std::string out;
    if (line) {
      const auto end = pending_.find("\r\n");
      if (end == std::string::npos) return {};
      out = pending_.substr(0, end + 2);
      pending_.erase(0, end + 2);
    } else {
      out.swap(pending_);
    }
    return out;
  }
  bool closedByPeer() const { return closedByPeer_; }
  void close() { socket_.reset(); }

 private:
  Socket socket_;
  std::string pending_;
  bool closedByPeer_ = false;
};

// Sets an environment variable for the object's life.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvVar() {
    if (previous_) ::setenv(name_, previous_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace qhv::test
