// The park airport's list, its choice every 16 s, the reading of its stands
// and its end.
#include "parking/park_airports.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "aircraft/user_aircraft.h"
#include "feed/feed_state.h"
#include "feed/traffic_reader.h"
#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "foundation/time_texts.h"
#include "parking/park_airport_reading.h"
#include "parking/stand_choice.h"
#include "parking/stand_file_choice.h"
#include "refdata/airport_list.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/run_loop.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "aircraft/user_aircraft.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

// Keeps the list of park airports, picks the current one, has its stands read and closes it again.
// updateStaticParking drives this in stages: one check chooses an airport and sets
// parkAirportChanged, the next reads its stands and starts the static parking, and later ones
// watch whether it is still in sight. The front entry of state.parkAirports matters most: it is
// the candidate in the air and holds the reserved stand. Failed readings are spaced out by the
// backoff in the state, and closing saves the learned file before the stands are cleared.
constexpr double UNKNOWN_POSITION_DEG = 1e-4;
constexpr double SAME_POSITION_DEG = 1e-8;
constexpr int32_t LEARN_SOFT_REAL_BELOW = 45;
constexpr std::size_t LEARN_SOFT_STANDS_BELOW = 20;
constexpr int32_t PARKING_RENEWAL_MIN = 20;
constexpr int32_t MAX_BACKOFF_CHECKS = 64;

// Run at the start of the public functions that take steps, so a missing callback is reported
// before they change the state.
void lf_checkSteps(const ParkAirportSteps& steps) {
  if (!steps.calcStaticParking || !steps.candidatesUsedUp || !steps.saveLearnedFile || !steps.removeAllStatic ||
      !steps.removeGroundLive || !steps.limitLiveCount || !steps.startCallsignCollection || !steps.clearReservedStand)
    throw std::invalid_argument("park airport: a step is missing");
}

std::string lf_plural(std::size_t count) { return count == 1 ? "" : "s"; }

bool lf_nearZero(const LatLon& position) {
  return std::abs(position.lat) <= UNKNOWN_POSITION_DEG && std::abs(position.lon) <= UNKNOWN_POSITION_DEG;
}

bool lf_same(const LatLon& a, const LatLon& b) {
  return std::abs(a.lat - b.lat) < SAME_POSITION_DEG && std::abs(a.lon - b.lon) < SAME_POSITION_DEG;
}

// Guards the use of the front entry's reserved stand: that stand belongs to the current park
// airport only when the codes agree.
bool lf_firstIsParkAirport(const ParkAirportState& state) {
  return !state.parkAirports.empty() && state.hasParkAirport() &&
         state.parkAirports.front().code == state.currentParkAirport.code;
}

void lf_showAirport(const ParkAirportState& state) {
  auto& display = gf_display();
  display.setText(DisplayText::parkAirportText, state.hasParkAirport() ? state.currentParkAirport.displayCodes() : "");
  display.setText(DisplayText::reservedStandText, state.reservedStandName);
  display.reservedStandFound = state.reservedStandFound;
  display.parkStandsRead = state.standsReadOk;
  gf_invalidateBand(Band::statistics);
}

// The first comma part of a line, trimmed.
std::string lf_codeOf(std::string_view line) {
  const auto parts = gf_split(line, ',');
  return parts.empty() ? std::string() : parts.front();
}

std::vector<std::string> lf_readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  gf_readLines(file, lines);
  return lines;
}

// Parking stays disabled until updateStaticParking enables it again, either after a failed reading
// or once the candidates are used up.
void lf_beginParkingUpdate(bool showStatus, const ParkAirportSteps& steps) {
  gf_disableParking();
  steps.startCallsignCollection();
  if (showStatus) gf_setStatus("Calculating static parked aircraft ...", false);
}

// A park airport whose stands failed to read waits before it is tried again.
bool lf_waitingAfterFailure(ParkAirportState& state, std::string_view code) {
  // Each call that gives true uses up one waiting check, so call it at most once per check and
  // only when the airport would otherwise be chosen. Another airport's code does not wait and
  // leaves the count as it is.
  StandReadBackoff& backoff = state.standReadBackoff;
  if (backoff.code != code || backoff.checksToWait <= 0) return false;
  --backoff.checksToWait;
  return true;
}

void lf_noteReadFailure(ParkAirportState& state, const std::string& code) {
  StandReadBackoff& backoff = state.standReadBackoff;
  // Only one airport is remembered: a failure at a different one starts again from zero failures.
  if (backoff.code != code) backoff = {code, 0, 0};
  ++backoff.failures;
  backoff.checksToWait = gf_standReadBackoffChecks(backoff.failures);
  // Reported at exactly the second failure in a row, so later failures of the same airport do not
  // repeat the message.
  if (backoff.failures == 2)
    gf_setStatus(fmt::format("The stand file of {} could not be read again; it is tried less often now", code), true);
}

void lf_setParkAirportChanged(ParkAirportState& state, std::string_view code, bool showStatus,
                              const ParkAirportSteps& steps) {
  // An unknown code changes nothing, and no reading is scheduled for the next check.
  if (!setParkAirport(state, code)) return;
  state.parkAirportChanged = true;
  lf_beginParkingUpdate(showStatus, steps);
}

void lf_findParkAirport(ParkAirportState& state, const UserView& user, bool showStatus, const ParkAirportSteps& steps) {
  if (user.onGround) {
    // On the ground the list is not consulted: the airport is the one the closest-airport search
    // finds, with stand distances supplied by gf_readDestApfForClosestStand.
    const Airport* airport = gf_findClosestAirport(user.position, gf_readDestApfForClosestStand);
    if (airport == nullptr) {
      gf_setStatus("User aircraft on the ground, no RT supported airport in sight", true);
      return;
    }
    if (!gf_isStandFileAvailable(airport->code)) {
      gf_setStatus(fmt::format("User aircraft on the ground at {}, no airport file found", airport->code), true);
      return;
    }
    if (lf_waitingAfterFailure(state, airport->code)) return;
    gf_log(fmt::format("User aircraft on the ground at {}", airport->code));
    lf_setParkAirportChanged(state, airport->code, showStatus, steps);
    return;
  }
  DESTINATION.enable();
  if (state.parkAirports.empty()) return;
  const ParkAirport& first = state.parkAirports.front();
  // In the air only the front entry is a candidate, and it must be within range while the user is
  // below the height limit. Waiting is counted after this test, so checks out of range do not
  // shorten the backoff.
  if (first.distanceNm > AIRP_RANGE.value || user.aboveGroundFt > AIRP_HEIGHT.value) return;
  if (lf_waitingAfterFailure(state, first.code)) return;
  // touchParkAirport can put a code in front without looking it up, so an unknown one is stopped
  // here, before the status line announces it.
  if (!gf_findAirport(first.code)) return;
  gf_setStatus(fmt::format("{} in sight at {:.1F} nm", first.code, first.distanceNm), true);
  // The status is not requested here, since it would replace the "in sight" message just shown.
  lf_setParkAirportChanged(state, first.code, false, steps);
}

void lf_checkParkAirportInSight(ParkAirportState& state, const UserView& user, const ParkAirportSteps& steps) {
  // While the user is on the ground, the park airport is kept whatever the distance.
  if (user.onGround) return;
  const double distance = gf_distanceNm(user.position, state.currentParkAirport.position());
  const bool inSight = distance <= AIRP_RANGE.value && user.aboveGroundFt <= AIRP_HEIGHT.value;
  if (inSight) {
    if (state.parkAirports.empty()) return;
    const ParkAirport& first = state.parkAirports.front();
    // The current airport gives way only to another front entry that is in range and not farther
    // away. With a range of 10 nm, the current one at 8 nm and the front at 5 nm, it closes; with
    // the front at 9 nm it stays.
    if (first.code == state.currentParkAirport.code || first.distanceNm > AIRP_RANGE.value || first.distanceNm > distance)
      return;
    gf_log(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first", gf_utcClockText(),
                       first.code, first.distanceNm, state.currentParkAirport.displayCodes()));
  } else {
    gf_log(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_utcClockText(),
                       state.currentParkAirport.displayCodes(), distance));
  }
  // Only the old airport is closed here; the new one is found by a later check, when no park
  // airport is set.
  clearParkAirport(state, steps);
}

void lf_measureDistances(ParkAirportState& state, const LatLon& position) {
  if (state.parkAirports.empty()) return;
  // With an unmoved user the other distances still hold, but the front may be a newly inserted
  // entry whose distance is still 0.
  if (lf_same(position, state.lastCheckPosition)) {
    ParkAirport& first = state.parkAirports.front();
    first.distanceNm = gf_distanceNm(position, first.position());
    return;
  }
  state.lastCheckPosition = position;
  // With a destination set the order is kept, so the front entry stays the candidate even when
  // another airport is nearer.
  if (!DESTINATION.value.empty()) {
    state.parkAirports.front().distanceNm = gf_distanceNm(position, state.parkAirports.front().position());
    return;
  }
  for (ParkAirport& airport : state.parkAirports) airport.distanceNm = gf_distanceNm(position, airport.position());
  // The nearest airport moves to the front; the stable sort keeps the list order between equal
  // distances.
  std::stable_sort(state.parkAirports.begin(), state.parkAirports.end(),
                   [](const ParkAirport& a, const ParkAirport& b) { return a.distanceNm < b.distanceNm; });
}

}  // namespace

UserView gf_userView() {
  auto& run = gf_run();
  const UserPosition position = run.userPosition();
  return {{position.latitude_DEG, position.longitude_DEG},
          run.userGroundKnown.load(),
          run.userOnGround.load(),
          gf_userAircraft().position().altitudeAboveGround};
}

// Failures 1, 2, 3, 4 give 0, 1, 3, 7 checks to wait, and 7 gives 63. From the eighth on, 127 is
// cut to 64, which at 16 s per check is about 17 minutes. Limiting the shift to 7 keeps a long run
// of failures from overflowing it.
int32_t gf_standReadBackoffChecks(int32_t failures) {
  if (failures <= 1) return 0;
  return std::min(MAX_BACKOFF_CHECKS, (1 << std::min(failures - 1, 7)) - 1);
}

// Gives false only when a line names an unknown airport. A missing file, a skipped line or an
// exception still gives true, with the entries read so far and the third-party airports in the
// list.
bool lf_readMyParkAirports(ParkAirportState& state) {
  state.parkAirports.clear();
  bool allKnown = true;
  try {
    std::ifstream file(myParkAirportsPath, std::ios::binary);
    if (!file) {
      gf_log(fmt::format("{} not found", myParkAirportsPath.string()));
    } else {
      std::vector<std::string> lines;
      gf_readLines(file, lines);
      std::set<std::string> seen;
      for (const std::string& line : lines) {
        const std::vector<std::string> parts = gf_split(line, ',');
        // A blank line is passed over without a warning.
        if (parts.empty() || (parts.size() == 1 && parts[0].empty())) continue;
        // A line is a code, or a code and a reserved stand; a third part makes it invalid.
        if (parts.size() >= 3) {
          gf_logWarning(fmt::format("{}:{} wrong syntax, skipped", myParkAirportsName, gf_echoText(line)));
          continue;
        }
        // The first line of an airport wins, so a later line with a different stand is ignored.
        if (!seen.insert(parts[0]).second) {
          gf_logWarning(fmt::format("{}:{} double, skipped", myParkAirportsName, gf_echoText(parts[0])));
          continue;
        }
        const Airport* airport = gf_findAirport(parts[0]);
        if (airport == nullptr) {
          gf_setStatus(fmt::format("airport {} is unknown", gf_echoText(parts[0])), true);
          allKnown = false;
          continue;
        }
        // The distance of 0 is a placeholder until lf_measureDistances fills it in.
        state.parkAirports.push_back({airport->code, parts.size() == 2 ? parts[1] : "", airport->lat, airport->lon, 0});
      }
      if (!state.parkAirports.empty())
        gf_log(fmt::format("{} park airport{} read from '{}'", state.parkAirports.size(),
                           lf_plural(state.parkAirports.size()), myParkAirportsName));
      if (state.parkAirports.size() > MANY_PARK_AIRPORTS)
        gf_setStatus(fmt::format("Warning: There are a lot of airports ({}), that will cost QLHV much cpu time and may "
                                 "cause stutters",
                                 state.parkAirports.size()),
                     true);
    }
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: {}", "lf_readMyParkAirports", e.what()));
  }
  // Comes after the file, so that an airport listed there keeps its reserved stand and is not
  // added a second time.
  addThirdpartyParkAirports(state);
  return allKnown;
}

void addThirdpartyParkAirports(ParkAirportState& state) {
  std::error_code error;
  std::vector<fs::path> files;
  // A folder that cannot be opened sets the error code and gives no entries, so no airport is
  // added and no exception is thrown.
  for (const fs::directory_entry& entry : fs::directory_iterator(thirdpartyStandFolder, error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  // Directory order is unspecified; sorting makes the order of the added airports the same on each
  // run.
  std::sort(files.begin(), files.end());
  std::size_t added = 0;
  for (const fs::path& file : files) {
    const std::string code = file.stem().string();
    const Airport* airport = gf_findAirport(code);
    // The list grows inside the loop, so two files with the same stem add their airport once.
    const bool listed = std::any_of(state.parkAirports.begin(), state.parkAirports.end(),
                                    [&code](const ParkAirport& a) { return a.code == code; });
    if (airport == nullptr || listed) continue;
    state.parkAirports.push_back({airport->code, "", airport->lat, airport->lon, 0});
    ++added;
  }
  if (added > 0) gf_log(fmt::format("{} park airport{} added from my_thirdparty folder(-s)", added, lf_plural(added)));
}

// Merges only the front entry into the file; the lines of other airports are taken from the file,
// not from the list in memory.
void writeMyParkAirports(const ParkAirportState& state) {
  if (state.parkAirports.empty()) return;
  const ParkAirport& first = state.parkAirports.front();
  const std::string line = first.reservedStand.empty() ? first.code : first.code + "," + first.reservedStand;
  std::vector<std::string> lines;
  std::error_code error;
  if (fs::exists(myParkAirportsPath, error)) {
    lines = lf_readLines(myParkAirportsPath);
    // Compared by code alone, so a line with another stand is replaced instead of being joined by
    // a second line for the airport.
    const auto same = std::find_if(lines.begin(), lines.end(), [&first](const std::string& l) { return lf_codeOf(l) == first.code; });
    if (same != lines.end()) {
      *same = line;
      gf_log(fmt::format("{}:{} updated stand", myParkAirportsName, gf_echoText(line)));
    } else {
      lines.insert(lines.begin(), line);
      gf_log(fmt::format("{}:{} new entry", myParkAirportsName, gf_echoText(line)));
    }
  } else {
    lines = {line};
    gf_log(fmt::format("{} created with {}", myParkAirportsName, gf_echoText(line)));
  }
  // The file is kept in alphabetical order, so the place an airport has in memory, such as the
  // front after touchParkAirport, is not stored.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  // Whole or not at all: a full disk or a crash leaves the list as it was.
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  std::string failure;
  if (!gf_saveBytesReplacing(text, myParkAirportsPath, failure))
    gf_logWarning(fmt::format("{} could not be written: {}", myParkAirportsPath.string(), failure));
}

void touchParkAirport(ParkAirportState& state, const std::string& code, const LatLon& position) {
  auto at = std::find_if(state.parkAirports.begin(), state.parkAirports.end(),
                         [&code](const ParkAirport& a) { return a.code == code; });
  if (at != state.parkAirports.end()) {
    // Moves the airport to the front and shifts those before it back by one: A, B, C with C
    // touched becomes C, A, B. Nothing is written, since the file does not hold the order.
    std::rotate(state.parkAirports.begin(), at, at + 1);
    return;
  }
  state.parkAirports.insert(state.parkAirports.begin(), {code, "", position.lat, position.lon, 0});
  writeMyParkAirports(state);
}

// Sets only the airport itself; its stands are read later. An unknown code leaves the previous
// park airport in place.
bool setParkAirport(ParkAirportState& state, std::string_view code) {
  const Airport* airport = gf_findAirport(code);
  if (airport == nullptr) return false;
  state.currentParkAirport = *airport;
  gf_publishParkAirport(state);
  gf_log(fmt::format("\nThe park airport is {}", airport->displayCodes()));
  lf_showAirport(state);
  return true;
}

void gf_publishParkAirport(const ParkAirportState& state) {
  if (!state.hasParkAirport()) {
    gf_trafficReader().setParkAirport(std::nullopt);
    return;
  }
  const Airport& airport = state.currentParkAirport;
  // The altitude is that of the airport list until lf_readApf has stored the stand file's and
  // published again.
  gf_trafficReader().setParkAirport(ParkAirportPoint{airport.position(), static_cast<double>(airport.alt)});
}

void updateStaticParking(ParkAirportState& state, bool showStatus, const UserView& user, const ParkAirportSteps& steps) {
  lf_checkSteps(steps);
  auto& run = gf_run();
  // Tested before anything else, so a finished calculation releases the parking controls even on a
  // check that returns early below.
  if (run.parkingBusy && steps.candidatesUsedUp()) {
    gf_enableParking();
    gf_clearStatus();
    refreshCounts();
  }
  if (state.parkAirportChanged) {
    gf_clearStatus();
    // Cleared before the reading, so a user error thrown from it does not start the same reading
    // again on the next check.
    state.parkAirportChanged = false;
    // A copy is needed, because closeParkAirport empties currentParkAirport before the failure is
    // noted under this code.
    const std::string code = state.currentParkAirport.code;
    const std::string error = lf_readParkedFile(state, user);
    if (!error.empty()) {
      gf_enableParking();
      gf_setStatus(error, true);
      // The airport was set before its stands were read, so a failure has to undo that; a later
      // check can then choose again once the backoff allows.
      closeParkAirport(state, steps);
      lf_noteReadFailure(state, code);
    } else {
      state.standReadBackoff = {};
      run.parkingCountdown_MIN = PARKING_RENEWAL_MIN;
      steps.calcStaticParking();
    }
    DESTINATION.enable();
    gf_flushLog();
    return;
  }
  // Near 0/0 the position is taken as not yet known, and without it no airport is chosen or
  // closed.
  if (lf_nearZero(user.position)) return;
  lf_measureDistances(state, user.position);
  if (state.hasParkAirport()) {
    lf_checkParkAirportInSight(state, user, steps);
  } else {
    lf_findParkAirport(state, user, showStatus, steps);
  }
}

// Gives the reason as text when no stands could be read. User errors from gf_readApf pass through
// as exceptions, so the steps after the reading are then not reached.
std::string lf_readParkedFile(ParkAirportState& state, const UserView& user) {
  state.parkStands.clear();
  const std::string code = state.currentParkAirport.code;
  const std::string name = gf_standFileName(code);
  std::string error;
  if (name.empty()) {
    error = fmt::format("{} {} not found", "lf_readParkedFile", code);
  } else if (name.size() >= 7 && name.find("unknown") != std::string::npos) {
    error = fmt::format("{} {} has publisher:{}, {}", "lf_readParkedFile", code, "unknown", name);
  } else {
    state.parkAirportInfo.clear();
    error = gf_readApf(name, state);
  }
  if (error.empty()) {
    // Either condition is enough: a real factor of 60 with 15 stands allows it, 60 with 40 stands
    // does not.
    state.learnSoftAllowed =
        state.parkQualityFactors.real < LEARN_SOFT_REAL_BELOW || state.parkStands.size() < LEARN_SOFT_STANDS_BELOW;
    // The setting is switched off as well as disabled, so it does not remain active behind a
    // control the user cannot change.
    if (!state.learnSoftAllowed && LEARN_SOFT.value) {
      LEARN_SOFT.value = false;
      LEARN_SOFT.showValue();
    }
    LEARN_SOFT.enable(state.learnSoftAllowed);

    // Until it is known whether the user is on the ground, the list and its file are left as they
    // are.
    if (user.groundKnown) {
      const std::string userStand = user.onGround ? gf_standNameAt(state, user.position, true) : std::string();
      if (lf_firstIsParkAirport(state)) {
        ParkAirport& first = state.parkAirports.front();
        // An empty name, in the air or off any stand, does not erase a reservation made earlier; a
        // stand the user occupies replaces it.
        if (!userStand.empty() && userStand != first.reservedStand) {
          first.reservedStand = userStand;
          writeMyParkAirports(state);
        }
      } else {
        state.parkAirports.insert(state.parkAirports.begin(), {code, userStand, state.currentParkAirport.lat,
                                                               state.currentParkAirport.lon, 0});
        writeMyParkAirports(state);
      }
    }
    state.parkStands.shrink_to_fit();
    // The reserved name counts only when a stand of that name was read; otherwise the state holds
    // an empty name, while the list keeps the user's entry.
    const bool named = lf_firstIsParkAirport(state) && !state.parkAirports.front().reservedStand.empty() &&
                       state.findStandByName(state.parkAirports.front().reservedStand) != nullptr;
    state.reservedStandName = named ? state.parkAirports.front().reservedStand : std::string();
    state.reservedStandFound = named;
  }
  state.standsReadOk = error.empty();
  gf_display().setText(DisplayText::parkFileText, state.parkAirportInfo.name);
  // Counting starts anew here, after the learned file was merged, so earlier updates do not count
  // for this airport.
  state.resetLearnedUpdates();
  lf_showAirport(state);
  return error;
}

void clearParkAirport(ParkAirportState& state, const ParkAirportSteps& steps) {
  lf_checkSteps(steps);
  // The aircraft go first, while the park airport and its stands are still set; closeParkAirport
  // then empties both.
  steps.removeAllStatic();
  steps.removeGroundLive();
  closeParkAirport(state, steps);
  const int32_t saved = gf_savedMaxLive();
  // The maximum chosen for this airport ends with it: the saved choice returns, and the number of
  // live aircraft is limited only if the value differs.
  if (MAX_LIVE_SEL.value != saved) {
    MAX_LIVE_SEL.value = saved;
    setControlValue(MAX_LIVE_SEL);
    steps.limitLiveCount(saved);
  }
}

void closeParkAirport(ParkAirportState& state, const ParkAirportSteps& steps) {
  lf_checkSteps(steps);
  auto& run = gf_run();
  // Must come before the resets below, because the save needs the stands, the airport and the
  // handmade flag. After a failed reading the flag is not set, so an incomplete set of stands does
  // not replace the learned file.
  if (run.parkAirportLoaded) steps.saveLearnedFile();
  // Cleared at once, so closing a second time does not save the emptied stands.
  run.parkAirportLoaded = false;
  state.rtTrafficWeek = 0;
  parking_percentage.enable(false);
  FLUSH_STATIC_BUTTON.enable(false);
  NOW_BUTTON.enable(false);
  state.handmadeAirport = false;
  auto& display = gf_display();
  display.parkHandmadeShown = false;
  state.currentParkAirport = Airport{};
  // With the airport emptied, this tells the traffic reader that there is none.
  gf_publishParkAirport(state);
  gf_trafficReader().setReferenceElevation(std::nullopt);
  state.resetLearnedUpdates();
  state.parkStands.clear();
  state.reservedStandName.clear();
  state.reservedStandFound = false;
  state.standsReadOk = false;
  display.setText(DisplayText::parkFileText, "");
  display.setText(DisplayText::parkPublisherText, "");
  display.setText(DisplayText::parkQualityText, "");
  display.parkStandCount = 0;
  // Comes last, since it copies the airport, the reserved stand and the read flag from the state
  // just cleared.
  lf_showAirport(state);
}

bool checkReservedStand(ParkAirportState& state, std::string& message, bool apply, const UserView& user,
                        const ParkAirportSteps& steps) {
  lf_checkSteps(steps);
  // The list in memory is replaced by the file's even when false is returned; message then stays
  // as the caller passed it.
  if (!lf_readMyParkAirports(state)) return false;
  const std::string userStand = user.onGround ? gf_standNameAt(state, user.position, true) : std::string();
  // A changed reservation is taken over only when no parking calculation runs and the user is not
  // on a stand, whose name would take precedence.
  if (apply && user.groundKnown && !gf_run().parkingBusy && lf_firstIsParkAirport(state) && userStand.empty()) {
    const std::string wanted = state.parkAirports.front().reservedStand;
    if (!wanted.empty() && wanted != state.reservedStandName) {
      message = fmt::format("reserved stand changed from '{}' to '{}'", gf_echoText(state.reservedStandName),
                            gf_echoText(wanted));
      // The old stand is looked up by the stored name, so it has to be released before that name
      // is overwritten.
      if (Stand* old = state.findStandByName(state.reservedStandName)) old->reserved = false;
      state.reservedStandName = wanted;
      steps.clearReservedStand();
      Stand* stand = state.findStandByName(wanted);
      if (stand != nullptr) stand->reserved = true;
      // A name that matches no stand is still stored, marked as not found, so the next check does
      // not report the same change again.
      state.reservedStandFound = stand != nullptr;
      lf_showAirport(state);
    }
  }
  // Relies on the caller passing an empty message; a text already in it would be kept.
  if (message.empty()) message = "park airports and stands are okay";
  return true;
}

}  // namespace qhv
