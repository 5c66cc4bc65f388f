// The run: its start sequence, the 10 ms step, the one-second work and the
// 15-second scheduler. Everything here runs on the control thread; the window
// reaches it only through the request flags of the run state.
#include "shell/run_loop.h"

#include <cmath>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/stop_flags.h"
#include "foundation/traffic_time.h"
#include "platform/timer_resolution.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/scheduler.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

using std::chrono::milliseconds;

// Drives a run from its start to its stop. runTrafficLoop starts the services, waits for the user
// aircraft, opens the feed and hands mainLoopStep to the deadline loop. While the flight runs,
// each step ticks the engine; when secondTickFlag is up, secondTick follows, and then the jobs the
// scheduler names for secondCounter. The window's requests lie as flags in gf_run() and are
// cleared here once taken up. Waits are cut into slices so that gf_stopping() ends them early.
constexpr int pausedSlowPeriod_TICKS = 100;
// Minutes from one automatic parking recalculation to the next.
constexpr int parkingRenewal_MIN = 20;
// Number of 100 ms waits for the first traffic: 150 of them make about 15 seconds.
constexpr int firstTrafficWaits = 150;

// Sleeps period in slices of at most 100 ms; false when a stop flag ended it.
bool lf_sleepUnlessStopping(StepClock::Duration period) {
  auto& clock = gf_stepClock();
  const auto end = clock.now() + period;
  // The stop flag is tested before the time, so a stop gives false even when the period has just
  // run out.
  while (!gf_stopping()) {
    const auto now = clock.now();
    if (now >= end) return true;
    // The end is fixed beforehand and min cuts the last slice: 250 ms are slept as 100, 100 and
    // 50.
    clock.sleepUntil(std::min(end, now + milliseconds(100)));
  }
  return false;
}

bool lf_due(const ScheduledSet& due, ScheduledWork work) { return due.test(static_cast<size_t>(work)); }

// The nine controls that a parking recalculation disables.
void lf_enableParkingControls(bool enabled) {
  const ParameterControl* controls[] = {&parking_percentage, &WEEK,          &PARK_SOFT,           &MAX_FIT_FL,   &MAX_PARK_SEL,
                                        &MAX_LIVE_SEL,       &FLUSH_STATIC_BUTTON, &NOW_BUTTON, &REREAD_BUTTON};
  for (const auto* control : controls) control->enable(enabled);
  gf_invalidateBand(Band::controlPanel);
}

// The simulator time in Unix seconds as the run last received it.
double lf_simTime() { return gf_run().simTimeUnix_S.load(); }

void lf_parkingCountdownMinute() {
  auto& run = gf_run();
  run.parkingCountdown_MIN -= 1;
  // Copied before the reload below, so the display gets 0 at the end and not 20; the painter shows
  // no countdown for 0.
  gf_display().parkingCountdownShown = run.parkingCountdown_MIN.load();
  gf_invalidateBand(Band::controlPanel);
  if (run.parkingCountdown_MIN > 0) return;
  // Reloaded before the conditions are tested: a renewal that is skipped now gets its next chance
  // 20 minutes later, not in the next minute.
  run.parkingCountdown_MIN = parkingRenewal_MIN;
  if (run.parkAirportLoaded && !INITIAL_LOAD_ONLY.value && !run.parkingBusy && !run.reqParkingUpdate)
    requestParkingUpdate();
}

}  // namespace

// Aims at deadlines one stepPeriod apart instead of sleeping a fixed time after each step, so the
// work does not lengthen the period: a step of 3 ms leaves about 7 of 10 ms to sleep.
void gf_runDeadlineLoop(StepClock& clock, const std::function<bool()>& step,
                        const std::function<bool()>& secondArrived) {
  auto deadline = clock.now() + stepPeriod;
  while (step()) {
    // With less than 1 ms left, or when already late, the next step follows at once, which lets
    // the loop catch up.
    if (deadline - clock.now() >= milliseconds(1)) clock.sleepUntil(deadline);
    // A new second restarts the schedule from now and drops any backlog. The flag is only read
    // here; mainLoopStep clears it.
    if (secondArrived()) deadline = clock.now();
    deadline += stepPeriod;
  }
}

void runTrafficLoop() {
  auto& run = gf_run();
  auto& display = gf_display();
  auto& services = gf_services();

  display.linkIndicator = false;
  display.simConnected = false;
  gf_invalidateBand(Band::infoPanel);

  // Vectors, lists and queues have to be in place before the simulator link starts.
  services.engine->reserveTrafficVectors();
  services.liveries->reserveMatchingLists();
  services.simLink->initQueues(P3D_VERSION.value);
  services.simLink->start();

  if (!waitForUserAircraft()) return;

  // The range depends on the user's position, so this has to follow waitForUserAircraft. The
  // choice box is disabled because the value is now set automatically.
  if (AUTO_RANGE.value) {
    gf_autoRange();
    RANGE.enable(false);
  }
  if (run.realTrafficOnThisPc && !AEROWINX.value) {
    services.feed->startLinkServer(PORT_NUMBER.value.get());
  } else {
    display.linkIndicator = true;
    gf_invalidateBand(Band::infoPanel);
  }
  if (gf_stopping()) return;

  display.rtLampIdle = false;
  gf_invalidateBand(Band::infoPanel);
  if (AEROWINX.value) {
    rtProfessional = false;
  } else {
    // rtProfessional is read after the handshake, and it decides whether simulator time is sent
    // here and in the 15-second work.
    services.feed->rtHandshake();
    if (rtProfessional) services.feed->sendSimTime(lf_simTime());
  }
  if (gf_stopping()) return;

  // Intake stays closed while the readers start and the first static parking is worked out; it
  // opens just before the loop begins.
  services.feed->setTrafficIntake(false);
  services.feed->startQnhReader();
  if (!lf_sleepUnlessStopping(std::chrono::seconds(2))) return;
  services.feed->startTrafficReader();
  services.feed->sendUserPosition();
  const auto user = run.userPosition();
  services.feed->setReferencePosition(user.latitude_DEG, user.longitude_DEG);

  // A timestamp whose whole part is 0 counts as no traffic yet. The start goes on in either case,
  // after the first traffic or after the full wait.
  for (int wait = 0; wait < firstTrafficWaits && std::trunc(lastTrafficTimestamp.load()) == 0; ++wait)
    if (!lf_sleepUnlessStopping(milliseconds(100))) return;
  if (std::trunc(lastTrafficTimestamp.load()) == 0) gf_log("No traffic in this region?");

  run.weekNow = gf_weekTimeNow();
  services.parking->updateStaticParking(true);
  services.feed->updateReaderLamps();
  // The scheduler counts from here, so the first 15-second slot is measured from the beginning of
  // the loop and not from the start sequence.
  run.secondCounter = 0;
  run.weekNow = gf_weekTimeNow();
  services.feed->setTrafficIntake(true);
  gf_fillCallsignChoices();
  CS_OID_BUTTON.enable();
  run.inStartUp = false;

  // Held until the function returns, thus for the whole loop: its short sleeps need a finer timer
  // than the usual Windows tick of about 15.6 ms.
  TimerResolutionGuard timerResolution(1);
  gf_runDeadlineLoop(gf_stepClock(), mainLoopStep, [&run] { return run.secondTickFlag.load(); });
}

// Gives true only with the simulator running and the position and ground state known. False means
// a stop or a failed request, and the caller then abandons the start.
bool waitForUserAircraft() {
  auto& run = gf_run();
  auto& simLink = *gf_services().simLink;
  while (!run.simRunning || run.simConnectError) {
    if (!lf_sleepUnlessStopping(milliseconds(100))) return false;
  }
  if (gf_stopping()) return false;

  if (!simLink.requestUserOnGroundEverySecond()) {
    gf_logWarning("SimConnect request ac gnd/air fails");
    gf_simConnectRequestError();
    return false;
  }
  // The ground state comes from the request made once above, while the position is asked for again
  // every 500 ms.
  while (!(run.userGroundKnown && run.userPosition().known())) {
    simLink.requestUserAircraft();
    if (!lf_sleepUnlessStopping(milliseconds(500))) return false;
  }
  simLink.requestUserTitleAndModel();
  // Checks the position once more after the title request, so that the caller does not start from
  // an unknown one.
  while (!run.userPosition().known()) {
    simLink.requestUserAircraft();
    if (!lf_sleepUnlessStopping(milliseconds(200))) return false;
  }
  return !gf_stopping();
}

// The result keeps the deadline loop going: it is false only when the run is stopping.
bool mainLoopStep() {
  auto& run = gf_run();
  auto& services = gf_services();
  if (!run.simRunning || run.simConnectError) {
    flightNotRunning();
    return !gf_stopping();
  }
  services.engine->tick();

  bool expected = true;
  // Tests and clears the flag in one operation, so a given tick is handled once.
  if (!run.secondTickFlag.compare_exchange_strong(expected, false)) return true;
  secondTick();
  if (gf_stopping()) return false;

  // Has to follow secondTick, which advances the counter.
  const auto due = gf_scheduledWorkAt(run.secondCounter);
  if (lf_due(due, ScheduledWork::fifteenSecond)) {
    const auto user = run.userPosition();
    services.feed->setReferencePosition(user.latitude_DEG, user.longitude_DEG);
    if (rtProfessional) services.feed->sendSimTime(lf_simTime());
    services.engine->clearReservedStand();
    reReadParkAirports();
    periodicTasks();
    // Ends the step here, so the smaller jobs below are passed over in a second that belongs to
    // the 15-second work.
    return true;
  }
  if (lf_due(due, ScheduledWork::parkingRefresh) && !run.parkingUpdateRunning)
    services.parking->updateStaticParking(false);
  if (lf_due(due, ScheduledWork::readerLamps)) services.feed->updateReaderLamps();
  if (lf_due(due, ScheduledWork::staticDuplicates)) services.engine->removeStaticDuplicate();
  return true;
}

// Called on every step while the flight is not running. The first call closes the intake, empties
// the position buffers and logs; later calls serve simulator events and do the slow work at
// intervals.
void flightNotRunning() {
  auto& run = gf_run();
  auto& services = gf_services();
  if (!run.flightPaused) {
    services.feed->setTrafficIntake(false);
    run.flightPaused = true;
    run.pausedTicks = pausedSlowPeriod_TICKS;
    services.simLink->clearPositionBuffers();
    gf_log(fmt::format("{} Flight not running", gf_utcClockText()));
  }
  services.engine->handleSimEvents();
  // Counts steps: 100 of 10 ms each make the work below run about once a second.
  if (--run.pausedTicks > 0) return;
  reReadParkAirports();
  services.feed->sendUserPosition();
  run.pausedTicks = pausedSlowPeriod_TICKS;
  refreshCounts();
  run.weekNow = gf_weekTimeNow();
}

void secondTick() {
  auto& run = gf_run();
  auto& engine = *gf_services().engine;
  if (run.flightPaused) {
    run.flightPaused = false;
    gf_log(fmt::format("{} Flight resumed", gf_utcClockText()));
    gf_services().feed->setTrafficIntake(true);
  }
  gf_ageStatus();
  refreshCounts();
  run.weekNow = gf_weekTimeNow();
  run.secondCounter += 1;

  if (auto hexid = engine.nextTwinCheck()) engine.checkStaticTwin(*hexid);

  if (run.reqRemoveAllStatic) {
    engine.removeAllStatic();
    run.reqRemoveAllStatic = false;
    if (!INITIAL_LOAD_ONLY.value) {
      // Switched on after the removal, as otherwise the next countdown would request an update and
      // fill the stands again.
      INITIAL_LOAD_ONLY.value = true;
      INITIAL_LOAD_ONLY.showValue();
    }
  }
  if (run.reqCallsignChoices) {
    gf_invalidateBand(Band::controlPanel);
    engine.fillCallsignChoice();
    run.reqCallsignChoices = false;
  }
  // -1 means no request, because 0 is a valid limit. The exchange takes the value and resets it in
  // one go.
  const int32_t newMaxLive = run.reqLimitLiveCount.exchange(-1);
  if (newMaxLive >= 0) engine.limitLiveCount(newMaxLive);
  if (run.reqResetCallsignChoice.exchange(false)) engine.resetCallsignChoice();
  gf_carryOutWindowRequests();

  engine.avoidCollisions();

  if (run.reqRemoveBlockedCallsign) {
    const std::string blocked = BLOCK_CALLSIGN.value.get();
    if (!blocked.empty()) engine.removeBlockedCallsign(blocked);
    // Cleared even when the field is empty, so the request is not repeated every second.
    run.reqRemoveBlockedCallsign = false;
  }
  if (run.parkingBusy) {
    gf_display().candidateCount = engine.candidateCount();
    gf_invalidateBand(Band::statistics);
  }
}

void gf_carryOutWindowRequests() {
  auto& run = gf_run();
  auto& services = gf_services();
  // -1 means no request, 1 switches the lights on and 0 switches them off.
  const int navLights = run.reqParkedNavLights.exchange(-1);
  if (navLights >= 0) services.engine->setParkedNavLights(navLights == 1);
  if (const auto touch = run.takeParkAirportTouch()) services.parking->touchParkAirport(touch->code, touch->position);
  // The exchange comes first, so the request is used up even if auto range has been switched off
  // in the meantime.
  if (run.reqAutoRange.exchange(false) && AUTO_RANGE.value) gf_autoRange();
}

void periodicTasks() {
  auto& run = gf_run();
  auto& services = gf_services();
  // An update takes two 15-second slots: the first disables the controls and starts collecting
  // callsigns, the second adjusts the parking. The request flag stays set between them and is
  // cleared at the end.
  if (run.reqParkingUpdate) {
    if (!run.parkingUpdateRunning) {
      run.parkingUpdateRunning = true;
      gf_disableParking();
      services.feed->startCallsignCollection();
    } else {
      run.parkingUpdateRunning = false;
      gf_clearError();
      gf_clearStatus();
      if (services.parking->parkAirportSet() && services.parking->parkAirportHasStands())
        services.parking->adjustParking();
      gf_flushLog();
      run.reqParkingUpdate = false;
    }
  }
  auto& display = gf_display();
  // A yellow lamp is checked again in every slot, without waiting for the scheduled lamp update.
  if (display.trafficLamp == lampYellow || display.qnhLamp == lampYellow) services.feed->updateReaderLamps();

  const auto due = gf_scheduledWorkAt(run.secondCounter);
  if (lf_due(due, ScheduledWork::autoRange) && AUTO_RANGE.value) gf_autoRange();
  if (lf_due(due, ScheduledWork::parkingCountdown)) lf_parkingCountdownMinute();
  if (lf_due(due, ScheduledWork::noMatchList)) services.simLink->logNoMatchList();
  if (lf_due(due, ScheduledWork::dailyReset)) {
    // Restarts the schedule; the jobs of this slot were already fixed in due and are not affected.
    run.secondCounter = 0;
    services.liveries->logMatchingSummary();
    services.simLink->clearLiveryCache();
  }
  gf_flushLog();
}

void requestParkingUpdate() {
  gf_disableParking();
  // Time left to the next 15-second slot: counter 37 gives 15 - 7 = 8, and a counter exactly on a
  // slot gives 15, not 0.
  const int32_t seconds = 15 - (gf_run().secondCounter % 15);
  gf_setStatus(fmt::format("{} will update static parking in {} second{} ...", productName, seconds,
                           seconds == 1 ? "" : "s"),
               false);
  gf_run().reqParkingUpdate = true;
}

void gf_disableParking() {
  gf_log("park disabled");
  gf_flushLog();
  gf_run().parkingBusy = true;
  lf_enableParkingControls(false);
}

void gf_enableParking() {
  gf_run().parkingBusy = false;
  gf_display().parkingCountdownShown = 19;
  lf_enableParkingControls(true);
}

void reReadParkAirports() {
  auto& run = gf_run();
  // While parking is busy the request stays set and is tried again at the next call.
  if (!run.reqReRead || run.parkingBusy) return;
  if (auto text = gf_services().parking->checkReservedStand(true)) gf_setStatus(*text, true);
  REREAD_BUTTON.enable();
  DESTINATION.enable();
  run.reqReRead = false;
}

// The tests run from the strongest to the weakest: on the ground 10, above the auto range height
// 100, above the airport height 40. Only below both heights does the distance to the park airport
// count.
int32_t gf_autoRangeFor(bool onGround, double altitudeFt, double parkAirportDistanceNm) {
  if (onGround) return 10;
  if (altitudeFt > AR_ABOVE_HEIGHT.value) return 100;
  if (altitudeFt > AIRP_HEIGHT.value) return 40;
  const double d = parkAirportDistanceNm;
  if (d <= 7) return 10;
  // The margin of 3 joins the fixed values at both ends: just above 7 gives 7 + 3 = 10, just below
  // 37 gives 40. A distance of 20.4 gives 23, which is then snapped.
  if (d < 37) return gf_snapRange(static_cast<int32_t>(std::lround(d)) + 3);
  return 40;
}

void gf_autoRange() {
  auto& run = gf_run();
  const auto user = run.userPosition();
  const double distance =
      gf_services().parking->firstParkAirportDistance_NM(user.latitude_DEG, user.longitude_DEG);
  const int32_t before = RANGE.value;
  gf_setRange(gf_autoRangeFor(run.userOnGround, user.altitude_FT, distance));
  // The control is rewritten only when the stored range really differs from before.
  if (RANGE.value != before) setControlValue(RANGE);
}

void refreshCounts() {
  auto& engine = *gf_services().engine;
  auto& display = gf_display();
  double liveAverage = -1;
  double staticAverage = -1;
  const int parked = engine.parkedCount(liveAverage);
  const int moving = engine.movingCount();
  // Bands are repainted only when a count changes, which spares a repaint every second. The
  // averages are stored each time but do not cause a repaint themselves.
  if (moving != display.movingCount) {
    display.movingCount = moving;
    gf_invalidateBand(Band::infoPanel);
  }
  const int statics = engine.staticCount(staticAverage);
  display.liveAverageParkedHours = liveAverage;
  display.staticAverageParkedHours = staticAverage;
  if (statics != display.staticCount || parked != display.parkedCount) {
    display.staticCount = statics;
    display.parkedCount = parked;
    gf_invalidateBand(Band::statistics);
  }
}

}  // namespace qhv
