// The UDP side of the stand-in: sends a capture's datagrams at the recorded
// pace (or faster) to the program's traffic and weather ports on this
// machine, traffic lines converted and stamped with the time of sending.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "sim_clock.h"

namespace qhv::standin {

struct ReplayOptions {
  std::string udpHost = "127.0.0.1";
  uint16_t trafficPort = 49005;
  uint16_t weatherPort = 49004;
  // Capture seconds per second of replay.
  double speed = 1.0;
  // Start again at the end, until stopped.
  bool loop = false;
  // For captures without weather: a weather message with this QNH at the
  // start and every 10 capture seconds.
  std::optional<int32_t> qnh;
  // When given: traffic is stamped with the simulator's time, and the replay
  // begins once the program has reported it.
  const SimClock* simClock = nullptr;
};

struct ReplayCounts {
  size_t traffic = 0;
  size_t weather = 0;
  size_t passes = 0;
  // The wall clock (seconds since the epoch) at which the first pass began:
  // its lines go out this long after it at their replay offsets.
  double startWall_S = 0;
};

// True for an IPv4 address of the loopback range 127.0.0.0/8.
bool gf_isLoopbackHost(std::string_view host);

// The weather message that --qnh sends.
std::string gf_weatherMessage(int32_t qnh);

// A jump of the capture's clock by more than this (forwards or backwards)
// starts another recording session: it is replayed without a wait.
inline constexpr double SESSION_GAP_S = 600.0;

// The replay time of every line in seconds after the start, at the speed:
// the capture's own pace, where a line a little older than the newest one so
// far is sent with its own offset (at once when that lies in the past), and a
// jump of more than SESSION_GAP_S goes on from where the replay stands.
std::vector<double> gf_replayOffsets(const std::vector<CaptureLine>& lines, double speed);

// Replays lines once (or, with loop, until stop); returns what was sent.
// Throws std::runtime_error for a host that is not a loopback address or a
// socket that cannot be opened.
ReplayCounts gf_replayCapture(const std::vector<CaptureLine>& lines, const ReplayOptions& options,
                              const std::atomic<bool>& stop);

}  // namespace qhv::standin
