// The stand-in's command line and its two commands: the replay of a capture
// (UDP traffic and weather, the TCP link as RealTraffic's client, the record
// file), and --setup, which creates RealTraffic.jar under the roaming folder
// as an installation of RealTraffic would, so the program detects it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link_client.h"
#include "replay.h"

namespace qhv::standin {

struct StandinOptions {
  bool setup = false;
  std::filesystem::path capture;
  ReplayOptions replay;
  // The program's link port; no link when absent.
  std::optional<uint16_t> tcpPort = 10747;
  Edition edition = Edition::standard;
  std::filesystem::path record;
  // Stamp the traffic with the simulator's time the program reports.
  bool simTime = false;
};

inline constexpr std::string_view usageText =
    "usage: rt-standin --capture FILE [--speed X] [--loop] [--udp-host 127.0.0.1] [--tcp-port 10747]\n"
    "                  [--edition standard|professional [--sim-time]] [--record FILE]\n"
    "                  [--traffic-port 49005] [--weather-port 49004] [--qnh VALUE] [--no-link]\n"
    "       rt-standin --setup\n";

// Throws std::invalid_argument with the reason for a wrong command line.
StandinOptions gf_parseOptions(const std::vector<std::string>& args);

// Creates <roaming folder>/InsideSystems/RealTraffic.jar (and its folder);
// returns its path. Throws std::runtime_error when it cannot.
std::filesystem::path gf_setupRealTraffic();

// Runs the replay and the link until the capture ends (without loop) or stop;
// returns the process's exit code.
int gf_runStandin(const StandinOptions& options, const std::atomic<bool>& stop);

}  // namespace qhv::standin
