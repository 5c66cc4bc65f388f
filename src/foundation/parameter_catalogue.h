// The catalogue of every setting of the program: one object per setting with
// its exact name in parameters.xml, its default, bounds or choices, and for
// the shown ones the control id, row and label of the main window. This table
// is the one definition that the settings store, the start-up read and the
// main window all read; code everywhere reads `value` of these objects.
// Also the derived traffic range and the named value holders of the meta
// block.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "foundation/data_file_decrypt.h"
#include "foundation/setting_classes.h"

namespace qhv {

// COUNT choices from FIRST in steps of STEP.
template <int32_t FIRST, int32_t STEP, std::size_t COUNT>
constexpr std::array<int32_t, COUNT> steppedChoices() {
  std::array<int32_t, COUNT> choices{};
  for (std::size_t i = 0; i < COUNT; ++i) choices[i] = FIRST + static_cast<int32_t>(i) * STEP;
  return choices;
}

// ---- Choice lists of the drop-down settings.
inline constexpr std::array<int32_t, 4> matchingDepthChoices{1, 2, 3, 4};
inline constexpr std::array<int32_t, 20> rangeChoicesNm{2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 25, 30, 35, 40, 50, 65, 80, 100};
inline constexpr std::array<int32_t, 11> autoRangeHeightChoicesFt = steppedChoices<18000, 3000, 11>();
inline constexpr std::array<int32_t, 6> airportRangeChoicesNm{5, 10, 15, 20, 25, 30};
inline constexpr std::array<int32_t, 11> airportHeightChoicesFt{2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 36000, 48000};
// Shared by MAX_PARK_SEL and MAX_LIVE_SEL.
inline constexpr std::array<int32_t, 7> countChoices{0, 10, 25, 50, 75, 100, 500};
inline constexpr std::array<int32_t, 21> parkingPercentageChoices = steppedChoices<0, 5, 21>();
inline constexpr std::array<float, 20> maxFitChoicesHours{0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f,
                                                          6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 12.0f, 15.0f, 18.0f, 21.0f, 24.0f};

// ---- Check boxes: name, default, control id, row, label.
inline CheckBoxParameter ALWAYS_ON_TOP{"ALWAYS_ON_TOP", false, 32771, 147, "Stay on top"};
inline CheckBoxParameter GUID_CHANGES{"GUID_CHANGES", true, 32773, 203, "GUID changes"};
inline CheckBoxParameter AEROWINX{"AEROWINX", false, 32774, 203, "Aerowinx"};
inline CheckBoxParameter LEARN_SOFT{"LEARN_SOFT", true, 32776, 175, "Learn Soft"};
inline CheckBoxParameter NAV_LIGHTS_WHILE_PARKED{"NAV_LIGHTS_WHILE_PARKED", true, 32777, 175, "Nav lights"};
inline CheckBoxParameter LOG{"LOG", true, 32778, 147, "Log"};
inline CheckBoxParameter SCAN_LIVERIES{"SCAN_LIVERIES", true, 32798, 147, "Scan for liveries"};
inline CheckBoxParameter LIG_PRIORITIZE{"LIG_PRIORITIZE", false, 32800, 147, "Prioritize"};
inline CheckBoxParameter SUPPRESS_STUB{"SUPPRESS_STUB", true, 32801, 147, "Stub"};
inline CheckBoxParameter SCAN_AIRPORTS{"SCAN_AIRPORTS", true, 32802, 175, "Scan for addon airports"};
inline CheckBoxParameter LIGHT_AIRCRAFT{"LIGHT_AIRCRAFT", true, 32809, 203, "Light aircraft"};
inline CheckBoxParameter HELICOPTERS{"HELICOPTERS", true, 32810, 203, "Helicopters"};
inline CheckBoxParameter HIGH_PERF_AIRCRAFT{"HIGH_PERF_AIRCRAFT", true, 32811, 203, "FighterJets"};
inline CheckBoxParameter AUTO_RANGE{"AUTO_RANGE", true, 32819, 231, "Auto range"};
inline CheckBoxParameter AIRBORNE_ONLY{"AIRBORNE_ONLY", false, 32821, 231, "AirOnly"};
inline CheckBoxParameter COLLISION_USER_AIR{"COLLISION_USER_AIR", true, 32833, 287, "User air"};
inline CheckBoxParameter COLLISION_USER_GND{"COLLISION_USER_GND", true, 32834, 287, "User ground"};
inline CheckBoxParameter COLLISION_LIVE_PARKED_GND{"COLLISION_LIVE_PARKED_GND", false, 32835, 287, "Live X parked"};
inline CheckBoxParameter STRAIGHT_PBS_ONLY{"STRAIGHT_PBS_ONLY", false, 32855, 315, "Straight push backs only"};
inline CheckBoxParameter INITIAL_LOAD_ONLY{"INITIAL_LOAD_ONLY", false, 32851, 371, "ILO"};
inline CheckBoxParameter PARK_SOFT{"PARK_SOFT", false, 32852, 371, "Soft"};
inline CheckBoxParameter WEEK{"WEEK", false, 32853, 371, "Week"};

// ---- A plain switch: the random choices of the program.
inline BoolParameter RANDOM{"RANDOM", true};

// ---- Choices: name, default, choices, control id, row, label before and after.
inline ComboParameter MATCHING_DEPTH{"MATCHING_DEPTH", 4, matchingDepthChoices, 32808, 203, "Max aircraft matching depth"};
inline ComboParameter RANGE{"RANGE", 40, rangeChoicesNm, 32818, 231, "Radius:", "nm, or"};
inline ComboParameter AR_ABOVE_HEIGHT{"AR_ABOVE_HEIGHT", 48000, autoRangeHeightChoicesFt, 32820, 231, "Ah:", "ft"};
inline ComboParameter AIRP_RANGE{"AIRP_RANGE", 20, airportRangeChoicesNm, 32840, 343, "Range:", "nm"};
inline ComboParameter AIRP_HEIGHT{"AIRP_HEIGHT", 18000, airportHeightChoicesFt, 32841, 343, "Height above gnd:", "ft"};
inline ComboParameter MAX_PARK_SEL{"MAX_PARK_SEL", 500, countChoices, 32848, 315, "Max park (static+live):"};
inline ComboParameter MAX_LIVE_SEL{"MAX_LIVE_SEL", 500, countChoices, 32849, 315, "Max live (park incl):"};
// Per park airport, never read at start.
inline ComboParameter parking_percentage{"parking_percentage", 0, parkingPercentageChoices, 32850, 371, "Target: ", "%"};
// Hours, derived from MAX_FIT, never stored.
inline FloatComboParameter MAX_FIT_FL{"MAX_FIT_FL", 21.0f, maxFitChoicesHours, 32854, 371, "Max fit:", "hrs"};

// ---- Integers without a control: name, default, minimum, maximum.
inline IntParameter MAIN_WINDOW_X{"MAIN_WINDOW_X", 400, -30000, 30000};
inline IntParameter MAIN_WINDOW_Y{"MAIN_WINDOW_Y", 20, -30000, 30000};
inline IntParameter MAX_FIT{"MAX_FIT", 47, 0, 47};
inline IntParameter HOLDING_THRESHOLD_METERS{"HOLDING_THRESHOLD_METERS", 250, 10, 4000};
inline IntParameter MAX_HOLDING_MINUTES{"MAX_HOLDING_MINUTES", 20, 1, 60};
inline IntParameter CUSTOM_PARKING_PERCENTAGE{"CUSTOM_PARKING_PERCENTAGE", -1, -1, 100};
inline IntParameter LAST_EPOCH_TIME{"LAST_EPOCH_TIME:", 0, 0, 2147483647};
inline IntParameter P3D_VERSION{"P3D_VERSION", 5, 5, 6};
// Older forms of the choice settings: read when present in the file, never
// added, converted and removed by the migration.
inline IntParameter MAX_LIVE{"MAX_LIVE", -1, -1, 300};
inline IntParameter CUSTOM_MAX_PARK{"CUSTOM_MAX_PARK", -1, -1, 500};
inline IntParameter LATERAL_RANGE{"LATERAL_RANGE", 40, 2, 100};
inline IntParameter AIRPORT_RANGE{"AIRPORT_RANGE", 20, 8, 30};
inline IntParameter AUTO_RANGE_ABOVE_HEIGHT{"AUTO_RANGE_ABOVE_HEIGHT", 49000, 18000, 49000};
inline IntParameter AIRPORT_HEIGHT{"AIRPORT_HEIGHT", 18000, 2000, 45000};

// ---- Texts: name, default.
inline StringParameter PROGRAM_VERSION{"PROGRAM_VERSION", ""};
inline StringParameter DBASE_VERSION{"DBASE_VERSION", ""};
inline StringParameter AIG_VERSION{"AIG_VERSION", ""};
inline StringParameter AIRPORTS_VERSION{"AIRPORTS_VERSION", ""};
inline StringParameter PORT_NUMBER{"PORT_NUMBER", "10747"};
inline StringParameter SIM_INSTALL_PATH{"SIM_INSTALL_PATH", ""};
// The hex text of the key of the encrypted data files; never logged.
inline StringParameter DATA_FILE_KEY{"DATA_FILE_KEY", std::string(defaultDataFileKeyHex), TextLogging::hidden};
// The base URL of the download server; empty means no downloads.
inline StringParameter DOWNLOAD_URL{"DOWNLOAD_URL", ""};
// Livery folders and add-on airport folders: never added with their default,
// removed from the file when empty.
inline StringParameter lfolder0{"lfolder0", ""};
inline StringParameter lfolder1{"lfolder1", ""};
inline StringParameter lfolder2{"lfolder2", ""};
inline StringParameter lfolder3{"lfolder3", ""};
inline StringParameter lfolder4{"lfolder4", ""};
inline StringParameter lfolder5{"lfolder5", ""};
inline StringParameter lfolder6{"lfolder6", ""};
inline StringParameter lfolder7{"lfolder7", ""};
inline StringParameter lfolder8{"lfolder8", ""};
inline StringParameter lfolder9{"lfolder9", ""};
inline StringParameter afolder0{"afolder0", ""};
inline StringParameter afolder1{"afolder1", ""};
inline StringParameter afolder2{"afolder2", ""};
inline StringParameter afolder3{"afolder3", ""};
inline StringParameter afolder4{"afolder4", ""};
inline StringParameter afolder5{"afolder5", ""};
inline StringParameter afolder6{"afolder6", ""};
inline StringParameter afolder7{"afolder7", ""};
inline StringParameter afolder8{"afolder8", ""};
inline StringParameter afolder9{"afolder9", ""};

// ---- Edit fields: name, default, control id, row, label.
inline EditParameter DESTINATION{"DESTINATION", "", 32839, 343, "Destination:"};
inline EditParameter BLOCK_CALLSIGN{"BLOCK_CALLSIGN", "", 32828, 259, "Block callsign:"};
// Filled by the install-path detection, never read at start.
inline EditParameter ALL_INSTALL_PATH{"ALL_INSTALL_PATH", "", 32788, 119, "Install path:"};

// The callsigns of the active live aircraft that the traffic engine offers
// in the CALLSIGN_2_OBJECTID list; one empty text at start.
inline const std::shared_ptr<TextChoices> callsignChoices = std::make_shared<TextChoices>(std::vector<std::string>{""});
// Chosen from callsignChoices, never stored.
inline StringComboParameter CALLSIGN_2_OBJECTID{"CALLSIGN_2_OBJECTID", callsignChoices, 32831, 259};

// ---- Push buttons: caption, control id, row.
inline ParameterButton TBLO_BUTTON{"tblo", 32804, 175};
inline ParameterButton UNBLOCK_BUTTON{"Unblock", 32829, 257};
inline ParameterButton CS_OID_BUTTON{"cs->oid:", 32830, 257};
inline ParameterButton BLOCK_BUTTON{"Block", 32832, 257};
inline ParameterButton REREAD_BUTTON{"Re-read", 32838, 341};
inline ParameterButton NOW_BUTTON{"Now", 32847, 313};
inline ParameterButton FLUSH_STATIC_BUTTON{"Flush static", 32857, 369};

// ---- The traffic range derived from RANGE (gf_setRange): read by the
// traffic reader and the engine on their own threads.
inline constexpr double NM_TO_M = 1852.0;
inline std::atomic<double> rangeNm{40.0};
inline std::atomic<int32_t> rangeMeters{74080};

// ---- Named value holders of the meta block of the program's XML files;
// never in parameters.xml.
namespace meta {
inline constexpr std::string_view copyrightLine = "Copyright (C) the Quillhaven_P3D developers. All rights reserved.";
inline StringParameter author{"author", ""};
inline StringParameter date{"date", ""};
inline StringParameter version{"version", ""};
inline StringParameter copyright{"copyright", std::string(copyrightLine)};
inline StringParameter MSFS{"MSFS", ""};
inline StringParameter P3D{"P3D", ""};
}  // namespace meta

// The lists of the start-up read, in the order in which their parameters are
// read and appended to a new parameters.xml.
struct StartupLists {
  std::span<BoolParameter* const> bools;
  std::span<CheckBoxParameter* const> checkBoxes;
  std::span<IntParameter* const> ints;
  // The older integers among `ints`: read when present, never appended.
  std::span<IntParameter* const> olderInts;
  std::span<ComboParameter* const> combos;
  std::span<StringParameter* const> strings;
  std::span<EditParameter* const> edits;
};
const StartupLists& gf_startupLists();

// Every control of the main window's settings, in the order of the catalogue.
using ShownSetting = std::variant<CheckBoxParameter*, ComboParameter*, FloatComboParameter*, EditParameter*,
                                  StringComboParameter*, ParameterButton*>;
std::span<const ShownSetting> gf_shownSettings();
// The shown setting with this control id; nullptr when there is none.
const ShownSetting* gf_findShownSetting(uint16_t controlId);
const ParameterControl& gf_controlOf(const ShownSetting& setting);

// Fills the CALLSIGN_2_OBJECTID list from callsignChoices.
void gf_fillCallsignChoices();

}  // namespace qhv
