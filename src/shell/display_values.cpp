// Display values and their reset between runs.
#include "shell/display_values.h"

#include "platform/utf_convert.h"

namespace qhv {

// Holds what the window shows and puts it back between runs. Texts are written, read and cleared
// under one mutex, and text hands out a copy, so a reader never sees a half-written string. Flags
// and numbers are separate atomics, so a reader during a reset may see some old and some new
// values.
void DisplayValues::setText(DisplayText which, std::string_view text) {
  std::lock_guard lock(textMutex_);
  // Made valid once here, so the painter never meets a text it cannot draw.
  texts_[static_cast<size_t>(which)] = gf_validUtf8(text);
}

std::string DisplayValues::text(DisplayText which) const {
  std::lock_guard lock(textMutex_);
  return texts_[static_cast<size_t>(which)];
}

void DisplayValues::resetForRun() {
  {
    std::lock_guard lock(textMutex_);
    for (auto& t : texts_) t.clear();
  }
  rtLampIdle = true;
  linkIndicator = false;
  simConnected = false;
  flightRunningShown = false;
  userModelKnown = true;
  qnhShown = 0;
  parkHandmadeShown = false;
  searchModeS = false;
  searchModeW = false;
  liveAverageParkedHours = -1;
  staticAverageParkedHours = -1;
  movingCount = 0;
  parkedCount = 0;
  staticCount = 0;
  parkUpdateCount = 0;
  parkStandCount = 0;
  trafficLamp = lampHidden;
  qnhLamp = lampHidden;
}

// Builds on resetForRun and adds the values that a restart keeps, so a new per-run value belongs
// there and not here.
void DisplayValues::resetAll() {
  resetForRun();
  parkStandsRead = false;
  reservedStandFound = false;
  scannedLiveryCount = 0;
  orbxFileCount = 0;
  thirdpartyFileCount = 0;
  tbloAirportCount = 0;
  parkWeekNumber = 0;
  maxParkValue = 0;
  maxParkPercent = 0;
  candidateCount = 0;
  parkingCountdownShown = 0;
}

DisplayValues& gf_display() {
  static DisplayValues values;
  return values;
}

}  // namespace qhv
