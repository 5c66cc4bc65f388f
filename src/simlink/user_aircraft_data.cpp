// The handlers of the user aircraft's answers and the requests for them.
#include "simlink/user_aircraft_data.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "aircraft/handed_tasks.h"
#include "parking/park_airport_service.h"
#include "parking/stand_choice.h"
#include "refdata/aircraft_database.h"
#include "simlink/sim_calls.h"
#include "aircraft/sim_work_queues.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "foundation/traffic_time.h"
#include "foundation/user_errors.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// About 11 metres of latitude. A position this close to 0/0 on both axes is treated as no
// position, which lf_nearZero tests.
constexpr double NEAR_ZERO_DEG = 0.0001;
constexpr double METERS_PER_NM = 1852.0;
constexpr std::string_view RESULT_LINE = "SimConnect: User aircraft model: ";
constexpr std::string_view DEDUCED_LINE = "SimConnect: User aircraft model deduced from title: ";
// Longer model texts are not looked up as a type. They go straight to the deduction from the
// title.
constexpr std::size_t SHORT_MODEL_CHARS = 4;
// Has to equal the length of each titlePrefix below: the comparison takes exactly this many
// characters of the title, so an entry of another length would not match.
constexpr std::size_t TITLE_PREFIX_CHARS = 13;
constexpr std::string_view STAND_TASK = "userStand";
constexpr std::string_view REMEMBER_TASK = "rememberUserStand";

// Titles whose model is known by the title: the first 13 characters.
struct TitleDeduction {
  std::string_view titlePrefix;
  std::string_view model;
};
constexpr TitleDeduction titleDeductions[] = {
    {"Aerosoft A319", "A319"},
    {"Aerosoft A320", "A320"},
    {"Aerosoft A321", "A321"},
};

// SimClient-thread state, reset by the control thread only after that thread
// has been joined.
struct UserAircraftData {
  UserAircraft lastUserData;  // written under simConnectMutex
  LatLon userPrevPosition;
  bool secondAwaitsSample = false;  // the second tick waits for the sample asked for
  std::string userTitle;
  std::mutex titleMutex;  // userTitle is read by other threads too
};

UserAircraftData& lf_data() {
  static UserAircraftData data;
  return data;
}

// Control thread only.
std::mutex standMutex;
std::string userStandName;

// Both coordinates have to be near zero, so a place on the equator at longitude 30 still counts as
// a position.
bool lf_nearZero(double latitude, double longitude) {
  return std::abs(latitude) <= NEAR_ZERO_DEG && std::abs(longitude) <= NEAR_ZERO_DEG;
}

// text cut to at most max bytes without splitting a UTF-8 sequence.
std::string lf_cutUtf8(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  // text[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
  // split a character, so the cut moves back. With max 48 and a two-byte character at bytes 47 and
  // 48, end becomes 47 and the whole character goes.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Runs as a task on the control thread, handed over with each sample. The panel is redrawn only
// when the name differs, which includes leaving a stand for an empty name.
void lf_updateUserStand(const LatLon& position) {
  const std::string name = gf_standNameAt(position);
  std::lock_guard lock(standMutex);
  if (name != userStandName) {
    gf_display().setText(DisplayText::userStandShown, name);
    gf_invalidateBand(Band::infoPanel);
  }
  userStandName = name;
}

void lf_setModelKnown(bool known) {
  gf_display().userModelKnown = known;
  gf_invalidateBand(Band::infoPanel);
}

// Steps 2 to 9 of the model answer.
void lf_readModel(std::string model) {
  gf_logDetail(fmt::format("model raw: {}", model));
  std::string line = fmt::format("{}{}", RESULT_LINE, model);
  auto& user = gf_userAircraft();

  // These two kinds match anywhere in the text and skip the lookup: they take the E190 span and
  // the light class, and count as known.
  if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
    lf_setModelKnown(true);
    user.setModel(gf_getHalfWingSpan("E190"), SizeClass::Light);
    gf_logDetail(line);
    return;
  }

  // The largest half span doubles as the mark for an unknown model, and it stays in use as the
  // span when the title does not help either.
  const double maxSpan = gf_dbase().maxHalfSpan;
  double span = model.size() <= SHORT_MODEL_CHARS ? gf_getHalfWingSpan(model) : maxSpan;
  bool found = span != maxSpan;
  if (!found) {
    const std::string title = gf_userTitle();
    for (const auto& deduction : titleDeductions) {
      if (title.compare(0, TITLE_PREFIX_CHARS, deduction.titlePrefix) != 0) continue;
      // The deduced type replaces the reported text, so the size class below is also taken from
      // it.
      model = std::string(deduction.model);
      line = fmt::format("{}{}", DEDUCED_LINE, model);
      span = gf_getHalfWingSpan(model);
      found = span != 0;
      if (!found) span = maxSpan;
      break;
    }
  }
  if (found) {
    lf_setModelKnown(true);
    // Spans are held in nautical miles: 0.01 is logged as 18.5 meter.
    line += fmt::format(", half wing span: {:.1F} meter", span * METERS_PER_NM);
  } else {
    lf_setModelKnown(false);
    gf_setStatus("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
  }
  const SizeClass sizeClass = gf_getSizeClass(model);
  user.setModel(span, sizeClass);
  line += fmt::format(", category: {}", sizeClassName(sizeClass));
  gf_logDetail(line);
  gf_flushLog();
}

}  // namespace

void gf_onUserTitle(std::string_view titleIn) {
  if (titleIn.empty()) {
    gf_log("! Title of your aircraft is empty?");
    return;
  }
  // Cut before comparing, because the stored title is already cut. Otherwise a title above the
  // limit would look new at every answer.
  const std::string title = lf_cutUtf8(titleIn, MAX_TITLE_CHARS);
  auto& data = lf_data();
  {
    std::lock_guard lock(data.titleMutex);
    if (title == data.userTitle) return;
    data.userTitle = title;
  }
  gf_display().setText(DisplayText::userTitleShown, title);
  gf_invalidateBand(Band::infoPanel);
  gf_logDetail(fmt::format("SimConnect: User aircraft title: {}", title));
}

// User errors pass through with their own code. Other standard exceptions raised while reading the
// model become NO_USER_AIRCRAFT.
void gf_onUserModel(std::string_view model) {
  if (model.empty())
    throw gf_userError<USER_MODEL_MISSING>();
  try {
    lf_readModel(std::string(model));
  } catch (const UserErrorException&) {
    throw;
  } catch (const std::exception&) {
    throw gf_userError<NO_USER_AIRCRAFT>();
  }
}

namespace {

// False both when the link already has an error, in which case no call is made, and when the
// request itself fails.
bool lf_askForUserSample() {
  std::lock_guard lock(simConnectMutex);
  return !gf_run().simConnectError && gf_simConnectCalls().requestUserPosition();
}

}  // namespace

void gf_onUserOnGround(int64_t value) {
  auto& run = gf_run();
  auto& data = lf_data();
  const UserAircraft& last = data.lastUserData;  // written on this thread only
  // Until a sample with a real position has come, the on-ground answer is ignored and
  // userGroundKnown is left as it was.
  if (!lf_nearZero(last.latitude, last.longitude)) {
    run.userOnGround = value != 0;
    run.userGroundKnown = true;
  }
  // The second tick's checks look at where the user aircraft is now: the tick
  // waits for a sample asked for at this second. When none can be asked, or
  // the one of the second before never came, it goes on without.
  if (!data.secondAwaitsSample && lf_askForUserSample()) {
    data.secondAwaitsSample = true;
    return;
  }
  // If second 1 asks and no sample comes, second 2 ends up here and ticks without asking, and
  // second 3 asks again.
  data.secondAwaitsSample = false;
  run.secondTickFlag = true;
}

void gf_onUserSample(const UserAircraft& sampleIn, int32_t objectId) {
  auto& data = lf_data();
  UserAircraft sample = sampleIn;
  if (sample.altitude < 0) sample.altitude = 0;
  {
    std::lock_guard lock(simConnectMutex);
    data.lastUserData = sample;
  }
  gf_userAircraft().setNewestSample(sample);
  // Any sample completes the waiting tick, even one the control thread asked for. The flag is
  // raised after the sample is stored, so the tick's checks find the new position.
  if (data.secondAwaitsSample) {
    data.secondAwaitsSample = false;
    gf_run().secondTickFlag = true;
  }

  const LatLon position{sample.latitude, sample.longitude};
  // Both ends have to be real positions. Otherwise the first sample after a near-zero one would
  // look like a jump of thousands of miles.
  const LatLon previous = data.userPrevPosition;
  if (!lf_nearZero(previous.lat, previous.lon) && !lf_nearZero(position.lat, position.lon) &&
      gf_distanceNm(previous, position) > TELEPORT_DISTANCE_NM) {
    gf_log("Teleport");
    gf_stopRun(ExitReason::newFlight, newFlightDelay_S);
  }
  // Also replaced after a jump, so the next sample is measured from the new place.
  data.userPrevPosition = position;

  // The position is captured by value, since the task may run after this handler has returned.
  gf_handToControlThread(STAND_TASK, [position] { lf_updateUserStand(position); });

  if (rtProfessional)
    gf_run().simTimeUnix_S = static_cast<double>(
        gf_simEpochSeconds(sample.zuluYear, sample.zuluDayOfYear, sample.zuluTime));
  userObjectId = objectId;
}

void gf_requestUserAircraft(UserAircraft& out) {
  std::lock_guard lock(simConnectMutex);
  if (!gf_run().simConnectError && !gf_simConnectCalls().requestUserPosition()) {
    gf_logWarning("SimConnect request user ac position fails");
    gf_simConnectRequestError();
  }
  out = lf_data().lastUserData;
}

void gf_requestUserTitleAndModel() {
  std::lock_guard lock(simConnectMutex);
  auto& calls = gf_simConnectCalls();
  // The title is asked for first, because the handler of the model answer may need it for the
  // deduction.
  if (!calls.requestUserTitle()) {
    gf_logWarning("SimConnect request user ac title fails");
    gf_simConnectRequestError();
  }
  if (!calls.requestUserModel()) {
    gf_logWarning("SimConnect reques user ac model fails");
    gf_simConnectRequestError();
  }
}

void rememberUserStand() {
  if (!gf_run().userGroundKnown) return;
  if (gf_userAircraft().position().groundVelocity > STANDING_SPEED_KT) return;
  const UserAircraft last = gf_lastUserData();
  const std::string name = gf_standNameAt({last.latitude, last.longitude});
  // Away from a stand nothing is passed on for reservation.
  if (!name.empty()) gf_reserveUserStand(name);
}

void gf_handRememberUserStand() { gf_handToControlThread(REMEMBER_TASK, rememberUserStand); }

UserAircraft gf_lastUserData() {
  // The whole sample is copied under the lock, so its fields cannot come from two different
  // samples.
  std::lock_guard lock(simConnectMutex);
  return lf_data().lastUserData;
}

std::string gf_userTitle() {
  auto& data = lf_data();
  std::lock_guard lock(data.titleMutex);
  return data.userTitle;
}

std::string gf_userStandName() {
  std::lock_guard lock(standMutex);
  return userStandName;
}

int64_t gf_simEpochSeconds(int64_t yearIn, int64_t dayOfYear, int64_t zuluTime) {
  using namespace std::chrono;
  const sys_days firstOfYear = year{static_cast<int>(yearIn)} / January / 1;
  // Day 1 adds nothing, hence the minus one. For 2024, day 60 and 3600 seconds: 19723 + 59 = 19782
  // days, giving 1709168400, 01:00 on 29 February.
  const int64_t days = firstOfYear.time_since_epoch().count() + (dayOfYear - 1);
  return days * 86400 + zuluTime;
}

void gf_resetUserAircraftData() {
  auto& data = lf_data();
  {
    std::lock_guard lock(simConnectMutex);
    data.lastUserData = {};
  }
  // This field and the next have no mutex; they rely on the SimClient thread being joined.
  data.userPrevPosition = {};
  data.secondAwaitsSample = false;
  {
    std::lock_guard lock(data.titleMutex);
    // With the stored title empty, the same aircraft's title counts as new in the next run and is
    // shown and logged again.
    data.userTitle.clear();
  }
  {
    std::lock_guard lock(standMutex);
    userStandName.clear();
  }
  userObjectId = INITIAL_USER_OBJECT_ID;
  gf_userAircraft().reset();
}

}  // namespace qhv
