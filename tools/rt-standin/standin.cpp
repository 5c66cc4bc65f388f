// Command line, set-up and the run of the stand-in.
#include "standin.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/known_folders.h"

namespace qhv::standin {

namespace {

// Turns the command line into options, creates the jar file for the set-up, and runs a replay.
// gf_parseOptions walks the arguments once and then checks their combinations. gf_runStandin reads
// the capture, starts the link on its own thread when a port is set, and replays on the calling
// thread. With simulator time on, both share one SimClock: the link feeds it and the replay reads
// it.
template <class T>
T lf_number(const std::string& option, const std::string& text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    throw std::invalid_argument(fmt::format("{}: not a number: {}", option, text));
  return value;
}

// Parsing as 32 bits lets 70000 reach the range check and be reported as no port; parsing as 16
// bits would report it as no number.
uint16_t lf_port(const std::string& option, const std::string& text) {
  const auto port = lf_number<uint32_t>(option, text);
  if (port > 65535) throw std::invalid_argument(fmt::format("{}: not a port: {}", option, text));
  return static_cast<uint16_t>(port);
}

}  // namespace

StandinOptions gf_parseOptions(const std::vector<std::string>& args) {
  StandinOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Moves i on to the argument it returns, so the loop does not read that argument as an option.
    // The reference option still names the earlier element, which keeps the error messages right.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(fmt::format("{} needs a value", option));
      return args[++i];
    };
    if (option == "--setup") {
      options.setup = true;
    } else if (option == "--capture") {
      options.capture = value();
    } else if (option == "--speed") {
      options.replay.speed = lf_number<double>(option, value());
      // The negated test also turns away NaN, which from_chars accepts as a number.
      if (!(options.replay.speed > 0)) throw std::invalid_argument("--speed must be above 0");
    } else if (option == "--loop") {
      options.replay.loop = true;
    } else if (option == "--udp-host") {
      options.replay.udpHost = value();
      if (!gf_isLoopbackHost(options.replay.udpHost))
        throw std::invalid_argument("--udp-host must be a loopback address (127.x.x.x)");
    } else if (option == "--traffic-port") {
      options.replay.trafficPort = lf_port(option, value());
    } else if (option == "--weather-port") {
      options.replay.weatherPort = lf_port(option, value());
    } else if (option == "--tcp-port") {
      options.tcpPort = lf_port(option, value());
    } else if (option == "--no-link") {
      // Later arguments win: a --tcp-port after --no-link brings the link back.
      options.tcpPort.reset();
    } else if (option == "--edition") {
      const std::string& edition = value();
      if (edition == "standard") options.edition = Edition::standard;
      else if (edition == "professional") options.edition = Edition::professional;
      else throw std::invalid_argument(fmt::format("--edition: standard or professional, not {}", edition));
    } else if (option == "--record") {
      options.record = value();
    } else if (option == "--sim-time") {
      options.simTime = true;
    } else if (option == "--qnh") {
      options.replay.qnh = lf_number<int32_t>(option, value());
    } else {
      throw std::invalid_argument(fmt::format("unknown option {}", option));
    }
  }
  if (!options.setup && options.capture.empty()) throw std::invalid_argument("--capture FILE or --setup is needed");
  if (options.simTime && (options.edition != Edition::professional || !options.tcpPort))
    throw std::invalid_argument("--sim-time needs --edition professional and the link");
  return options;
}

std::filesystem::path gf_setupRealTraffic() {
  const auto jar = gf_realTrafficJarPath();
  if (jar.empty()) throw std::runtime_error("the roaming folder is unknown (neither XDG_CONFIG_HOME nor HOME is set)");
  std::filesystem::create_directories(jar.parent_path());
  std::ofstream file(jar, std::ios::binary | std::ios::trunc);
  file << "RealTraffic stand-in\n";
  // A file that failed to open fails this test as well, so no separate check follows the open.
  if (!file) throw std::runtime_error(fmt::format("cannot write {}", jar.string()));
  return jar;
}

int gf_runStandin(const StandinOptions& options, const std::atomic<bool>& stop) {
  // Read first, so that an unusable capture throws before the link connects.
  const auto lines = gf_readCapture(options.capture);
  SimClock simClock;
  ReplayOptions replay = options.replay;
  if (options.simTime) replay.simClock = &simClock;
  // Declared after simClock and so destroyed before it: if the replay throws, the link's
  // destructor joins its thread while the clock it feeds still exists.
  std::optional<LinkClient> link;
  if (options.tcpPort) {
    link.emplace(*options.tcpPort, options.edition, options.record, options.simTime ? &simClock : nullptr);
    link->start();
  }
  const auto counts = gf_replayCapture(lines, replay, stop);
  if (link) link->stop();
  std::cout << fmt::format("rt-standin: {} traffic and {} weather datagrams sent in {} pass{}\n", counts.traffic,
                           counts.weather, counts.passes, counts.passes == 1 ? "" : "es");
  // startWall_S stays 0 when a stop comes before the first pass, and then no time is printed.
  if (counts.startWall_S > 0) std::cout << fmt::format("rt-standin: the first pass began at wall clock {:.6f}\n", counts.startWall_S);
  return 0;
}

}  // namespace qhv::standin
