// `UdpReader`: the receiving base of the Traffic Reader and the QNH Reader.
// It owns a UDP socket with a receive buffer sized for RealTraffic's largest
// bursts, receive slots that take the largest UDP payload, and a stop flag.
// It waits for datagrams in slices of one second (so a set stop flag ends it
// within about a second), takes what has arrived in batches, drops
// datagrams too long for a slot and, when RealTraffic runs on another PC,
// repeated datagrams, and hands every other one to the reader's own handler.
// Datagrams the system had to drop because the buffer was full are counted
// into one log line a minute. A failure on one datagram is logged (rate
// limited) and dropped; only a failure of the socket itself ends the reader,
// and then the run ("READER ERROR").
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/rate_limited_log.h"
#include "platform/socket.h"

namespace qhv {

class UdpReader {
 public:
  // The largest payload of a UDP datagram over IPv4.
  static constexpr size_t MAX_DATAGRAM_BYTES = 65507;
  // One receive slot: the largest datagram and the zero byte after it.
  static constexpr size_t SLOT_BYTES = MAX_DATAGRAM_BYTES + 1;
  // Datagrams taken from the socket with one system call.
  static constexpr size_t BATCH_DATAGRAMS = 16;
  // The receive buffer asked for: RealTraffic sends bursts of several
  // hundred datagrams back to back, and a busy machine may not run the
  // reader for a while.
  static constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;
  static constexpr int RECEIVE_SLICE_MS = 1000;
  static constexpr std::chrono::seconds DROP_CHECK_INTERVAL_S{1};
  static constexpr std::chrono::seconds DROP_LOG_INTERVAL_S{60};

  // NAME is "Traffic Reader" or "QNH Reader"; UNREADABLE_WHAT names its
  // datagrams in the summaries of unreadable ones; CLOCK is for tests.
  UdpReader(std::string name, std::string unreadableWhat, RateLimitedLog::Clock clock = nullptr);
  virtual ~UdpReader() = default;
  UdpReader(const UdpReader&) = delete;
  UdpReader& operator=(const UdpReader&) = delete;

  const std::string& name() const { return name_; }

  // The reader thread's body: opens and binds the socket on port (to
  // 127.0.0.1 when realtrafficOnThisPc, else to every address), runs the
  // receive loop until `stop` is set, closes the socket. A set-up or socket
  // failure ends it through gf_readerStopped. Returns when the loop has ended.
  void run(uint16_t port, bool realtrafficOnThisPc);

  // Handles bytes as if it had just been received (the receive loop's path
  // after the receive call): the oversize check, the count, the repeat
  // check, the handler. Not while run() is running.
  void deliver(std::string_view bytes, bool realtrafficOnThisPc = true);

  // The port the socket is bound to; 0 while the reader has no socket.
  uint16_t boundPort() const { return boundPort_.load(); }
  // The receive buffer the system granted the socket, in bytes of payload
  // (what was asked for when it was granted in full); 0 before the first bind.
  int receiveBufferBytes() const { return receiveBufferBytes_.load(); }
  // Datagrams the system dropped at the socket because its buffer was full,
  // as far as the reader has seen them.
  uint64_t systemDrops() const { return systemDrops_.load(); }

  // Set by shutdown, cleared by the feed reset: the receive loop ends.
  std::atomic<bool> stop{false};
  // Datagrams received and not dropped as oversized.
  std::atomic<int32_t> datagramCount{0};
  // datagramCount as seen by the previous lamp update.
  std::atomic<int32_t> lampCount{0};

 protected:
  // The datagram just received; valid while onDatagram runs. It points into
  // a receive slot and is followed by a zero byte.
  std::string_view datagram;

  virtual void onDatagram() = 0;
  // Once after the receive loop has ended and the socket is closed.
  virtual void onStopped() = 0;
  // Once the socket is bound, before the receive loop starts (the lamps).
  virtual void onBound() = 0;

  // A datagram that could not be read or was refused: logged through the
  // reader's rate-limited channel (the reader's thread only).
  void logUnreadable(std::string_view text) { unreadable_.log(text); }

 private:
  void openSocket(uint16_t port, bool realtrafficOnThisPc);
  void sizeReceiveBuffer();
  void receiveLoop(bool realtrafficOnThisPc);
  // Takes what the socket holds, up to one batch.
  void receiveBatch(bool realtrafficOnThisPc);
  // The length bytes now in slot, after the oversize check.
  void handleReceived(char* slot, size_t length, bool realtrafficOnThisPc);
  // Reads the socket's drop counter once a second and writes the log line
  // of the drops at most once a minute.
  void checkDrops(std::chrono::steady_clock::time_point now);
  void closeSocket();

  const std::string name_;
  Socket socket_;
  std::atomic<uint16_t> boundPort_{0};
  std::atomic<int> receiveBufferBytes_{0};
  std::atomic<uint64_t> systemDrops_{0};

  // BATCH_DATAGRAMS slots of SLOT_BYTES, allocated once.
  std::unique_ptr<char[]> slots_;
  std::array<iovec, BATCH_DATAGRAMS> vectors_{};
  std::array<mmsghdr, BATCH_DATAGRAMS> messages_{};
  std::string previousDatagram_;

  RateLimitedLog unreadable_;
  uint32_t dropCounter_ = 0;  // the socket's own count when last read
  uint64_t dropsNotLogged_ = 0;
  bool dropsLogged_ = false;
  std::chrono::steady_clock::time_point lastDropCheck_{};
  std::chrono::steady_clock::time_point lastDropLog_{};
};

}  // namespace qhv
