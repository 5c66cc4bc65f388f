// sim-standin: serves a simulated Prepar3D session to SimConnect clients on
// loopback (see README.md beside this file), or, with --setup, writes the
// registry stand-in's SetupPath for its installation folder.
#include "installed_aircraft.h"
#include "registry_setup.h"
#include "scenario.h"
#include "sim_server.h"
#include "sim_world.h"
#include "world_map.h"

#include "simconnect/simconnect_config.h"

#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace qhv;
using namespace qhv::simstandin;

// Parses the command line into a map of option values, then either writes the setup path and ends,
// or builds a simulated world and serves it until the server's run returns. Serving puts the
// scenario and the scanned aircraft into the world, attaches the optional trace and map, and hands
// world and options to the server. This flag links the signal handler to that server, which gets
// its address through the options.
std::atomic<bool> quitSignal{false};

// Does nothing but store the flag, because little else is allowed inside a signal handler.
extern "C" void lf_onSignal(int) { quitSignal = true; }

constexpr const char* USAGE =
    "usage: sim-standin --install DIR [--scenario FILE] [--port N] [--frame-rate F] [--trace FILE] [--control-port N] [--map FILE] [--stands FILE]\n"
    "       sim-standin --install DIR --setup\n";

struct Arguments {
  std::map<std::string, std::string> values;
  bool setup = false;
};

// Accepts options in any order; a repeated option keeps its last value. The argument after a value
// option is taken as it stands, so "--trace --setup" names a trace file "--setup" and does not ask
// for setup.
Arguments lf_parseArguments(int argc, char** argv) {
  static const char* const WITH_VALUE[] = {"--install",      "--scenario", "--port", "--frame-rate",
                                           "--trace",        "--control-port", "--map", "--stands"};
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--setup") {
      arguments.setup = true;
      continue;
    }
    bool known = false;
    for (const char* option : WITH_VALUE) known = known || name == option;
    if (!known) throw std::invalid_argument(fmt::format("unknown option '{}'", name));
    if (i + 1 >= argc) throw std::invalid_argument(fmt::format("option '{}' needs a value", name));
    arguments.values[name] = argv[++i];
  }
  // Checked after the loop, so it holds for --setup as well, and later code can call
  // at("--install") without a test.
  if (!arguments.values.contains("--install")) throw std::invalid_argument("--install DIR is required");
  if (arguments.values.contains("--stands") && !arguments.values.contains("--map"))
    throw std::invalid_argument("--stands draws into the map: it needs --map FILE");
  return arguments;
}

// The whole text must be the number: "80a" stops after 2 of 3 characters and is refused, as is
// 70000, which the cast would otherwise cut to 4464. Text without leading digits makes stoul
// itself throw.
std::uint16_t lf_port(const std::string& text) {
  std::size_t used = 0;
  const unsigned long port = std::stoul(text, &used);
  if (used != text.size() || port > 65535) throw std::invalid_argument(fmt::format("'{}' is not a port number", text));
  return static_cast<std::uint16_t>(port);
}

int lf_serve(const Arguments& arguments) {
  const auto& v = arguments.values;
  const std::filesystem::path install = v.at("--install");
  if (!std::filesystem::is_directory(install))
    throw std::runtime_error(fmt::format("the installation folder {} does not exist", install.string()));
  WorldConfig config = v.contains("--scenario") ? gf_readScenario(v.at("--scenario")) : WorldConfig{};
  InstalledAircraft installed = InstalledAircraft::scan(install);
  // Counted here because the next statement moves the list into the world.
  const std::size_t titles = installed.size();
  SimWorld world(std::move(config), std::move(installed));

  std::ofstream trace;
  if (v.contains("--trace")) {
    trace.open(v.at("--trace"), std::ios::binary | std::ios::trunc);
    if (!trace) throw std::runtime_error(fmt::format("cannot write the trace file {}", v.at("--trace")));
    world.setTrace(&trace);
  }

  ServerOptions options;
  options.port = v.contains("--port") ? lf_port(v.at("--port")) : SIMCONNECT_DEFAULT_PORT;
  if (v.contains("--frame-rate")) options.frameRate = std::stod(v.at("--frame-rate"));
  if (v.contains("--control-port"))
    options.controlPort = lf_port(v.at("--control-port"));
  else
    options.controlOnStdin = true;
  options.quitFlag = &quitSignal;
  // Built even without --map, but then no callback uses it. Declared before the server, it
  // outlives the server and the callback that refers to it.
  WorldMap map(v.contains("--stands") ? gf_readMapAirport(v.at("--stands")) : MapAirport{});
  if (v.contains("--map")) {
    const std::filesystem::path mapPath = v.at("--map");
    // Every call tries the update again, but only the first failure is reported; the lambda is
    // mutable so that it can remember this.
    options.afterFrame = [&map, mapPath, warned = false](const SimWorld& w) mutable {
      if (!map.update(w, mapPath) && !warned) {
        std::cerr << fmt::format("sim-standin: cannot write the map {}", mapPath.string()) << std::endl;
        warned = true;
      }
    };
  }
  SimServer server(world, options);

  std::cout << fmt::format("sim-standin: {} installed titles, listening on 127.0.0.1:{}", titles, server.port()) << std::endl;
  if (options.controlPort) std::cout << fmt::format("sim-standin: control on 127.0.0.1:{}", server.controlPort()) << std::endl;
  server.run();
  trace.flush();
  std::cout << "sim-standin: quit" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, lf_onSignal);
  std::signal(SIGTERM, lf_onSignal);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  Arguments arguments;
  try {
    arguments = lf_parseArguments(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "sim-standin: " << e.what() << '\n' << USAGE;
    return 2;
  }
  // Failures from here on exit with 1 and no usage text, even for a bad port number, which is
  // parsed only when serving.
  try {
    if (arguments.setup) {
      gf_writeSetupPath(arguments.values.at("--install"));
      std::cout << fmt::format("sim-standin: SetupPath {} written", gf_setupPathValue(arguments.values.at("--install")))
                << std::endl;
      return 0;
    }
    return lf_serve(arguments);
  } catch (const std::exception& e) {
    std::cerr << "sim-standin: " << e.what() << '\n';
    return 1;
  }
}
