// The two values that make up the traffic time source: whether the connected
// RealTraffic is the professional edition (written by the RealTraffic link)
// and the timestamp of the last traffic report (written by the traffic
// reader). The time texts read them without a lock, each value whole.
#pragma once

#include <atomic>

namespace qhv {

// Set while the connected RealTraffic is the professional edition.
inline std::atomic<bool> rtProfessional{false};
// Unix seconds of the last traffic line received; 0 = no traffic yet.
inline std::atomic<double> lastTrafficTimestamp{0.0};

}  // namespace qhv
