// Paced sending of a capture's datagrams over UDP.
#include "replay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "platform/socket.h"

namespace qhv::standin {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto SLEEP_SLICE = std::chrono::milliseconds(50);
constexpr double WEATHER_PERIOD_S = 10.0;

double lf_wallNow_S() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sleeps until WHEN or STOP; false on STOP.
bool lf_sleepUntil(SteadyClock::time_point WHEN, const std::atomic<bool>& STOP) {
  while (!STOP.load()) {
    const auto now = SteadyClock::now();
    if (now >= WHEN) return true;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(WHEN - now, SLEEP_SLICE));
  }
  return false;
}

sockaddr_in lf_address(std::string_view HOST, uint16_t PORT) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(PORT);
  if (::inet_pton(AF_INET, std::string(HOST).c_str(), &address.sin_addr) != 1)
    throw std::runtime_error(fmt::format("not an IPv4 address: {}", HOST));
  return address;
}

void lf_send(const Socket& SOCKET, const sockaddr_in& TO, std::string_view DATAGRAM) {
  // A program that does not listen yet makes no difference to the replay.
  (void)::sendto(SOCKET.fd(), DATAGRAM.data(), DATAGRAM.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&TO),
                 sizeof TO);
}

}  // namespace

bool gf_isLoopbackHost(std::string_view HOST) {
  in_addr address{};
  if (::inet_pton(AF_INET, std::string(HOST).c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string gf_weatherMessage(int32_t QNH) {
  return fmt::format(R"({{"ICAO": "", "QNH": {}, "METAR": "", "NAME": "", "IATA": "", "DISTNM": 0}})", QNH);
}

ReplayCounts gf_replayCapture(const std::vector<CaptureLine>& LINES, const ReplayOptions& OPTIONS,
                              const std::atomic<bool>& STOP) {
  if (!gf_isLoopbackHost(OPTIONS.udpHost))
    throw std::runtime_error(fmt::format("the stand-in sends only to this machine (127.x.x.x), not to {}", OPTIONS.udpHost));
  if (!(OPTIONS.speed > 0)) throw std::runtime_error("the speed must be above 0");
  const Socket socket = Socket::open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const sockaddr_in traffic = lf_address(OPTIONS.udpHost, OPTIONS.trafficPort);
  const sockaddr_in weather = lf_address(OPTIONS.udpHost, OPTIONS.weatherPort);

  ReplayCounts counts;
  if (LINES.empty()) return counts;
  const double firstEpoch = LINES.front().epoch_S;
  do {
    const auto startSteady = SteadyClock::now();
    const double startWall = lf_wallNow_S();
    double nextWeather_S = 0;
    for (const auto& line : LINES) {
      const double offset_S = (line.epoch_S - firstEpoch) / OPTIONS.speed;
      const auto due = startSteady + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::chrono::duration<double>(std::max(offset_S, 0.0)));
      if (!lf_sleepUntil(due, STOP)) return counts;
      if (OPTIONS.qnh && line.epoch_S - firstEpoch >= nextWeather_S) {
        lf_send(socket, weather, gf_weatherMessage(*OPTIONS.qnh));
        ++counts.weather;
        nextWeather_S = line.epoch_S - firstEpoch + WEATHER_PERIOD_S;
      }
      if (line.weather) {
        lf_send(socket, weather, line.datagram);
        ++counts.weather;
      } else {
        lf_send(socket, traffic, gf_trafficLineFor(line.datagram, startWall + offset_S));
        ++counts.traffic;
      }
    }
    ++counts.passes;
  } while (OPTIONS.loop && !STOP.load());
  return counts;
}

}  // namespace qhv::standin
