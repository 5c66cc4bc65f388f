// The values the main window shows, published by the threads that own them.
// Texts are set and read under a lock (the painter takes snapshots); flags and
// numbers are atomics. An owner writes a value, then invalidates the band that
// shows it (gf_invalidateBand).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace qhv {

enum class DisplayText : int {
  simulatorText,      // the connected simulator's name and version
  userTitleShown,     // the user aircraft's title
  userStandShown,     // the user's stand
  rtEditionText,      // the RealTraffic edition
  parkFileText,       // the park airport's stand-file text
  parkPublisherText,  // its publisher
  parkQualityText,    // its quality figure
  parkAirportText,    // the park airport's display text (code and IATA code)
  reservedStandText,  // the user's reserved stand at the park airport
  count
};

// Lamp states of the reader lamps.
inline constexpr int lampGreen = 1;
inline constexpr int lampYellow = 2;
inline constexpr int lampHidden = 3;

class DisplayValues {
 public:
  void setText(DisplayText which, std::string_view text);
  std::string text(DisplayText which) const;

  // Flags.
  std::atomic<bool> simConnected{false};
  std::atomic<bool> flightRunningShown{false};
  std::atomic<bool> userModelKnown{true};
  std::atomic<bool> linkIndicator{false};
  std::atomic<bool> rtLampIdle{true};
  std::atomic<int> trafficLamp{lampHidden};
  std::atomic<int> qnhLamp{lampHidden};
  std::atomic<bool> parkStandsRead{false};
  std::atomic<bool> parkHandmadeShown{false};
  std::atomic<bool> reservedStandFound{false};
  std::atomic<bool> searchModeS{false};
  std::atomic<bool> searchModeW{false};

  // Numbers.
  std::atomic<int> qnhShown{0};
  std::atomic<int> movingCount{0};
  std::atomic<int> parkedCount{0};
  std::atomic<int> staticCount{0};
  std::atomic<double> liveAverageParkedHours{-1};
  std::atomic<double> staticAverageParkedHours{-1};
  std::atomic<int> scannedLiveryCount{0};
  std::atomic<int> orbxFileCount{0};
  std::atomic<int> thirdpartyFileCount{0};
  std::atomic<int> tbloAirportCount{0};
  std::atomic<int> parkStandCount{0};
  std::atomic<int> parkUpdateCount{0};
  std::atomic<int> parkWeekNumber{0};
  std::atomic<int> maxParkValue{0};
  std::atomic<int> maxParkPercent{0};
  std::atomic<int> candidateCount{0};
  std::atomic<int> parkingCountdownShown{0};

  // Back to the start values of a run (resetRunState); the installed-livery
  // count and the two airport-file counts stay.
  void resetForRun();
  // Back to the values of a new process, those counts included.
  void resetAll();

 private:
  mutable std::mutex textMutex_;
  std::array<std::string, static_cast<size_t>(DisplayText::count)> texts_;
};

// The one set of display values of the program.
DisplayValues& gf_display();

}  // namespace qhv
