// The Traffic Reader: RealTraffic's traffic lines on UDP port 49005. Each
// datagram is one aircraft position as comma-separated fields; the reader
// splits it into views of its receive buffer, checks position, range, type,
// callsign, altitude and speed rules, converts units and appends one
// `TrafficReport` to the traffic queue. Lines that fail a rule leave no
// trace; a field that cannot be read, or a number no aircraft can report,
// costs one log line under the reader's rate limit. Text fields are cut to
// the lengths the program uses. The reader also
// collects the callsigns it sees while the static parking asks for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feed/feed_settings.h"
#include "feed/traffic_queue.h"
#include "feed/udp_reader.h"
#include "foundation/geometry.h"

namespace qhv {

// The park airport as the traffic rules see it: its position and elevation.
struct ParkAirportPoint {
  LatLon position;
  double elevation_FT = 0;
};

class TrafficReader : public UdpReader {
 public:
  // A line is used only when it has at least this many fields (0 to 28).
  static constexpr size_t MIN_FIELDS = 29;
  static constexpr size_t FIELDS_RESERVED = 64;

  // CLOCK paces the summaries of unreadable lines (tests give their own).
  explicit TrafficReader(TrafficQueue& queue, RateLimitedLog::Clock clock = nullptr);

  // Takes the run's settings; only while the reader thread is not running.
  void configure(const FeedSettings& settings);
  const FeedSettings& settings() const { return settings_; }

  // The centre of the range test: the user aircraft's position (control
  // thread, at the start of the run and every 15 seconds).
  void setReferencePosition(const LatLon& position);
  LatLon referencePosition() const;
  // The ground elevation of the park airport once its stands are loaded;
  // nullopt when none is loaded.
  void setReferenceElevation(std::optional<double> elevationFt);
  // The park airport; nullopt when there is none.
  void setParkAirport(std::optional<ParkAirportPoint> airport);
  std::optional<ParkAirportPoint> parkAirport() const;

  // While set, traffic lines add their callsigns to the set of seen ones.
  std::atomic<bool> collectCallsigns{false};
  void clearSeenCallsigns();
  std::unordered_set<std::string> seenCallsigns() const;
  bool sawCallsign(std::string_view callsign) const;

 protected:
  void onDatagram() override;
  void onStopped() override;
  void onBound() override;

 private:
  // What the control thread and the park-airport code set, read as one
  // consistent value per line.
  struct Context {
    LatLon reference;
    std::optional<double> referenceElevation_FT;
    std::optional<ParkAirportPoint> parkAirport;
  };
  Context context() const;

  void processLineSub();
  // The report of the current line; nullopt when a rule drops it. Throws
  // when a field cannot be read.
  std::optional<TrafficReport> parseLine(const Context& context);
  void collectCallsign(std::string_view callsign);

  TrafficQueue& queue_;
  FeedSettings settings_;
  std::vector<std::string_view> fields_;

  mutable std::mutex contextMutex_;
  Context context_;

  mutable std::mutex callsignMutex_;
  std::unordered_set<std::string> seenCallsigns_;
};

}  // namespace qhv
