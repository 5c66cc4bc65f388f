// RealTraffic captures as the stand-in replays them: one line per datagram,
// "<epoch seconds> : <datagram text>", in the order received. Weather JSON
// goes to the weather port as it stands; traffic lines go to the traffic port
// in the layout the program reads (older AITFC lines are converted: each
// field at its index, the fields they lack empty, true airspeed and roll -1),
// with the timestamp field set to the replay's clock: the time of sending,
// moved by as much as the line's own timestamp lies before or after its
// line time, so that a repeated report keeps the time of the one it repeats.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qhv::standin {

struct CaptureLine {
  double epoch_S = 0;
  std::string datagram;
  bool weather = false;  // a JSON weather message, not a traffic line
};

// One capture line; nullopt for a line without "<number> : " in front.
std::optional<CaptureLine> gf_parseCaptureLine(std::string_view lineIn);
// Every usable line of the file in order. Throws std::runtime_error when the
// file cannot be read or holds no usable line.
std::vector<CaptureLine> gf_readCapture(const std::filesystem::path& path);

// The number of fields of the program's traffic line (indexes 0 to 28).
inline constexpr size_t TRAFFIC_LINE_FIELDS = 29;
// The field that holds the time of the position.
inline constexpr size_t TIMESTAMP_FIELD = 14;

// The traffic line to send for datagram with timestampS as its time: an
// AITFC line in the program's layout, any other line with its timestamp
// field (when it has one) replaced.
std::string gf_trafficLineFor(std::string_view datagram, double timestampS);

// The time the report of LINE carries when LINE goes out at SENT_S at the
// replay's SPEED: SENT_S, moved by (its own timestamp - its line time) /
// SPEED when the traffic line has a timestamp field of its own.
double gf_reportTimeFor(const CaptureLine& line, double sentS, double speed);

}  // namespace qhv::standin
