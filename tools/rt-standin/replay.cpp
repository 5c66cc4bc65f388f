// Paced sending of a capture's datagrams over UDP.
#include "replay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "platform/socket.h"

namespace qhv::standin {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Sends the lines of a capture over UDP at the pace of their recorded times. gf_replayOffsets
// turns those times into offsets from the start of a pass; gf_replayCapture then sleeps until each
// line is due and sends it, traffic with a new timestamp and weather unchanged. The steady clock
// sets the pace, so a change of the system time does not disturb it, while the wall clock supplies
// the timestamps. A stop during a wait returns the counts so far.
constexpr auto SLEEP_SLICE = std::chrono::milliseconds(50);
constexpr double WEATHER_PERIOD_S = 10.0;

double lf_wallNow_S() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sleeps until when or stop; false on stop.
bool lf_sleepUntil(SteadyClock::time_point when, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    const auto now = SteadyClock::now();
    if (now >= when) return true;
    // Slices of at most 50 ms keep a stop request from waiting out a long gap in the capture.
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(when - now, SLEEP_SLICE));
  }
  return false;
}

sockaddr_in lf_address(std::string_view host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(host).c_str(), &address.sin_addr) != 1)
    throw std::runtime_error(fmt::format("not an IPv4 address: {}", host));
  return address;
}

void lf_send(const Socket& socket, const sockaddr_in& to, std::string_view datagram) {
  // A program that does not listen yet makes no difference to the replay.
  (void)::sendto(socket.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
}

}  // namespace

bool gf_isLoopbackHost(std::string_view host) {
  in_addr address{};
  if (::inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string gf_weatherMessage(int32_t qnh) {
  return fmt::format(R"({{"ICAO": "", "QNH": {}, "METAR": "", "NAME": "", "IATA": "", "DISTNM": 0}})", qnh);
}

std::vector<double> gf_replayOffsets(const std::vector<CaptureLine>& lines, double speed) {
  std::vector<double> offsets;
  offsets.reserve(lines.size());
  if (lines.empty()) return offsets;
  double base = lines.front().epoch_S;  // the capture time of replay offset 0
  double newest = base;
  double reached = 0;  // the largest capture offset so far
  for (const auto& line : lines) {
    if (std::abs(line.epoch_S - newest) > SESSION_GAP_S) {
      // Setting base back by reached lets the new session go on at the largest offset so far:
      // times 100, 101, 5000, 5001 give capture offsets 0, 1, 1, 2.
      base = line.epoch_S - reached;
      // After a backward jump the max below would keep the old session's time, and the following
      // lines would count as jumps too.
      newest = line.epoch_S;
    }
    newest = std::max(newest, line.epoch_S);
    const double captureOffset = line.epoch_S - base;
    reached = std::max(reached, captureOffset);
    offsets.push_back(std::max(captureOffset, 0.0) / speed);
  }
  return offsets;
}

ReplayCounts gf_replayCapture(const std::vector<CaptureLine>& lines, const ReplayOptions& options,
                              const std::atomic<bool>& stop) {
  if (!gf_isLoopbackHost(options.udpHost))
    throw std::runtime_error(fmt::format("the stand-in sends only to this machine (127.x.x.x), not to {}", options.udpHost));
  if (!(options.speed > 0)) throw std::runtime_error("the speed must be above 0");
  const Socket socket = Socket::open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const sockaddr_in traffic = lf_address(options.udpHost, options.trafficPort);
  const sockaddr_in weather = lf_address(options.udpHost, options.weatherPort);

  ReplayCounts counts;
  // Without this return an empty capture with loop set would spin without a pause.
  if (lines.empty()) return counts;
  const std::vector<double> offsets = gf_replayOffsets(lines, options.speed);
  if (options.simClock) {
    // This wait comes before the clocks of the pass are read, so the time spent here does not make
    // the first lines overdue.
    while (!options.simClock->at(lf_wallNow_S())) {
      if (stop.load()) return counts;
      std::this_thread::sleep_for(SLEEP_SLICE);
    }
  }
  // The stamp of a line sent at the wall time WALL_S.
  const auto stamp = [&options](double wallS) {
    return options.simClock ? options.simClock->at(wallS).value_or(wallS) : wallS;
  };
  do {
    const auto startSteady = SteadyClock::now();
    const double startWall = lf_wallNow_S();
    if (counts.passes == 0) counts.startWall_S = startWall;
    double nextWeather_S = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CaptureLine& line = lines[i];
      const double offset_S = offsets[i];
      const auto due = startSteady + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::chrono::duration<double>(offset_S));
      if (!lf_sleepUntil(due, stop)) return counts;
      // Both sides are in capture seconds. The test runs when a line is due, so with lines at 0, 3
      // and 27 the message goes out at 0 and 27, and next from 37 on.
      if (options.qnh && offset_S * options.speed >= nextWeather_S) {
        lf_send(socket, weather, gf_weatherMessage(*options.qnh));
        ++counts.weather;
        nextWeather_S = offset_S * options.speed + WEATHER_PERIOD_S;
      }
      if (line.weather) {
        lf_send(socket, weather, line.datagram);
        ++counts.weather;
      } else {
        lf_send(socket, traffic,
                gf_trafficLineFor(line.datagram, stamp(gf_reportTimeFor(line, startWall + offset_S, options.speed))));
        ++counts.traffic;
      }
    }
    ++counts.passes;
  } while (options.loop && !stop.load());
  return counts;
}

}  // namespace qhv::standin
