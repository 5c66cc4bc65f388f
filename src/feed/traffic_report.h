// `TrafficReport`: one accepted traffic line as it goes from the traffic
// reader to the traffic engine: who the aircraft is, where it is, when, and
// its hexid.
#pragma once

#include <cstdint>
#include <string>

#include "aircraft/position_report.h"

namespace qhv {

// One validated traffic line.
struct TrafficReport {
  AircraftIdentity identity;
  PositionReport position;
  double timestamp = 0;  // Unix seconds
  uint32_t hexid = 0;
};

}  // namespace qhv
