// `UdpReader`: the receiving base of the Traffic Reader and the QNH Reader.
// It owns a UDP socket, a fixed 16384-byte receive buffer and a stop flag,
// waits for datagrams in slices of one second (so a set stop flag ends it
// within about a second), drops datagrams too long for the buffer and, when
// RealTraffic runs on another PC, repeated datagrams, and hands every other
// one to the reader's own handler. A failure on one datagram is logged and
// dropped; only a failure of the socket itself ends the reader, and then the
// run ("READER ERROR").
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace qhv {

class UdpReader {
 public:
  static constexpr size_t BUFFER_BYTES = 16384;
  static constexpr int RECEIVE_SLICE_MS = 1000;

  explicit UdpReader(std::string name);
  virtual ~UdpReader() = default;
  UdpReader(const UdpReader&) = delete;
  UdpReader& operator=(const UdpReader&) = delete;

  // "Traffic Reader" or "QNH Reader".
  const std::string& name() const { return name_; }

  // The reader thread's body: opens and binds the socket on port (to
  // 127.0.0.1 when realtrafficOnThisPc, else to every address), runs the
  // receive loop until `stop` is set, closes the socket. A set-up or socket
  // failure ends it through gf_readerStopped. Returns when the loop has ended.
  void run(uint16_t port, bool realtrafficOnThisPc);

  // Handles bytes as if it had just been received (the receive loop's path
  // after recvfrom): the oversize check, the count, the repeat check, the
  // handler. Not while run() is running.
  void deliver(std::string_view bytes, bool realtrafficOnThisPc = true);

  // The port the socket is bound to; 0 while the reader has no socket.
  uint16_t boundPort() const { return boundPort_.load(); }

  // Set by shutdown, cleared by the feed reset: the receive loop ends.
  std::atomic<bool> stop{false};
  // Datagrams received and not dropped as oversized.
  std::atomic<int32_t> datagramCount{0};
  // datagramCount as seen by the previous lamp update.
  std::atomic<int32_t> lampCount{0};

 protected:
  // The datagram just received; valid while onDatagram runs. It points into
  // the receive buffer and is followed by a zero byte.
  std::string_view datagram;

  virtual void onDatagram() = 0;
  // Once after the receive loop has ended and the socket is closed.
  virtual void onStopped() = 0;
  // Once the socket is bound, before the receive loop starts (the lamps).
  virtual void onBound() = 0;

 private:
  void receiveLoop(bool realtrafficOnThisPc);
  // The length bytes now in the buffer, after the oversize check.
  void handleReceived(size_t length, bool realtrafficOnThisPc);
  void closeSocket();

  const std::string name_;
  Socket socket_;
  std::atomic<uint16_t> boundPort_{0};
  std::array<char, BUFFER_BYTES> buffer_{};
  std::string previousDatagram_;
};

}  // namespace qhv
