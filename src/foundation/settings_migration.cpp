// The start-up read and the version migration, with the snapping tables that
// carry older free numbers over into choices.
#include "foundation/settings_migration.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/program_paths.h"
#include "foundation/settings_store.h"
#include "foundation/text_utils.h"
#include "foundation/version.h"

namespace qhv {

namespace {

// Every int32_t table ends with this bound, so the last row takes any input and a search for a
// matching row never runs off the end.
constexpr int32_t INT_TOP = std::numeric_limits<int32_t>::max();
// Works as a marker because no table gives a negative result of its own.
constexpr int32_t KEEP_INPUT = -1;

// One row of a snapping table: inputs up to `upTo` (after the row before)
// give `result`; KEEP_INPUT keeps the input itself.
struct SnapRow {
  int32_t upTo;
  int32_t result;
};

// The first row whose upTo is not below the input wins, so the rows must rise and the last must
// end at INT_TOP, since row is dereferenced without a test for end(). For example, 23 in
// rangeTable passes the row up to 22, stops at {27, 25} and gives 25.
template <std::size_t N>
int32_t lf_snap(const std::array<SnapRow, N>& table, int32_t input) {
  const auto row = std::find_if(table.begin(), table.end(), [&](const SnapRow& rowIn) { return input <= rowIn.upTo; });
  return row->result == KEEP_INPUT ? input : row->result;
}

// Everything up to 2, negatives included, becomes 2; 3 to 6 stay as they are; 7 becomes 8 and 9
// becomes 10. Higher up the steps widen: 57 to 72 give 65, and anything from 90 gives 100.
constexpr std::array<SnapRow, 17> rangeTable{{{2, 2},
                                              {6, KEEP_INPUT},
                                              {8, 8},
                                              {10, 10},
                                              {12, 12},
                                              {14, 14},
                                              {16, 16},
                                              {18, 18},
                                              {22, 20},
                                              {27, 25},
                                              {32, 30},
                                              {37, 35},
                                              {44, 40},
                                              {56, 50},
                                              {72, 65},
                                              {89, 80},
                                              {INT_TOP, 100}}};

// The bounds sit one foot below a switch to the next choice: 2999 gives 2000, 3000 gives 4000. The
// last steps are wide, so 17000 to 26999 all give 18000, and 47000 or more gives 48000.
constexpr std::array<SnapRow, 11> heightTable{{{2999, 2000},
                                               {4999, 4000},
                                               {6999, 6000},
                                               {8999, 8000},
                                               {10999, 10000},
                                               {12999, 12000},
                                               {14999, 14000},
                                               {16999, 16000},
                                               {26999, 18000},
                                               {46999, 36000},
                                               {INT_TOP, 48000}}};

// A value goes to the nearest multiple of five that is a choice: 7 gives 5, 8 gives 10. From 27
// upwards the result stays 30.
constexpr std::array<SnapRow, 6> airportRangeTable{{{7, 5}, {12, 10}, {17, 15}, {22, 20}, {26, 25}, {INT_TOP, 30}}};

// The count table, on the count taken as an unsigned number.
struct CountRow {
  uint32_t upTo;
  int32_t result;
};
// Only 0 gives 0; a count of 1 already gives 10. 88 to 299 give 100, and everything above, which
// includes negative counts seen as unsigned, gives 500.
constexpr std::array<CountRow, 7> countTable{
    {{0, 0}, {17, 10}, {37, 25}, {62, 50}, {87, 75}, {299, 100}, {std::numeric_limits<uint32_t>::max(), 500}}};

// Fit indexes above 9, in half hours, to hours.
struct FitRow {
  int32_t upTo;
  float hours;
};
// Starts at index 10, because gf_fitIndexToHours works out the smaller ones itself. Indexes 10 and
// 11 both give 6 hours, 22 to 25 give 12, and 44 or more gives 24.
constexpr std::array<FitRow, 11> fitTable{{{11, 6.0f},
                                           {13, 7.0f},
                                           {15, 8.0f},
                                           {17, 9.0f},
                                           {19, 10.0f},
                                           {21, 11.0f},
                                           {25, 12.0f},
                                           {31, 15.0f},
                                           {37, 18.0f},
                                           {43, 21.0f},
                                           {INT_TOP, 24.0f}}};

// Stored versions whose settings already use the choice parameters.
constexpr std::array<VersionData, 12> versionsWithChoices{{{11, 0, 2},
                                                           {11, 0, 3},
                                                           {11, 0, 4},
                                                           {11, 1, 0},
                                                           {11, 2, 0},
                                                           {11, 3, 0},
                                                           {11, 4, 0},
                                                           {11, 5, 0},
                                                           {11, 5, 1},
                                                           {11, 5, 2},
                                                           {11, 6, 0},
                                                           {11, 6, 1}}};

// An older integer, the choice that replaces it, and the conversion; in the
// order in which they are converted.
struct OlderConversion {
  // Both pointers lead to the catalogue's own settings, so a conversion changes the live values as
  // well as the file.
  IntParameter* older;
  ComboParameter* choice;
  int32_t (*convert)(int32_t);
};

const std::array<OlderConversion, 6>& lf_olderConversions() {
  static const std::array<OlderConversion, 6> conversions{{{&CUSTOM_MAX_PARK, &MAX_PARK_SEL, &gf_snapCount},
                                                           {&MAX_LIVE, &MAX_LIVE_SEL, &gf_snapCount},
                                                           {&LATERAL_RANGE, &RANGE, &gf_snapRange},
                                                           {&AIRPORT_RANGE, &AIRP_RANGE, &gf_snapAirportRange},
                                                           {&AUTO_RANGE_ABOVE_HEIGHT, &AR_ABOVE_HEIGHT, &gf_snapHeight},
                                                           {&AIRPORT_HEIGHT, &AIRP_HEIGHT, &gf_snapHeight}}};
  return conversions;
}

// Settings of older versions.
constexpr std::array<std::string_view, 3> obsoleteParameters{"CALLSIGN_OBJECTIDS", "PARK_FAKE", "PROGRAM_INSTALL_PATH"};

// Files and folders of older versions in the working folder.
const std::filesystem::path toBeLearnedOfflineFolder{"TO_BE_LEARNED_OFFLINE"};
// A relative path, resolved against the working folder at the moment of use.
const std::filesystem::path versionsJsonFile{"versions.json"};
const std::filesystem::path newVersionFolder{"new_version"};

// True when path exists; a status error other than "not found" is thrown.
bool lf_exists(const std::filesystem::path& path) {
  // A path that is not there gives false with ec clear. Any other failure must not pass for "not
  // there", or the migration would go on and store the new version with the item still in place.
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) throw std::filesystem::filesystem_error("exists", path, ec);
  return exists;
}

void lf_removeFileIfExists(const std::filesystem::path& path) {
  if (!lf_exists(path)) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // An item that vanished between the check and the removal counts as removed; any other error
  // ends the migration before the version is stored.
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("remove", path, ec);
}

void lf_removeFolderIfExists(const std::filesystem::path& path) {
  if (!lf_exists(path)) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("remove_all", path, ec);
}

// Removes the stand files of older versions from the working folder: regular
// files "XXXX.xml" with a stem of four characters. Errors on single entries
// are skipped.
void lf_removeOldStandFiles() {
  const std::filesystem::path folder = std::filesystem::current_path();
  gf_log(path_to_utf8(folder));
  std::error_code ec;
  std::filesystem::directory_iterator entry(folder, ec);
  // Failing to open the folder is thrown, unlike the errors met later on the way through it.
  if (ec) throw std::filesystem::filesystem_error("directory_iterator::directory_iterator", folder, ec);
  for (; entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    if (ec) break;
    std::error_code entryError;
    const std::filesystem::path& path = entry->path();
    if (!entry->is_regular_file(entryError) || entryError) continue;
    // The comparison is case-sensitive and the stem must be exactly four chars long: "ABCD.xml"
    // goes, while "ABCD.XML" and "parameters.xml" stay.
    if (path.extension() != ".xml" || path.stem().string().size() != 4) continue;
    std::filesystem::remove(path, entryError);
  }
}

void lf_convertOlderIntegers() {
  for (const OlderConversion& conversion : lf_olderConversions()) {
    // An absent older integer holds only its default, and converting that would overwrite the
    // choice that was just read.
    if (!gf_isParameterInFile(*conversion.older)) continue;
    ComboParameter& choice = *conversion.choice;
    // An older LATERAL_RANGE of 45 falls in the row {56, 50}, so RANGE is offered 50 before
    // clamping.
    choice.value = choice.clamped(conversion.convert(conversion.older->value));
    // The choice is saved before the older element is removed. If the run ends between the two,
    // the older value is still in the file and the next start converts it again.
    gf_saveIntParameter(choice);
    setControlValue(choice);
    conversion.older->removeFromFile();
  }
}

// Overrides whatever the user had chosen, in memory, in the file and in the check box.
void lf_switchOnAndSave(CheckBoxParameter& parameter) {
  parameter.value = true;
  gf_saveBoolParameter(parameter);
  parameter.showValue();
}

}  // namespace

float gf_fitIndexToHours(int32_t index) {
  if (index <= 0) return 0.5f;
  // Half-hour steps: index 1 gives 1.0 and index 9 gives 5.0. Index 10 goes to fitTable and gives
  // 6.0, so 5.5 never comes out.
  if (index <= 9) return static_cast<float>(index + 1) / 2.0f;
  return std::find_if(fitTable.begin(), fitTable.end(), [&](const FitRow& rowIn) { return index <= rowIn.upTo; })->hours;
}

int32_t gf_snapRange(int32_t nm) { return lf_snap(rangeTable, nm); }
int32_t gf_snapHeight(int32_t feet) { return lf_snap(heightTable, feet); }
int32_t gf_snapAirportRange(int32_t nm) { return lf_snap(airportRangeTable, nm); }

int32_t gf_snapCount(int32_t countIn) {
  // The cast turns -1 into 4294967295, which lands in the last row and gives 500.
  const auto count = static_cast<uint32_t>(countIn);
  return std::find_if(countTable.begin(), countTable.end(), [&](const CountRow& rowIn) { return count <= rowIn.upTo; })
      ->result;
}

void gf_logMaxFit(int32_t index, bool quiet) {
  MAX_FIT.value = MAX_FIT.clamped(index);
  // The hours come from the clamped value, not from index, so the two settings agree.
  const float hours = gf_fitIndexToHours(MAX_FIT.value);
  MAX_FIT_FL.value = hours;
  // Hours that are no choice of the list leave the control untouched.
  if (MAX_FIT_FL.choiceIndex(hours) >= 0) MAX_FIT_FL.showValue();
  if (!quiet)
    gf_logDetail(fmt::format("{:24}: {} (max number of half hours, is {:.1F} hrs decimal)", MAX_FIT.name,
                             MAX_FIT.value.load(), hours));
}

int32_t gf_setRange(int32_t nm) {
  RANGE.value = RANGE.clamped(nm);
  if (RANGE.choiceIndex(RANGE.value) >= 0) RANGE.showValue();
  // The two traffic ranges take nm as passed, not the clamped RANGE.value; 10 gives 18520 metres.
  rangeNm = static_cast<double>(nm);
  rangeMeters = static_cast<int32_t>(nm * NM_TO_M);
  return rangeMeters;
}

// Needs the settings already read, since it judges by PROGRAM_VERSION.value and converts the older
// integers from memory. Each step can be repeated: what an earlier, broken-off run removed is
// simply skipped.
void gf_migrateParameters() {
  const std::string running = programVersion.toString();
  // The default stands here after a fresh start or when the file had no version element. There is
  // then no version to migrate from, so only the running one is stored.
  if (PROGRAM_VERSION.value == PROGRAM_VERSION.defaultValue) {
    gf_setStringParameter(PROGRAM_VERSION, running);
    return;
  }
  const VersionData stored(PROGRAM_VERSION.value.get());
  if (stored >= programVersion) {
    // A file from a newer program is only marked with the running version; nothing is converted or
    // deleted. With equal versions nothing is written.
    if (stored != programVersion) gf_setStringParameter(PROGRAM_VERSION, running);
    return;
  }

  gf_log(fmt::format("This is a version update from {} -> {}", stored.toString(), running));
  // A bare Parameter is enough, as the removal looks up the element by name alone and does nothing
  // when it is absent.
  for (const std::string_view name : obsoleteParameters) Parameter(std::string(name)).removeFromFile();
  lf_removeFolderIfExists(toBeLearnedOfflineFolder);
  lf_removeFileIfExists(versionsJsonFile);
  lf_removeOldStandFiles();
  lf_removeFileIfExists(oldAirportsXmlFile);
  // The match is exact, so an older version not in the list goes through the conversion, which
  // passes over every older integer the file does not hold.
  if (std::find(versionsWithChoices.begin(), versionsWithChoices.end(), stored) == versionsWithChoices.end())
    lf_convertOlderIntegers();
  lf_removeFolderIfExists(newVersionFolder);
  lf_switchOnAndSave(SCAN_LIVERIES);
  lf_switchOnAndSave(SCAN_AIRPORTS);

  // Only now: a migration that failed on the way runs again at the next start.
  gf_setStringParameter(PROGRAM_VERSION, running);
}

// The order matters: the migration works on the values just read and may change RANGE, so the
// traffic range is derived only afterwards.
void gf_loadParameters() {
  gf_readParameters(gf_startupLists());
  gf_migrateParameters();
  gf_logMaxFit(MAX_FIT.value, true);
  gf_setRange(RANGE.value);
}

}  // namespace qhv
