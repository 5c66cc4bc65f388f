// The engine's tick, its pacing of the simulator work, the one-time
// reservation of its vectors and the reset before every run.
#include "engine/traffic_engine.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/handed_tasks.h"
#include "engine/parking_link.h"
#include "engine/sim_calls.h"
#include "engine/traffic_rules.h"
#include "feed/feed_state.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_queue.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_services.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

// Room reserved once per process.
constexpr std::size_t LIVE_RESERVE = 512;
constexpr std::size_t STATIC_RESERVE = 256;
constexpr std::size_t PENDING_ACTIVATIONS_RESERVE = 128;
constexpr std::size_t ADDING_STACK_RESERVE = 64;
constexpr std::size_t GHOST_CALLSIGNS_RESERVE = 64;

// Tick 0 is a multiple of every period, so the first tick runs all the periodic steps. The period
// must not be zero.
bool lf_multipleOf(int32_t tick, int32_t period) { return tick % period == 0; }

// One tick, in the order the engine relies on.
void lf_handleAddingStack(TrafficEngine& engine) {
  gf_trafficRules().handleSimEvents(engine);
  engine.updateAllLive();
  engine.paceSimRequests();
  engine.takeTrafficReports();
  engine.createFromAddingStack();
  engine.periodicSimRequests();
  // Counted last, so that all steps of one tick read the same number.
  engine.tickCount += 1;
}

// The temporary receives the old contents and destroys them at the end of the statement, leaving
// the queue as newly constructed.
template <class QUEUE>
void lf_replaceByEmpty(QUEUE& q) {
  QUEUE().swap(q);
}

}  // namespace

void TrafficEngine::tick() { lf_handleAddingStack(*this); }

void TrafficEngine::updateAllLive() {
  auto& rules = gf_trafficRules();
  bool takeOut = false;
  // The call stands to the left of ||, because the other way round the first aircraft to be taken
  // out would stop the update of all those after it.
  for (auto& aircraft : liveAircraft) takeOut = rules.updateLiveAc(*this, aircraft) || takeOut;
  // Marked aircraft leave in one pass after the loop, so the loop never erases from the vector it
  // walks. The survivors move up, which invalidates pointers obtained earlier from findLive.
  if (takeOut) std::erase_if(liveAircraft, [](const LiveAircraft& a) { return a.erase || a.withdrawn; });
  handOverPositions();
}

void TrafficEngine::handOverPositions() {
  auto& queues = gf_simWorkQueues();
  std::unique_lock lock(simConnectMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // When the mutex is taken, the frame rate decides: at 50 fps or less this tick's positions are
    // dropped, above it the thread waits. Without an exchange the same back buffer is filled again
    // next tick, so it must be emptied or two ticks' positions would mix.
    if (frameRate.load() <= WAIT_FOR_FRAME_ABOVE_FPS) {
      // The simulator keeps this object's previous position; nothing waits.
      queues.backBuffer().clear();
      return;
    }
    lock.lock();
  }
  // Both ways here hold the mutex, by the first attempt or by the wait.
  queues.exchangePositionBuffers();
}

void TrafficEngine::paceSimRequests() {
  const int32_t tick = tickCount.load();
  // Creations sit behind this return as well, which works because their period of 50 ticks is a
  // multiple of 10: tick 60 does a removal only, tick 100 a removal and a creation. With a
  // creation period of 25, only every second one would happen.
  if (!lf_multipleOf(tick, REMOVAL_PERIOD_TICKS)) return;
  if (!removalQueue.empty()) {
    {
      std::lock_guard lock(simConnectMutex);
      gf_simWorkQueues().simRemovalQueue.push_back(removalQueue.front());
    }
    removalQueue.pop_front();
  }
  if (!lf_multipleOf(tick, CREATION_PERIOD_TICKS)) return;
  if (!liveCreationQueue.empty()) {
    liveCreationQueue.front().enqueue();
    liveCreationQueue.pop_front();
    // Live aircraft go first: while one is waiting, neither a static creation nor a new parking
    // allocation gets a turn.
    return;
  }
  if (!staticCreationQueue.empty()) {
    staticCreationQueue.front().enqueue();
    staticCreationQueue.pop_front();
  }
  // Reached with or without a static creation just sent, but only when no live one was waiting.
  auto& parking = gf_parkingLink();
  if (parking.hasParkCandidates()) parking.allocateStatic();
}

void TrafficEngine::takeTrafficReports() {
  auto& rules = gf_trafficRules();
  gf_trafficQueue().take(REPORTS_PER_TICK,
                         [this, &rules](TrafficReport&& report) { rules.trafficIntake(*this, std::move(report)); });
}

void TrafficEngine::createFromAddingStack() {
  if (AddingStack.empty()) return;
  const uint32_t hexid = AddingStack.back();
  // The hexid is used up before the lookup, so an aircraft that has gone or has no callsign is not
  // tried again from this entry. At most one entry is handled per tick.
  AddingStack.pop_back();
  const LiveAircraft* aircraft = findLive(hexid);
  if (!aircraft) return;
  if (aircraft->callsign.empty()) {
    gf_logWarning(fmt::format("{} {} objectid = 0?", "lf_handleAddingStack", aircraft->logText()));
    return;
  }
  CreationRequest request;
  request.position.latitude = aircraft->latitude;
  request.position.longitude = aircraft->longitude;
  request.position.altitude = aircraft->altitude;
  // The three angles are converted from radians to degrees; latitude and longitude are passed on
  // unchanged.
  request.position.pitch = aircraft->pitch * RAD_TO_DEG;
  request.position.bank = aircraft->bank * RAD_TO_DEG;
  request.position.heading = aircraft->heading * RAD_TO_DEG;
  // The oldest queued position decides between air and ground; the aircraft's own flag counts only
  // when nothing is queued.
  const bool airborne = aircraft->positions.empty() ? !aircraft->onGround : aircraft->positions.front().airborne;
  request.position.onGround = airborne ? 0 : 1;
  request.position.airspeed = 0;
  request.callsign = aircraft->callsign;
  request.liveryTitle = std::string(aircraft->liveryTitle);
  request.hexid = aircraft->hexid;
  liveCreationQueue.push_back(std::move(request));
}

void TrafficEngine::periodicSimRequests() {
  const int32_t tick = tickCount.load();
  // During a flare the nearby request comes every 20 ticks, or 200 ms, instead of every 100 ticks,
  // or one second.
  const int32_t nearbyPeriod = flareActive ? NEARBY_FLARE_PERIOD_TICKS : NEARBY_PERIOD_TICKS;
  if (lf_multipleOf(tick, nearbyPeriod)) {
    std::lock_guard lock(simConnectMutex);
    // With the error flag set, && stops before the call, so no further request is sent and no
    // further warning logged.
    if (!gf_run().simConnectError &&
        !gf_simConnectCalls().requestNearbyAircraft(static_cast<uint32_t>(rangeMeters.load()))) {
      gf_logWarning("SimConnect request ac within range fails");
      gf_simConnectRequestError();
    }
  }
  if (lf_multipleOf(tick, USER_PERIOD_TICKS)) {
    auto& services = gf_services();
    services.feed->sendUserPosition();
    services.simLink->requestUserAircraft();
  }
}

void TrafficEngine::reserveTrafficVectors() {
  // Later calls return here, so the reservation happens once however many runs follow.
  if (reserved_) return;
  reserved_ = true;
  liveAircraft.reserve(LIVE_RESERVE);
  staticAircraft.reserve(STATIC_RESERVE);
  AddingStack.reserve(ADDING_STACK_RESERVE);
  ghostCallsigns.reserve(GHOST_CALLSIGNS_RESERVE);
  {
    // These two vectors are touched under simEventMutex, unlike the ones above, which belong to
    // the control thread alone.
    std::lock_guard lock(simEventMutex);
    simEvents.reserve(SIM_EVENTS_RESERVE);
    pendingActivations.reserve(PENDING_ACTIVATIONS_RESERVE);
  }
  gf_parkingLink().reserveVectors();
}

// Clearing a vector keeps its capacity, so the room from reserveTrafficVectors serves later runs
// too, and reserved_ stays set. The three pacing queues must be emptied as well, or requests from
// the last run would reach the simulator in the next.
void TrafficEngine::resetTraffic() {
  gf_parkingLink().resetForRun();
  gf_trafficReader().setReferenceElevation(std::nullopt);
  {
    std::lock_guard lock(simEventMutex);
    simEvents.clear();
    pendingActivations.clear();
  }
  ghostCallsigns.clear();
  AddingStack.clear();
  lf_replaceByEmpty(removalQueue);
  lf_replaceByEmpty(liveCreationQueue);
  lf_replaceByEmpty(staticCreationQueue);
  gf_trafficQueue().clear();
  staticAircraft.clear();
  liveAircraft.clear();
  flareActive = false;
  gf_run().parkingBusy = false;
  qnh = STANDARD_QNH_HPA;
  gf_run().weekNow = WeekTime{0, 0};
}

// A linear search. The pointer leads into liveAircraft and holds only until that vector grows or
// is compacted.
LiveAircraft* TrafficEngine::findLive(uint32_t hexid) {
  auto it = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                         [hexid](const LiveAircraft& a) { return a.hexid == hexid; });
  return it == liveAircraft.end() ? nullptr : &*it;
}

int TrafficEngine::movingCount() const {
  return static_cast<int>(std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft& a) {
    return a.simState == SimState::active && a.phase != FlightPhase::parked;
  }));
}

TrafficEngine& gf_trafficEngine() {
  static TrafficEngine engine;
  return engine;
}

}  // namespace qhv
