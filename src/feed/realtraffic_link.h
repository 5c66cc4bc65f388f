// The RealTraffic TCP link: the program listens on 127.0.0.1 at PORT_NUMBER
// and RealTraffic connects to it. After the connection the program asks once
// for RealTraffic's version ("Qs999=version"), then sends the user's position
// ("Qs121=...") every 100 ticks and, to the professional edition, the
// simulator's UTC time ("Qs123=...") every 15 seconds; at shutdown "exit".
// A lost RealTraffic is noticed when a send fails: the engine is asked to
// withdraw the live aircraft at its next tick (liveWithdrawalRequested) and the link takes RealTraffic back whenever it connects again,
// without holding up the tick. Every wait for RealTraffic is bounded and ends
// when a stop flag is set. Control thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace qhv {

// The user aircraft as RealTraffic is told about it.
struct UserSample {
  double pitch_RAD = 0;
  double bank_RAD = 0;
  double heading_RAD = 0;  // true
  double altitude_FT = 0;
  double groundSpeed_KT = 0;
  double latitude_DEG = 0;
  double longitude_DEG = 0;
};

class RealTrafficLink {
 public:
  static constexpr size_t RECEIVE_BYTES = 16384;
  static constexpr std::chrono::milliseconds WAIT_SLICE{1000};
  static constexpr std::chrono::milliseconds VERSION_REPLY_WAIT{10000};
  static constexpr std::chrono::seconds SEND_TIMEOUT{5};
  static constexpr std::chrono::milliseconds WAIT_UNTIL_STOPPED = std::chrono::milliseconds::max();

  // Creates the listening socket on 127.0.0.1 at portText ("0": any free
  // port). Throws std::runtime_error with the failing step's text.
  void startServer(std::string_view portText);
  bool serverExists() const { return listen_.valid(); }
  // The port the server listens on; 0 without a server.
  uint16_t listenPort() const { return listenPort_; }

  // Waits for RealTraffic and asks for its version (the run's start).
  void handshake();
  // Accepts RealTraffic's connection, waiting at most maxWait in slices of a
  // second; false when already connected, on a stop flag, a failed accept or
  // when the time is up.
  bool waitForClient(std::chrono::milliseconds maxWait);
  // One reception of at most 16384 bytes from RealTraffic, waiting at most
  // maxWait; empty on an error, an overrun, a closed connection or a stop.
  std::string receive(std::chrono::milliseconds maxWait);
  // Sends the whole line; on failure the connection is closed and false.
  bool sendDataPacket(std::string_view line);
  // Reads RealTraffic's version reply: the edition and the info panel's text.
  void parseRtVersion(std::string_view text);
  // "Qs123=" with the simulator time in Unix milliseconds; only while
  // connected and for a time above 0.
  void sendSimTime(int64_t unixS);
  // The user's position to RealTraffic, or RealTraffic's return after it
  // went away. Nothing without the server or at a user position near 0/0.
  void sendUserPosition(const UserSample& sample);
  // Shutdown: "exit" when connected, then both sockets closed.
  void close();

  // A client is connected.
  std::atomic<bool> linkConnected{false};

 private:
  void closeClient();

  Socket listen_;
  Socket client_;
  uint16_t listenPort_ = 0;
};

// The program's one link.
RealTrafficLink& gf_realTrafficLink();

// The Qs121 line of sample, with CR LF.
std::string gf_userPositionLine(const UserSample& sample);

void gf_startLinkServer(std::string_view portText);
void rtHandshake();
// The user aircraft's sample from the feed hooks to RealTraffic.
// The user aircraft as RealTraffic is told about it: its last sample.
UserSample gf_userSampleNow();
void gf_sendUserPosition();
void sendSimTime(int64_t unixS);
void gf_closeLink();

}  // namespace qhv
