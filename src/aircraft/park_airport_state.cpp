// The park-airport state's small queries and its one instance.
#include "aircraft/park_airport_state.h"

#include <algorithm>

#include "shell/display_values.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Looks up stands by name or number, keeps the recent slot of each aircraft, and publishes the
// learned-update count to the display. The count changes together with its displayed copy in
// countLearnedUpdate and resetLearnedUpdates, so a direct write to the field would leave the
// window behind. A name lookup returns a pointer into parkStands, which is no longer valid once
// resetForRun clears that vector.
template <class Stands>
auto* lf_byName(Stands& stands, std::string_view name) {
  auto at = std::find_if(stands.begin(), stands.end(), [name](const Stand& stand) { return stand.name == name; });
  return at == stands.end() ? nullptr : &*at;
}

void lf_showLearnedUpdates(int32_t count) {
  auto& display = gf_display();
  // exchange returns the previous count, so setting 0 over 0 causes no repaint.
  if (display.parkUpdateCount.exchange(count) != count) gf_invalidateBand(Band::statistics);
}

}  // namespace

Stand* ParkAirportState::findStandByName(std::string_view name) { return lf_byName(parkStands, name); }
const Stand* ParkAirportState::findStandByName(std::string_view name) const { return lf_byName(parkStands, name); }
Stand* ParkAirportState::standByNumber(int32_t number) { return gf_findStand(parkStands, number); }
const Stand* ParkAirportState::standByNumber(int32_t number) const { return gf_findStand(parkStands, number); }

std::string ParkAirportState::standLabel(int32_t number) const { return gf_standLabelIn(parkStands, number); }

void ParkAirportState::countLearnedUpdate() {
  ++learnedUpdateCount;
  lf_showLearnedUpdates(learnedUpdateCount);
}

void ParkAirportState::resetLearnedUpdates() {
  learnedUpdateCount = 0;
  lf_showLearnedUpdates(0);
}

std::optional<int32_t> ParkAirportState::recentSlot(int32_t hexid) const {
  for (const HexidSlot& entry : recentHexidSlots)
    if (entry.hexid == hexid) return entry.slot;
  return std::nullopt;
}

void ParkAirportState::setRecentSlot(int32_t hexid, int32_t slot) {
  // Updating in place keeps one entry per hexid, which lets recentSlot stop at its first match.
  for (HexidSlot& entry : recentHexidSlots) {
    if (entry.hexid == hexid) {
      entry.slot = slot;
      return;
    }
  }
  recentHexidSlots.push_back({hexid, slot});
}

void ParkAirportState::forgetRecentSlot(int32_t hexid) {
  std::erase_if(recentHexidSlots, [hexid](const HexidSlot& entry) { return entry.hexid == hexid; });
}

void ParkAirportState::resetForRun() {
  currentParkAirport = {};
  parkAirportChanged = false;
  learnSoftAllowed = false;
  standsReadOk = false;
  reservedStandFound = false;
  parkStands.clear();
  parkAirportInfo.clear();
  // Must follow clear(), so that -1 is the value that remains.
  parkAirportInfo.altitude = -1;
  parkQualityFactors = {};
  handmadeAirport = false;
  rtTrafficWeek = 0;
  reservedStandName.clear();
  recentHexidSlots.clear();
  // Called instead of zeroing the field, so the displayed count is reset too.
  resetLearnedUpdates();
  standNameCache = {};
}

ParkAirportState& gf_parkAirport() {
  // Constructed on the first call; later calls return the same object.
  static ParkAirportState state;
  return state;
}

}  // namespace qhv
