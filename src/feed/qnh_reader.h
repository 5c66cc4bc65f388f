// The QNH Reader: RealTraffic's weather messages on UDP port 49004, small
// JSON objects whose member "QNH" holds the local air pressure in hPa, or in
// hundredths of an inch of mercury when above 1100. The reader converts and
// clamps the value and publishes it to the engine (`qnh`) and to the info
// panel, where it also turns the QNH lamp green.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "feed/udp_reader.h"

namespace qhv {

inline constexpr int32_t STANDARD_QNH_HPA = 1013;
inline constexpr int32_t MIN_QNH_HPA = 900;
inline constexpr int32_t MAX_QNH_HPA = 1100;
inline constexpr double HPA_PER_HUNDREDTH_INHG = 0.33865307;

// The QNH in hPa as the engine reads it on every tick.
inline std::atomic<int32_t> qnh{STANDARD_QNH_HPA};

// The QNH of a weather datagram in hPa, converted and clamped to 900..1100;
// nullopt when the datagram holds none (each reason logged).
std::optional<int32_t> gf_qnhFromDatagram(std::string_view datagram);

class QnhReader : public UdpReader {
 public:
  QnhReader();

  // The last QNH stored: 0 at process start, 1013 after the feed reset.
  std::atomic<int32_t> qnhValue{0};

  // Publishes valueIn as the datagram handler does: when it differs from the
  // last value stored, or is 1013.
  void publish(int32_t valueHpa);

 protected:
  void onDatagram() override;
  void onStopped() override;
  void onBound() override;
};

}  // namespace qhv
