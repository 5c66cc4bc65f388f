// The engine's tick, its pacing of the simulator work, the one-time
// reservation of its vectors and the reset before every run.
#include "traffic/traffic_engine.h"

#include <algorithm>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "aircraft/user_aircraft.h"
#include "feed/feed_state.h"
#include "feed/qnh_reader.h"
#include "feed/realtraffic_link.h"
#include "feed/traffic_queue.h"
#include "feed/traffic_reader.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/creation_failures.h"
#include "liveries/livery_indexes.h"
#include "parking/park_airport_service.h"
#include "parking/static_parking_program.h"
#include "removal/removal_rules.h"
#include "shell/run_state.h"
#include "simlink/sim_calls.h"
#include "simlink/user_aircraft_data.h"
#include "traffic/live_update.h"
#include "traffic/takeoff_landing.h"
#include "traffic/sim_event_handling.h"
#include "traffic/traffic_intake.h"

namespace qhv {

namespace {

// Room reserved once per process.
constexpr std::size_t LIVE_RESERVE = 512;
constexpr std::size_t STATIC_RESERVE = 256;
constexpr std::size_t PENDING_ACTIVATIONS_RESERVE = 128;
constexpr std::size_t ADDING_STACK_RESERVE = 64;
constexpr std::size_t GHOST_CALLSIGNS_RESERVE = 64;
constexpr std::size_t PARKED_LIVE_RESERVE = 64;

// Tick 0 is a multiple of every period, so all periodic work falls due on it. The period must not
// be 0.
bool lf_multipleOf(int32_t tick, int32_t period) { return tick % period == 0; }

// Swapping with a temporary empties the queue and also lets go of its storage, which is destroyed
// with the temporary.
template <class QUEUE>
void lf_replaceByEmpty(QUEUE& q) {
  QUEUE().swap(q);
}

// Publishes the positions written during this tick. The exchange happens only under
// `simConnectMutex`, and the way of getting the lock depends on the frame rate.
void lf_handOverPositions() {
  auto& queues = gf_simWorkQueues();
  std::unique_lock lock(simConnectMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // At or below the threshold the tick does not wait for a busy lock and gives up its positions;
    // above it, it waits. The back buffer is emptied so that the next tick does not add to
    // outdated entries.
    if (frameRate.load() <= WAIT_FOR_FRAME_ABOVE_FPS) {
      // The simulator keeps this object's previous position; nothing waits.
      queues.backBuffer().clear();
      return;
    }
    lock.lock();
  }
  queues.exchangePositionBuffers();
}

}  // namespace

// The order carries meaning: simulator answers are taken in before the aircraft are updated, and
// the count rises last, so every step of one tick sees the same number.
void gf_trafficTick(TrafficState& traffic) {
  // The exchange reads and clears the request in one step, so one request causes one withdrawal
  // and one set meanwhile is kept for the next tick.
  if (liveWithdrawalRequested.exchange(false)) withdrawLiveAircraft(traffic);
  handleSimEvents(traffic);
  updateAllLive(traffic);
  paceSimRequests(traffic);
  takeTrafficReports(traffic);
  // Runs after `paceSimRequests`, so a request queued here is sent on a later tick at the
  // earliest.
  createFromAddingStack(traffic);
  periodicSimRequests(traffic);
  traffic.tickCount += 1;
}

void updateAllLive(TrafficState& traffic) {
  bool takeOut = false;
  // The update stands on the left of the `||` on purpose: the other way round, the first true
  // result would stop the updates of all aircraft after it.
  for (auto& aircraft : traffic.liveAircraft) takeOut = updateLiveAc(traffic, aircraft) || takeOut;
  // Recomputed every tick: a go-around or a removal in the flare ends it.
  traffic.flareActive = std::any_of(traffic.liveAircraft.begin(), traffic.liveAircraft.end(), gf_isFlaring);
  // Discarded aircraft are taken out only after the loops, because erasing from the vector while
  // iterating over it would invalidate the iteration.
  if (takeOut) takeOutDiscardedLive(traffic);
  lf_handOverPositions();
}

void paceSimRequests(TrafficState& traffic) {
  const int32_t tick = traffic.tickCount.load();
  if (!lf_multipleOf(tick, REMOVAL_PERIOD_TICKS)) return;
  if (!traffic.removalQueue.empty()) {
    {
      // The lock covers only the hand-over to the shared queue; `traffic.removalQueue` is changed
      // outside it.
      std::lock_guard lock(simConnectMutex);
      gf_simWorkQueues().simRemovalQueue.push_back(traffic.removalQueue.front());
    }
    traffic.removalQueue.pop_front();
  }
  // This is reached only on removal ticks. Creations therefore run on common multiples of both
  // periods: with periods of 4 and 6, for example, on every 12th tick.
  if (!lf_multipleOf(tick, CREATION_PERIOD_TICKS)) return;
  if (!traffic.liveCreationQueue.empty()) {
    traffic.liveCreationQueue.front().enqueue();
    traffic.liveCreationQueue.pop_front();
    // A live creation uses up the slot: static creations and `allocateStatic` wait until the live
    // queue is empty.
    return;
  }
  if (!traffic.staticCreationQueue.empty()) {
    traffic.staticCreationQueue.front().enqueue();
    traffic.staticCreationQueue.pop_front();
  }
  if (gf_hasParkCandidates()) allocateStatic();
}

void takeTrafficReports(TrafficState& traffic) {
  gf_trafficQueue().take(REPORTS_PER_TICK,
                         [&traffic](TrafficReport&& report) { trafficIntake(traffic, std::move(report)); });
}

void createFromAddingStack(TrafficState& traffic) {
  if (traffic.AddingStack.empty()) return;
  // The newest entry goes first, one per tick at most. It is popped before the checks, so a
  // rejected hexid is not tried again from here.
  const uint32_t hexid = traffic.AddingStack.back();
  traffic.AddingStack.pop_back();
  // The stack holds hexids rather than pointers because the vector of live aircraft can change
  // between push and pop; the record is looked up afresh.
  const LiveAircraft* aircraft = traffic.findLive(hexid);
  // Removed or withdrawn meanwhile: no request.
  if (!aircraft || aircraft->simState != SimState::adding2sim || aircraft->withdrawn) return;
  if (aircraft->callsign.empty()) {
    gf_logWarning(fmt::format("{} {} objectid = 0?", "lf_handleAddingStack", aircraft->logText()));
    return;
  }
  CreationRequest request;
  request.position.latitude = aircraft->latitude;
  request.position.longitude = aircraft->longitude;
  request.position.altitude = aircraft->altitude;
  // The record keeps its attitude in radians while the request takes degrees; latitude and
  // longitude are in degrees already.
  request.position.pitch = aircraft->pitch * RAD_TO_DEG;
  request.position.bank = aircraft->bank * RAD_TO_DEG;
  request.position.heading = aircraft->heading * RAD_TO_DEG;
  // The first reported position decides between air and ground; the aircraft's own flag is used
  // only when no position is left.
  const bool airborne = aircraft->positions.empty() ? !aircraft->onGround : aircraft->positions.front().airborne;
  request.position.onGround = airborne ? 0 : 1;
  request.position.airspeed = 0;
  request.callsign = aircraft->callsign;
  request.liveryTitle = gf_simulatorTitle(aircraft->liveryTitle);  // the form of the title's aircraft.cfg
  request.hexid = aircraft->hexid;
  traffic.liveCreationQueue.push_back(std::move(request));
}

// Widens the request so that it reaches the aircraft still being created, live or static. Without
// a known user position, or with none being created, the configured range is returned.
uint32_t nearbyRequestRadiusM(const TrafficState& traffic, const UserPosition& user) {
  const double rangeM = rangeMeters.load();
  if (!user.known()) return static_cast<uint32_t>(rangeM);
  const LatLon here{user.latitude_DEG, user.longitude_DEG};
  // A negative start value marks "none found", since a real distance can be 0.
  double farthestNm = -1;
  for (const LiveAircraft& a : traffic.liveAircraft)
    if (a.simState == SimState::adding2sim)
      farthestNm = std::max(farthestNm, gf_distanceNm(here, {a.latitude, a.longitude}));
  for (const StaticAircraft& s : traffic.staticAircraft)
    if (s.simState == SimState::adding2sim)
      farthestNm = std::max(farthestNm, gf_distanceNm(here, {s.standLatitude, s.standLongitude}));
  if (farthestNm < 0) return static_cast<uint32_t>(rangeM);
  const double coverM = (farthestNm + CREATION_COVER_MARGIN_NM) * NM_TO_M;
  // The result never falls below the configured range: a cover of 5,000 m with a range of 20,000 m
  // gives 20,000. The inner maximum keeps the upper bound from dropping below the lower one, which
  // std::clamp does not allow.
  return static_cast<uint32_t>(std::clamp(coverM, rangeM, std::max(rangeM, MAX_NEARBY_RADIUS_M)));
}

void periodicSimRequests(TrafficState& traffic) {
  const int32_t tick = traffic.tickCount.load();
  const int32_t nearbyPeriod = traffic.flareActive ? NEARBY_FLARE_PERIOD_TICKS : NEARBY_PERIOD_TICKS;
  if (lf_multipleOf(tick, nearbyPeriod)) {
    // The radius is worked out before the lock is taken, so the loops over all aircraft do not
    // hold up other users of the mutex.
    const uint32_t radiusM = nearbyRequestRadiusM(traffic, gf_run().userPosition());
    std::lock_guard lock(simConnectMutex);
    // With an error already noted the request is not made, and no further failure is reported.
    if (!gf_run().simConnectError && !gf_simConnectCalls().requestNearbyAircraft(radiusM)) {
      gf_logWarning("SimConnect request ac within range fails");
      gf_simConnectRequestError();
    }
  }
  if (lf_multipleOf(tick, USER_PERIOD_TICKS)) {
    gf_sendUserPosition();
    UserAircraft sample;
    gf_requestUserAircraft(sample);
    // The same sample goes into both stores, so the spawning rules and the radius calculation work
    // from one user position.
    gf_userAircraft().setPosition(sample);
    gf_run().setUserPosition({sample.latitude, sample.longitude, sample.altitude});
  }
}

// The flag makes later calls return at once. Reserving does not limit the vectors; it only spares
// them reallocations up to these sizes.
void reserveTrafficVectors(TrafficState& traffic) {
  if (traffic.vectorsReserved) return;
  traffic.vectorsReserved = true;
  traffic.liveAircraft.reserve(LIVE_RESERVE);
  traffic.staticAircraft.reserve(STATIC_RESERVE);
  traffic.AddingStack.reserve(ADDING_STACK_RESERVE);
  traffic.ghostCallsigns.reserve(GHOST_CALLSIGNS_RESERVE);
  parkedLiveList.reserve(PARKED_LIVE_RESERVE);
  {
    // The event list is filled by another thread, so even reserving, which may move its elements,
    // needs the mutex.
    std::lock_guard lock(simEventMutex);
    simEvents.reserve(SIM_EVENTS_RESERVE);
    traffic.pendingActivations.reserve(PENDING_ACTIVATIONS_RESERVE);
  }
  gf_parkAirport().parkStands.reserve(PARK_STANDS_RESERVE);
  gf_reserveParkingVectors();
}

// Brings parking, feed, queues and aircraft back to an empty state. Clearing the vectors keeps
// their reserved room, so `vectorsReserved` rightly stays set; the tick count is not touched here
// either.
void resetTraffic(TrafficState& traffic) {
  gf_parkAirport().resetForRun();
  gf_resetParkingForRun();
  gf_trafficReader().setReferenceElevation(std::nullopt);
  {
    // Events and waiting activations are emptied under one lock, so no answer from the previous
    // run is left beside a cleared list.
    std::lock_guard lock(simEventMutex);
    simEvents.clear();
    traffic.pendingActivations.clear();
  }
  traffic.ghostCallsigns.clear();
  traffic.AddingStack.clear();
  traffic.twinCheckQueue.clear();
  gf_creationFailures().resetForRun();
  lf_replaceByEmpty(traffic.removalQueue);
  lf_replaceByEmpty(traffic.liveCreationQueue);
  lf_replaceByEmpty(traffic.staticCreationQueue);
  gf_trafficQueue().clear();
  traffic.staticAircraft.clear();
  traffic.liveAircraft.clear();
  parkedLiveList.clear();
  // A withdrawal requested but not yet carried out is dropped; otherwise the first tick of the new
  // run would act on it.
  liveWithdrawalRequested = false;
  traffic.flareActive = false;
  gf_run().parkingBusy = false;
  qnh = STANDARD_QNH_HPA;
  gf_run().weekNow = WeekTime{0, 0};
}

}  // namespace qhv
