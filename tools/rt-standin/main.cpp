// rt-standin: stands in for the RealTraffic application on this machine. It
// replays a capture to the program's UDP ports, serves as RealTraffic's end
// of the program's TCP link, and --setup makes the program detect it.
#include <csignal>
#include <exception>
#include <iostream>

#include "standin.h"

namespace {

std::atomic<bool> stopReplay{false};

void lf_onSignal(int) { stopReplay = true; }

}  // namespace

int main(int argc, char** argv) {
  using namespace qhv::standin;
  try {
    const StandinOptions options = gf_parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.setup) {
      std::cout << "rt-standin: created " << gf_setupRealTraffic().string() << '\n';
      if (options.capture.empty()) return 0;
    }
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    return gf_runStandin(options, stopReplay);
  } catch (const std::invalid_argument& error) {
    std::cerr << "rt-standin: " << error.what() << '\n' << usageText;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "rt-standin: " << error.what() << '\n';
    return 1;
  }
}
