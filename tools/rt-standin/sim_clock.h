// The simulator's time as the program reports it on the link: the
// professional edition of RealTraffic is told the simulator's UTC time
// ("Qs123=<Unix milliseconds>") and replays the traffic of that time. With
// --sim-time the stand-in does the same: it stamps the traffic with the
// simulator's time and sends none before the program has told it.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

namespace qhv::standin {

class SimClock {
 public:
  // Takes one line received from the program at the wall time WALL_S; true
  // when it was a valid simulator-time line.
  bool take(std::string_view line, double wallS);
  // The simulator's time at the wall time WALL_S: the last time reported
  // plus the wall time since; none before the first report.
  std::optional<double> at(double wallS) const;

 private:
  struct Reading {
    double simS;
    double wallS;
  };
  mutable std::mutex mutex_;
  std::optional<Reading> last_;
};

}  // namespace qhv::standin
