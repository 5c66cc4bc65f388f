// The TCP side of the stand-in: RealTraffic's end of the program's link. It
// connects to the program on 127.0.0.1, retrying until the program listens,
// answers "Qs999=version" with the version JSON of its edition, and writes
// every line it receives to the record file (one line each, without CR LF).
// When the program closes the connection it waits for the program again, as
// RealTraffic does across the program's restarts.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim_clock.h"

namespace qhv::standin {

enum class Edition { standard, professional };

// The version reply of edition.
std::string gf_versionReply(Edition edition);

class LinkClient {
 public:
  static constexpr auto RETRY_PERIOD = std::chrono::milliseconds(200);

  // record empty: no record file. SIM_CLOCK, when given, takes the
  // simulator-time lines.
  LinkClient(uint16_t port, Edition edition, std::filesystem::path record = {}, SimClock* simClock = nullptr);
  ~LinkClient();
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  void start();
  void stop();

  // Every line received so far, in order.
  std::vector<std::string> lines() const;
  // Connections made so far.
  int connections() const { return connections_.load(); }
  bool connected() const { return connected_.load(); }

 private:
  void run();
  void serve(int fd);
  void record(std::string_view line);

  const uint16_t port_;
  const Edition edition_;
  SimClock* const simClock_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  mutable std::mutex linesMutex_;
  std::vector<std::string> lines_;
  std::ofstream record_;
};

}  // namespace qhv::standin
