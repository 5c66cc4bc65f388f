// Reading a park airport's learned file over its base file's stands.
#include "parking/learned_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/text_files.h"
#include "foundation/user_errors.h"
#include "foundation/xml_meta.h"
#include "parking/stand_file.h"
#include "parking/stand_learning.h"
#include "shell/control_thread.h"
#include "shell/run_loop.h"
#include "shell/status_line.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

// A learned XML file is laid over a ParkAirportState that already holds the base file's stands.
// lf_readLearned loads it, checks its meta block and applies its settings to the program's
// parameters. Then a handmade file replaces all stands, while any other file is merged stand by
// stand, its manual stands being added as new ones. Settings come before stands, so they stay
// applied even when the stands are refused. A refused file is copied aside by lf_keepUnreadable.
constexpr double NO_POSITION_DEG = 0.0001;
// Applied when the file has no parking percentage; unlike MAX_LIVE, the present value is then not
// kept.
constexpr int32_t ABSENT_PARKING_PERCENTAGE = 30;

void lf_detail(std::string_view name, const auto& value) { gf_logDetail(fmt::format("{:24}: {}", name, value)); }

// A boolean setting of the learned file, when present.
void lf_applyBool(const pugi::xml_document& document, const char* name, CheckBoxParameter& setting) {
  const auto value = readBoolParameter(document, name);
  // A setting that the file leaves out keeps its present value and display.
  if (!value) return;
  setting.value = *value;
  setting.showValue();
  lf_detail(name, *value);
}

void lf_applyMaxLive(const pugi::xml_document& document) {
  // Without MAX_LIVE the user's own limit stays.
  const auto value = readIntParameter(document, apf::maxLive);
  if (!value) return;
  // Snapped first, then held to the parameter's own limits: 70 becomes 75, and 300 becomes 500 or
  // the maximum if that is lower.
  MAX_LIVE_SEL.value = std::clamp(gf_snapLearnedMaxLive(*value), MAX_LIVE_SEL.minimumValue, MAX_LIVE_SEL.maximumValue);
  setControlValue(MAX_LIVE_SEL);
  lf_detail(apf::maxLive, MAX_LIVE_SEL.value.load());
}

void lf_applyRange(const pugi::xml_document& document) {
  // Read before AUTO_RANGE, because the automatic branch below takes RANGE.value as the run's
  // start range.
  if (const auto range = readIntParameter(document, apf::lateralRange)) {
    gf_setRange(gf_snapRange(*range));
    setControlValue(RANGE);
    lf_detail(apf::lateralRange, RANGE.value.load());
    RANGE.enable();
  }
  const auto autoRange = readBoolParameter(document, apf::autoRange);
  if (!autoRange) return;
  AUTO_RANGE.value = *autoRange;
  AUTO_RANGE.showValue();
  lf_detail(apf::autoRange, *autoRange);
  // The control is open to the user only while AUTO_RANGE is off. The start range must be stored
  // before gf_autoRange runs, which may change RANGE.
  if (*autoRange) {
    gf_setRunStartRange(RANGE.value);
    gf_autoRange();
    RANGE.enable(false);
  } else {
    RANGE.enable();
    gf_setRange(gf_runStartRange());
    setControlValue(RANGE);
    gf_clearStatus();
  }
}

void lf_applyParkingPercentage(const pugi::xml_document& document) {
  const auto value = readIntParameter(document, apf::parkingPercentage);
  parking_percentage.value = value ? gf_snapLearnedParkingPercentage(*value) : ABSENT_PARKING_PERCENTAGE;
  // The log shows the number as it stands in the file, not the snapped one: for 43 it says 43
  // while 45 is set.
  if (value) lf_detail(apf::parkingPercentage, *value);
  setControlValue(parking_percentage);
}

void lf_applySettings(const pugi::xml_document& document) {
  lf_applyBool(document, apf::learnSoft, LEARN_SOFT);
  lf_applyMaxLive(document);
  lf_applyRange(document);
  lf_applyParkingPercentage(document);
  lf_applyBool(document, apf::week, WEEK);
  lf_applyBool(document, apf::parkSoft, PARK_SOFT);
  if (const auto maxFit = readIntParameter(document, apf::maxFit)) gf_logMaxFit(*maxFit, false);
  lf_applyBool(document, apf::initialLoadOnly, INITIAL_LOAD_ONLY);
}

// Weekday, kind, registration, airline and type of a use as one text.
std::string lf_useKey(const StandOption& option) {
  // The separator keeps neighbouring fields apart: without it airline "AB" with type "C" would
  // give the same key as "A" with "BC".
  return fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}", option.weekday, option.real, option.registration, option.airline,
                     option.type);
}

// A parkpos without the attribute counts as an ordinary stand to be merged.
bool lf_isManual(pugi::xml_node parkpos) { return parkpos.attribute("manual").as_bool(false); }

void lf_addManualStand(pugi::xml_node parkpos, const fs::path& path, ParkAirportState& state) {
  const std::string id = parkpos.attribute("id").value();
  // A manual stand never replaces or changes an existing one; this also refuses the second of two
  // manual stands with the same id.
  if (state.findStandByName(id) != nullptr) {
    gf_logWarning(fmt::format("manually created standid {} already exists in {}", id, path.string()));
    return;
  }
  const double latitude = parkpos.attribute("latitude").as_double(0.0);
  const double longitude = parkpos.attribute("longitude").as_double(0.0);
  const double radius = parkpos.attribute("radius").as_double(0.0);
  // Missing or unreadable coordinates read as 0.0. Only a position near zero in both is refused,
  // so a stand on the equator at longitude 32.5 passes. The tolerance is about 11 m of latitude.
  const bool positioned = std::abs(latitude) > NO_POSITION_DEG || std::abs(longitude) > NO_POSITION_DEG;
  // NaN differs from 0.0, hence the isfinite test. readParkpos comes last because it adds the
  // stand; after its success, back() is the new one.
  if (positioned && radius != 0.0 && std::isfinite(radius) && readParkpos(parkpos, id, OPTION_SOURCE_LEARNED, state.parkStands)) {
    state.parkStands.back().manual = true;
    return;
  }
  gf_logWarning(fmt::format("manually created standid {} misses correct attributes in {}", id, path.string()));
}

void lf_mergeStands(const pugi::xml_document& document, const fs::path& path, ParkAirportState& state) {
  for (pugi::xml_node parkpos : document.child(apf::parkpositionsElement).children(apf::parkposElement)) {
    if (lf_isManual(parkpos)) {
      lf_addManualStand(parkpos, path, state);
      continue;
    }
    const std::string_view id = parkpos.attribute("id").value();
    // Looked up afresh for each element: adding a manual stand can reallocate parkStands and leave
    // earlier pointers dangling.
    Stand* stand = state.findStandByName(id);
    // An id that the base file lacks is logged and skipped; only manual stands may extend the
    // list.
    if (stand == nullptr || !mergeLearnedParkpos(*stand, parkpos))
      gf_log(fmt::format("learned stand {} in {} not found?", id, path.string()));
  }
}

// A learned file the program does not read is saved over at close, and the
// generation that save keeps is saved over at the next one: the file is kept
// under a name of its own, with the time it was last written, which no save
// reuses. The status line (logged) says where it is.
void lf_keepUnreadable(const fs::path& path, std::string_view reason) {
  const fs::path kept = gf_unreadableLearnedPath(path);
  std::string error;
  // An empty name is treated like a failed copy. The original stays in place either way, and the
  // status line then names no copy.
  if (kept.empty() || !gf_copyReplacing(path, kept, error)) {
    gf_logWarning(fmt::format("{}: could not keep a copy of {}: {}", "lf_readLearned", path.string(), error));
    gf_setStatus(fmt::format("{} could not be read: {}", path.string(), reason), true);
    return;
  }
  gf_setStatus(fmt::format("{} could not be read, saved as '{}': {}", path.string(), kept.string(), reason), true);
}

}  // namespace

fs::path gf_unreadableLearnedPath(const fs::path& path) { return gf_unreadableCopyPath(path); }

int32_t gf_snapLearnedMaxLive(int32_t value) {
  // Roughly the nearest of 0, 10, 25, 50, 75 and 100, tested from the top down: 37 gives 25, 38
  // gives 50. Anything from 1 to 17 gives 10, so a positive limit never becomes 0. Negative values
  // and those from 300 up give 500.
  if (value > 299 || value < 0) return 500;
  if (value >= 88) return 100;
  if (value >= 63) return 75;
  if (value >= 38) return 50;
  if (value >= 18) return 25;
  if (value >= 1) return 10;
  return 0;
}

int32_t gf_snapLearnedParkingPercentage(int32_t value) {
  // Integer division cuts off, so adding 2 first rounds to the nearest 5: 42 gives 40, 43 gives
  // 45. The clamp then turns 105 into 100.
  const int32_t snapped = value % 5 == 0 ? value : (value + 2) / 5 * 5;
  return std::clamp(snapped, 0, 100);
}

bool sameLearnedOption(const StandOption& newOption, const StandOption& existing) {
  // One shared slot is enough: with all else equal, slots 3-4 and 4-5 are the same use, while 3
  // and 5 are two.
  return newOption.weekday == existing.weekday && newOption.real == existing.real &&
         newOption.registration == existing.registration && newOption.airline == existing.airline &&
         newOption.type == existing.type && (newOption.slots & existing.slots).any();
}

bool mergeLearnedParkpos(Stand& stand, pugi::xml_node parkpos) {
  if (stand.name != parkpos.attribute("id").value()) return false;
  // Radius and cargo are taken over only when their change flag is set; otherwise the base file's
  // values stand, even if the element carries others.
  if (parkpos.attribute("radius_change").as_bool(false)) {
    const double radiusM = parkpos.attribute("radius").as_double(0.0);
    // The file gives metres, the stand keeps nautical miles. A radius that is not finite leaves
    // the old one and its flag untouched.
    if (std::isfinite(radiusM)) {
      stand.radius = radiusM * NM_PER_M;
      stand.radiusChanged = true;
    }
  }
  if (parkpos.attribute("cargo_change").as_bool(false)) {
    stand.cargo = parkpos.attribute("cargo").as_bool(false);
    stand.cargoChanged = true;
  }
  // Advances only when a use is kept, so the numbers have no gaps: starting at 5, with the second
  // of three uses already known, the kept ones get 5 and 6.
  int32_t number = gf_nextOptionNumber(stand);
  // The stand's uses by what sameLearnedOption compares besides the slots: a
  // stand of a learned file holds hundreds of them.
  std::unordered_map<std::string, std::vector<std::size_t>> byUse;
  // Indexes rather than pointers, because the push_back below can reallocate the options.
  for (std::size_t i = 0; i < stand.options.size(); ++i) byUse[lf_useKey(stand.options[i])].push_back(i);
  for (pugi::xml_node opt : parkpos.children(apf::optElement)) {
    StandOption option = readStandOption(opt, number, OPTION_SOURCE_LEARNED);
    // Creates an empty list for a use not seen before, which then counts as unknown.
    std::vector<std::size_t>& same = byUse[lf_useKey(option)];
    const bool known = std::any_of(same.begin(), same.end(), [&](std::size_t i) {
      return sameLearnedOption(option, stand.options[i]);
    });
    if (known) continue;
    // Taken before the push_back, when size() is still the new option's index. Entering it here
    // also catches a repeat later in the same file.
    same.push_back(stand.options.size());
    stand.options.push_back(std::move(option));
    ++number;
  }
  return true;
}

void lf_readLearned(const fs::path& path, ParkAirportState& state) {
  pugi::xml_document document;
  const pugi::xml_parse_result loaded = document.load_file(path.c_str());
  if (!loaded) {
    lf_keepUnreadable(path, fmt::format("could not be loaded: {}", loaded.description()));
    return;
  }
  gf_log(fmt::format("Read from learned airport file: '{}'", path.string()));
  if (!gf_metaAccepted(document)) {
    lf_keepUnreadable(path, "it has no meta block");
    return;
  }
  try {
    const std::string learnedName = readStringParameter(document, apf::airportName).value_or("");
    // A differing name only warns; the file is applied all the same.
    if (learnedName != state.parkAirportInfo.name) {
      gf_setStatus(fmt::format("Warning: learned file airport name: '{}' differs from archived file airport name: '{}'",
                               learnedName, state.parkAirportInfo.name),
                   true);
    }
    lf_applySettings(document);

    // The presence of the element decides, whatever its text, which is only logged.
    if (const auto handmade = readStringParameter(document, apf::handmade)) {
      // Read whole before anything changes: a refused file leaves the stands
      // (and so what is saved at close) as they were.
      std::vector<Stand> stands;
      stands.reserve(PARK_STANDS_RESERVE);
      readParkpositions(document, stands);
      state.parkStands = std::move(stands);
      state.handmadeAirport = true;
      lf_detail(apf::handmade, *handmade);
      return;
    }
    // Set on both routes, so that a state marked handmade earlier does not stay so.
    state.handmadeAirport = false;
    lf_mergeStands(document, path, state);
  } catch (const UserErrorException& e) {
    // A handmade file with a repeated stand id: the base file's stands stay,
    // and the user's file is kept before the save at close replaces it.
    gf_logWarning(fmt::format("{}: {}: {}", "lf_readLearned", path.string(), e.what()));
    lf_keepUnreadable(path, e.what());
  } catch (const std::exception& e) {
    // Ends the reading without keeping a copy; settings and stands changed up to then remain in
    // force.
    gf_logWarning(fmt::format("{}: {}", "lf_readLearned", e.what()));
  }
}

}  // namespace qhv
