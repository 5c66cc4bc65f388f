// The settings the live traffic feed works with, as one struct of values that
// the run fills from the program's settings before it starts the readers and
// the link. The range and the airborne-only switch can change while the
// readers run, so they are read through functions (the run passes functions
// that read the settings' atomic values); everything else is fixed for a run.
#pragma once

#include <cstdint>
#include <functional>

namespace qhv {

inline constexpr uint16_t TRAFFIC_PORT = 49005;
inline constexpr uint16_t QNH_PORT = 49004;
inline constexpr double DEFAULT_RANGE_NM = 40.0;

struct FeedSettings {
  // RealTraffic.jar was found at start-up: the readers listen on 127.0.0.1
  // only and hand on every datagram; otherwise they listen on every address
  // and drop a remote RealTraffic's repeated datagrams.
  bool realTrafficOnThisPc = true;
  // The UDP ports of the two readers (0: any free port, for tests).
  uint16_t trafficPort = TRAFFIC_PORT;
  uint16_t qnhPort = QNH_PORT;
  // RANGE in nautical miles, read for every traffic line.
  std::function<double()> range_NM = [] { return DEFAULT_RANGE_NM; };
  // AIRBORNE_ONLY, read for every traffic line.
  std::function<bool()> airborneOnly = [] { return false; };
};

}  // namespace qhv
