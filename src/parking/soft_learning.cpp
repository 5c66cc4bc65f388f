// Soft learning of stand use: the continuation of a soft stay, the two
// half-hour memory, the aircraft's own real schedule, and the soft fit.
#include "parking/soft_learning.h"

#include "foundation/geometry.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"
#include "parking/stand_choice.h"
#include "parking/stand_learning.h"

namespace qhv {

namespace {

// The learned-update count rises only when the option was really recorded, so a refused one does
// not show up as a change.
bool lf_record(ParkAirportState& state, int32_t standNumber, const AircraftData& aircraft, WeekTime now, bool extend,
               bool provisional) {
  const bool recorded = lt_addStandOption(state.parkStands, false, standNumber, aircraft, now, extend, provisional);
  if (recorded) state.countLearnedUpdate();
  return recorded;
}

}  // namespace

void learnSoftOption(ParkAirportState& state, const LiveAircraft& aircraft, bool force, WeekTime now, bool learnSoft,
                     bool random) {
  // An aircraft that holds a stand is left out here; arriveAtStand records its use when it parks.
  if (!learnSoft || !state.learnSoftAllowed || !state.hasParkAirport() || aircraft.standNumber != 0) return;
  if (!now.valid()) return;
  const LatLon position{aircraft.latitude, aircraft.longitude};
  if (gf_distanceNm(position, state.currentParkAirport.position()) > SOFT_LEARNING_RANGE_NM) return;
  // force lifts the height limit but not the range limit above.
  if (!force && aircraft.aboveGround >= SOFT_LEARNING_BELOW_FT) return;
  const auto hexid = static_cast<int32_t>(aircraft.hexid);
  const bool provisional = !force;

  // A soft stay learned before goes on.
  for (const Stand& stand : state.parkStands) {
    const auto entry = stand.lastUse.find(hexid);
    // An entry made at exactly this week time is passed over, so one call does not extend what was
    // just recorded, and the search goes on to the next stand.
    if (entry == stand.lastUse.end() || entry->second.when == now) continue;
    if (lf_record(state, stand.number, aircraft, now, true, provisional)) state.setRecentSlot(hexid, now.slot);
    // The call ends here even when the extension was refused, so a stay known at one stand does
    // not start a second one elsewhere.
    return;
  }
  // The slot is noted before the fit is tried. It stays noted when the real schedule matches or no
  // stand fits, which keeps the aircraft from being tried again in the next two half-hours.
  if (!noteHexidSlot(state, now, hexid, false)) return;
  // Its real schedule covers this time already.
  for (const Stand& stand : state.parkStands)
    for (const StandOption& option : stand.options)
      if (matchesRegAround(option, now, aircraft.registration)) return;
  const int32_t standNumber = softFit(state.parkStands, now, aircraft, true, state.currentParkAirport.code, random);
  if (standNumber == 0) return;
  // A stand was found but the use was refused, so the note is taken back and a later call may try
  // again.
  if (!lf_record(state, standNumber, aircraft, now, false, provisional)) state.forgetRecentSlot(hexid);
}

void learnSoftOption(const LiveAircraft& aircraft, bool force) {
  learnSoftOption(gf_parkAirport(), aircraft, force, gf_run().weekNow.load(), LEARN_SOFT.value, RANDOM.value);
}

}  // namespace qhv
