// The lists over the catalogue: the seven start-up lists in the order of
// reading, and the shown settings with their lookup by control id.
#include "foundation/parameter_catalogue.h"

#include <algorithm>

namespace qhv {

namespace {

BoolParameter* const startupBools[] = {&RANDOM};

// The order here is the order in which the check boxes are read and appended to a new
// parameters.xml, so moving an entry changes the layout of new files. shownSettings lists the same
// check boxes in its own order.
CheckBoxParameter* const startupCheckBoxes[] = {
    &AEROWINX,         &COLLISION_USER_AIR, &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
    &SUPPRESS_STUB,    &LOG,                &ALWAYS_ON_TOP,      &SCAN_LIVERIES,
    &LIG_PRIORITIZE,   &AIRBORNE_ONLY,      &SCAN_AIRPORTS,      &LIGHT_AIRCRAFT,
    &HELICOPTERS,      &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED, &AUTO_RANGE,
    &LEARN_SOFT,       &STRAIGHT_PBS_ONLY,  &PARK_SOFT,          &WEEK,
    &INITIAL_LOAD_ONLY, &GUID_CHANGES,
};

// The older integers stand here as well as in startupOlderInts, which only marks them as read but
// never appended.
IntParameter* const startupInts[] = {
    &CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X,   &MAIN_WINDOW_Y,  &LATERAL_RANGE,       &AIRPORT_RANGE,
    &AUTO_RANGE_ABOVE_HEIGHT,   &AIRPORT_HEIGHT,  &LAST_EPOCH_TIME, &HOLDING_THRESHOLD_METERS,
    &MAX_HOLDING_MINUTES,       &CUSTOM_MAX_PARK, &MAX_LIVE,       &MAX_FIT,             &P3D_VERSION,
};

// The older integers among startupInts.
IntParameter* const startupOlderInts[] = {
    &CUSTOM_MAX_PARK, &MAX_LIVE, &LATERAL_RANGE, &AIRPORT_RANGE, &AUTO_RANGE_ABOVE_HEIGHT, &AIRPORT_HEIGHT,
};

// parking_percentage is a ComboParameter too but stays out, because it belongs to a park airport
// and is not read at start.
ComboParameter* const startupCombos[] = {
    &MATCHING_DEPTH, &RANGE, &AR_ABOVE_HEIGHT, &MAX_PARK_SEL, &MAX_LIVE_SEL, &AIRP_RANGE, &AIRP_HEIGHT,
};

// DESTINATION is an EditParameter listed here through its StringParameter base, so it is read
// among the texts and must not be repeated in startupEdits.
StringParameter* const startupStrings[] = {
    &PROGRAM_VERSION, &SIM_INSTALL_PATH, &PORT_NUMBER,
    &lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4, &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9,
    &afolder0, &afolder1, &afolder2, &afolder3, &afolder4, &afolder5, &afolder6, &afolder7, &afolder8, &afolder9,
    &AIG_VERSION, &DBASE_VERSION, &AIRPORTS_VERSION, &DESTINATION, &DATA_FILE_KEY, &DOWNLOAD_URL,
};

EditParameter* const startupEdits[] = {&BLOCK_CALLSIGN};

// The order must match the members of StartupLists. startupInts and startupOlderInts have the same
// element type, so swapping them would still compile.
const StartupLists startupLists{startupBools,  startupCheckBoxes, startupInts,  startupOlderInts,
                                startupCombos, startupStrings,    startupEdits};

// Also holds controls that no start-up list has, such as MAX_FIT_FL, ALL_INSTALL_PATH and the
// buttons.
const ShownSetting shownSettings[] = {
    &ALWAYS_ON_TOP,
    &GUID_CHANGES,
    &AEROWINX,
    &LEARN_SOFT,
    &NAV_LIGHTS_WHILE_PARKED,
    &LOG,
    &SCAN_LIVERIES,
    &LIG_PRIORITIZE,
    &SUPPRESS_STUB,
    &SCAN_AIRPORTS,
    &LIGHT_AIRCRAFT,
    &HELICOPTERS,
    &HIGH_PERF_AIRCRAFT,
    &AUTO_RANGE,
    &AIRBORNE_ONLY,
    &COLLISION_USER_AIR,
    &COLLISION_USER_GND,
    &COLLISION_LIVE_PARKED_GND,
    &STRAIGHT_PBS_ONLY,
    &INITIAL_LOAD_ONLY,
    &PARK_SOFT,
    &WEEK,
    &MATCHING_DEPTH,
    &RANGE,
    &AR_ABOVE_HEIGHT,
    &AIRP_RANGE,
    &AIRP_HEIGHT,
    &MAX_PARK_SEL,
    &MAX_LIVE_SEL,
    &parking_percentage,
    &MAX_FIT_FL,
    &DESTINATION,
    &BLOCK_CALLSIGN,
    &ALL_INSTALL_PATH,
    &CALLSIGN_2_OBJECTID,
    &TBLO_BUTTON,
    &UNBLOCK_BUTTON,
    &CS_OID_BUTTON,
    &BLOCK_BUTTON,
    &REREAD_BUTTON,
    &NOW_BUTTON,
    &FLUSH_STATIC_BUTTON,
};

}  // namespace

const StartupLists& gf_startupLists() { return startupLists; }

std::span<const ShownSetting> gf_shownSettings() { return shownSettings; }

const ParameterControl& gf_controlOf(const ShownSetting& setting) {
  // The written return type gives every alternative the same result, as std::visit requires, and
  // returns the parameter itself as its ParameterControl base instead of a copy.
  return std::visit([](auto* parameter) -> const ParameterControl& { return *parameter; }, setting);
}

const ShownSetting* gf_findShownSetting(uint16_t controlId) {
  // The first match wins, so control ids must be unique. For 32808 the search passes the 22 check
  // boxes and stops at MATCHING_DEPTH.
  const auto found = std::find_if(std::begin(shownSettings), std::end(shownSettings),
                                  [&](const ShownSetting& setting) { return gf_controlOf(setting).controlId == controlId; });
  // The pointer leads into the static table and stays valid while the program runs.
  return found == std::end(shownSettings) ? nullptr : &*found;
}

void gf_fillCallsignChoices() { CALLSIGN_2_OBJECTID.fillComboBox(); }

}  // namespace qhv
