// The drain of the simulator events, the activation of created objects, the
// removals the simulator confirms, and the livery respawn.
#include "traffic/sim_event_handling.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/creation_failures.h"
#include "parking/static_parking_program.h"
#include "removal/removal_rules.h"
#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "simlink/flight_plans.h"
#include "simlink/sim_calls.h"
#include "simlink/user_aircraft_data.h"
#include "traffic/takeoff_landing.h"

namespace qhv {

namespace {

// A hundred-millionth of a degree is about 1 mm of latitude, so liveryRespawn takes two places as
// the same only when they are practically identical.
constexpr double SAME_POSITION_DEG = 1e-8;
constexpr double HIGH_LIGHTS_BELOW_FT = 10000.0;
constexpr double CABIN_LIGHTS_ABOVE_GROUND_FT = 2000.0;
// Marks a finished pending entry in its spare field. The field otherwise counts up from 0, so -1
// cannot be mistaken for a count.
constexpr int32_t DONE = -1;
// With RANDOM on, a parked aircraft's cabin is lit nine times in ten.
constexpr int CABIN_LIT_OUT_OF_TEN = 9;

bool lf_logOn() { return LOG.value.load(); }

void lf_event(int32_t objectId, SimClientEvent event, int32_t data) { gf_queueEvent({objectId, event, data}); }

// The first queued report decides; onGround counts only when the queue is empty. After a livery
// respawn the front report carries the old object's state, so the new object is set up to match
// it.
bool lf_airborne(const LiveAircraft& a) { return a.positions.empty() ? !a.onGround : a.positions.front().airborne; }

// The aircraft stands on the ground where it was created.
void lf_parkCreated(TrafficState& traffic, LiveAircraft& a) {
  a.onGround = true;
  a.verticalStep = 0;
  if (a.phase == FlightPhase::parked) {
    a.arrival = gf_run().weekNow.load();
    if (lf_logOn()) gf_log(fmt::format("{:8}: {:8} parks", standLabel(a.standNumber), a.callsign));
    gf_staticParking().dropCandidatesOn(a.standNumber);
    for (auto& s : traffic.staticAircraft) {
      // A static whose own creation is still under way is not active and is passed over here.
      if (s.standNumber != a.standNumber || s.simState != SimState::active) continue;
      if (lf_logOn())
        gf_log(fmt::format("{:8}: {:8} parks over static {} \x97 static will be removed", standLabel(a.standNumber),
                           a.callsign, s.callsign));
      removeAircraftFromSim(traffic, s);
      // Ends the loop right after the removal, so it does not go on through a list the call may
      // have changed. At most one static is removed per parking aircraft.
      break;
    }
  }
  // At 1 or below lf_groundData accepts a touchdown; above 1 it keeps an aircraft at ground height
  // even while onGround is false.
  a.rotationCountdown = 1;
}

// Needs a.objectId for both the file name and the call, so it has to run after requestStaticCg has
// stored it. Without both airports no plan is written and flightPlanWritten keeps its value.
void lf_createFlightPlan(LiveAircraft& a) {
  if (a.origin.empty() || a.destination.empty()) return;
  const std::filesystem::path path = gf_flightPlanFolder() / gf_flightPlanPath(a.objectId);
  bool given = false;
  if (gf_writeFlightPlan(path, a)) {
    // Taken after the file is written, so disk work does not hold up other users of the
    // connection.
    std::lock_guard lock(simConnectMutex);
    given = gf_simConnectCalls().setFlightPlan(a.objectId, path.string());
  }
  a.flightPlanWritten = given;
  if (!given) gf_logWarning(fmt::format("{} creating a flight plan failed", a.shortText()));
}

void lf_allLightsToggle(int32_t objectId) {
  std::lock_guard lock(simConnectMutex);
  // Read under the lock: once the connection is marked as failed, no further event goes out on it.
  if (gf_run().simConnectError) return;
  if (!gf_simConnectCalls().transmitEvent({objectId, SimClientEvent::ALL_LIGHTS_TOGGLE, 0})) {
    gf_logWarning("SimConnect gf_allLightsToggle fails");
    gf_simConnectRequestError();
  }
}

// After its activation an aircraft marked meanwhile for removal goes; the
// mark is cleared first, or the removal would do nothing.
void lf_removeIfMarked(TrafficState& traffic, SimAircraft& a) {
  if (!a.removeWhenCreated) return;
  a.removeWhenCreated = false;
  removeAircraftFromSim(traffic, a);
}

// An object created for a record that is gone (timed out or taken out while
// its creation was on its way) would stay in the simulator with no one to
// move or remove it: it is removed.
void lf_removeUnowned(TrafficState& traffic, const SimEvent& e, std::string_view kind, std::string_view why) {
  gf_logWarning(fmt::format("{} {} created as object {} {}, object removed", kind, e.hexidOrOnGround, e.objectId, why));
  // Works on the object id alone, since there is no record whose state could be changed.
  traffic.removalQueue.push_back(e.objectId);
}

// One pending entry; true when it is done.
bool lf_advance(TrafficState& traffic, SimEvent& e) {
  // One counter, spare, serves both waits, so passes counted while the record existed also count
  // toward the orphan limit. The two tests differ by one: with a limit of 3, an orphan goes on the
  // third call (1, 2, 3), while a record with an owner waits through three calls (0, 1, 2) and is
  // activated on the fourth.
  if (e.kind == SimEventKind::static_created) {
    StaticAircraft* s = traffic.findStatic(e.hexidOrOnGround);
    if (!s) {
      if (++e.spare < ORPHAN_ACTIVATION_TICKS) return false;
      lf_removeUnowned(traffic, e, "static", "is gone, activation dropped");
      return true;
    }
    if (e.spare < ACTIVATION_TICKS) {
      ++e.spare;
      return false;
    }
    // The id must be stored before shutDownParked, which addresses its events and lights to
    // a.objectId. For a static this is the first place it is set; a live aircraft got its id in
    // requestStaticCg.
    s->objectId = e.objectId;
    s->simState = SimState::active;
    shutDownParked(*s);
    if (lf_logOn()) gf_log(fmt::format("{:8}: {:8} parked", standLabel(s->standNumber), s->callsign));
    lf_removeIfMarked(traffic, *s);
    return true;
  }
  LiveAircraft* a = traffic.findLive(e.hexidOrOnGround);
  if (!a) {
    if (++e.spare < ORPHAN_ACTIVATION_TICKS) return false;
    lf_removeUnowned(traffic, e, "live", "is gone, activation dropped");
    return true;
  }
  if (e.spare < ACTIVATION_TICKS) {
    // Each toggle is sent once, because spare passes each count a single time. A second toggle
    // undoes the first.
    if (e.spare == FIRST_TOGGLE_COUNT || e.spare == SECOND_TOGGLE_COUNT) lf_allLightsToggle(e.objectId);
    ++e.spare;
    return false;
  }
  activateLive(*a);
  lf_removeIfMarked(traffic, *a);
  return true;
}

// In this event hexidOrOnGround is the ground flag and not an id, so the record is found by its
// object id. Field a is the ground's altitude, b the height above it.
void lf_groundData(TrafficState& traffic, const SimEvent& e) {
  LiveAircraft* a = traffic.findLiveByObjectId(e.objectId);
  if (!a) return;
  const bool reportsGround = e.hexidOrOnGround != 0;
  // The take-off phase and a running rotation are left out: wheels that still report ground there
  // are not a landing and must not put the aircraft back on the ground.
  if (reportsGround && !a->onGround && a->rotationCountdown <= 1 && a->simState != SimState::removingfromsim &&
      a->phase != FlightPhase::take_off) {
    // Touchdown.
    if (a->flareStage > 0 || a->landing) {
      easeToGround(traffic, *a);
    } else {
      gf_easeAttitudeToGround(*a);
    }
    a->onGround = true;
    a->verticalStep = 0;
    a->rotationCountdown = 1;
  }
  a->aboveGround = e.b;
  // Tested after the touchdown above, so the event that lands the aircraft also sets its height.
  // Ground at 1200 ft and a staticCgHeight of 9 ft give 1209 ft. In free flight the altitude is
  // left alone.
  if (a->onGround || a->rotationCountdown > 1) a->altitude = a->staticCgHeight + e.a;
}

// A refused creation: the livery is remembered and the record goes.
void lf_creationFailed(TrafficState& traffic, const SimEvent& e) {
  const uint32_t id = e.hexidOrOnGround;
  // Ids above STATIC_ID_LIMIT belong to live aircraft, the rest to statics, so the id alone tells
  // which list to search.
  if (id > STATIC_ID_LIMIT) {
    auto& live = traffic.liveAircraft;
    auto it = std::find_if(live.begin(), live.end(), [id](const LiveAircraft& a) { return a.hexid == id; });
    if (it == live.end()) return;
    // Copied because the slot is overwritten by the last record before gf_creationFailed needs the
    // data. The stand is released first, while the slot still holds the refused aircraft. Filling
    // the gap from the end changes the order of the list, so indexes and pointers into it do not
    // survive.
    const LiveAircraft refused = *it;
    releaseHeldStand(traffic, *it);
    *it = std::move(live.back());
    live.pop_back();
    gf_creationFailed(refused);
    return;
  }
  auto& statics = traffic.staticAircraft;
  auto it = std::find_if(statics.begin(), statics.end(), [id](const StaticAircraft& a) { return a.hexid == id; });
  if (it == statics.end()) return;
  const StaticAircraft refused = *it;
  *it = std::move(statics.back());
  statics.pop_back();
  gf_creationFailed(refused);
}

// A creation that never became an object: the record goes, nothing counts
// against its livery.
void lf_creationDropped(TrafficState& traffic, uint32_t id) {
  gf_logWarning(fmt::format("creation of {} (id {}) did not become an object, record taken out", id > STATIC_ID_LIMIT ? "live aircraft" : "static aircraft", id));
  if (id > STATIC_ID_LIMIT) {
    // The state test spares a record with the same id that has already moved past its creation.
    const auto dropped = [id](const LiveAircraft& a) { return a.hexid == id && a.simState == SimState::adding2sim; };
    // Has to come before the erase, as the stands can be found only through the records.
    for (const LiveAircraft& a : traffic.liveAircraft)
      if (dropped(a)) releaseHeldStand(traffic, a);
    std::erase_if(traffic.liveAircraft, dropped);
  } else {
    std::erase_if(traffic.staticAircraft,
                  [id](const StaticAircraft& a) { return a.hexid == id && a.simState == SimState::adding2sim; });
  }
}

}  // namespace

void handleSimEvents(TrafficState& traffic) {
  // Held for the whole drain, while functions called from here also take simConnectMutex. Code
  // that needs both must take them in this order, or two threads can block each other.
  std::lock_guard lock(simEventMutex);
  for (const SimEvent& e : simEvents) {
    switch (e.kind) {
      case SimEventKind::live_created: {
        LiveAircraft* a = traffic.findLive(e.hexidOrOnGround);
        // A second object for an aircraft that already has one also ends here, because its record
        // is no longer adding2sim. The comparison with the user's id keeps the user aircraft out
        // of the removal queue.
        if (!a || a->simState != SimState::adding2sim) {
          // This call stores the object id that the steps below rely on. When it returns false,
          // nothing is queued for activation.
          if (e.objectId > userObjectId.load()) lf_removeUnowned(traffic, e, "live", "has no creation waiting for it");
        } else if (requestStaticCg(*a, e)) {
          SimEvent pending = e;
          // From here on spare is the wait counter of lf_advance and must start at 0, whatever the
          // event carried.
          pending.spare = 0;
          traffic.pendingActivations.push_back(pending);
          if (!lf_airborne(*a)) lf_parkCreated(traffic, *a);
          lf_createFlightPlan(*a);
        }
        break;
      }
      case SimEventKind::static_created: {
        // The record is not looked up yet; lf_advance does that on each pass and gives a missing
        // one time to appear.
        SimEvent pending = e;
        pending.spare = 0;
        traffic.pendingActivations.push_back(pending);
        break;
      }
      case SimEventKind::removed:
        objectRemoved(traffic, e.objectId);
        break;
      case SimEventKind::ground_data:
        lf_groundData(traffic, e);
        break;
      case SimEventKind::static_cg:
        if (LiveAircraft* a = traffic.findLiveByObjectId(e.objectId)) takeStaticCg(*a, e.a, e.b);
        break;
      case SimEventKind::creation_failed:
        lf_creationFailed(traffic, e);
        break;
      case SimEventKind::creation_dropped:
        lf_creationDropped(traffic, e.hexidOrOnGround);
        break;
      default:
        break;
    }
  }
  simEvents.clear();
  // Entries queued in the loop above get their first count in this same call.
  if (!traffic.pendingActivations.empty()) activatePending(traffic);
}

// True means the object was accepted, not that the request went through: after a failed request
// the creation continues with the staticCgHeight and staticPitch the record already has.
bool requestStaticCg(LiveAircraft& a, const SimEvent& e) {
  // Ids at or below the user's are the user aircraft's own.
  if (e.objectId <= userObjectId.load()) return false;
  a.objectId = e.objectId;
  a.aboveGround = e.b;
  std::lock_guard lock(simConnectMutex);
  if (!gf_run().simConnectError && !gf_simConnectCalls().requestStaticCg(a.objectId)) {
    gf_logWarning("SimConnect request StaticCG fails");
    gf_simConnectRequestError();
  }
  return true;
}

void takeStaticCg(LiveAircraft& a, double cgHeightFt, double pitchRad) {
  // A height out of range leaves the earlier value in place, whereas a pitch out of range is
  // replaced by the default.
  if (cgHeightFt >= MIN_STATIC_CG_FT && cgHeightFt <= MAX_STATIC_CG_FT) a.staticCgHeight = cgHeightFt;
  const double pitchDeg = pitchRad * RAD_TO_DEG;
  // The limits are in degrees but the stored pitch is in radians: 0.05 rad is tested as about 2.86
  // and stored as 0.05.
  a.staticPitch = (pitchDeg <= MIN_STATIC_PITCH_DEG || pitchDeg > MAX_STATIC_PITCH_DEG)
                      ? DEFAULT_STATIC_PITCH_DEG * DEG_TO_RAD
                      : pitchRad;
}

void activatePending(TrafficState& traffic) {
  bool anyDone = false;
  for (SimEvent& e : traffic.pendingActivations) {
    // Finished entries are only marked in the loop and erased after it, so the iteration is not
    // disturbed. Should an exception leave marked entries behind, this skips them on the next
    // call.
    if (e.spare == DONE) continue;
    if (lf_advance(traffic, e)) {
      e.spare = DONE;
      anyDone = true;
    }
  }
  if (anyDone) std::erase_if(traffic.pendingActivations, [](const SimEvent& e) { return e.spare == DONE; });
}

void activateLive(LiveAircraft& a) {
  const int32_t id = a.objectId;
  const bool rotorcraft = a.sizeClass == SizeClass::Rotorcraft;
  if (lf_airborne(a)) {
    lf_event(id, SimClientEvent::ENGINE_AUTO_START, 0);
    if (!rotorcraft) lf_event(id, SimClientEvent::SPOILERS_SET, 0);
    // At 6000 ft and 1500 ft above ground the landing and logo lights are on and the cabin is
    // dark; the cabin is lit from 2000 ft above ground.
    const int32_t low = a.altitude <= HIGH_LIGHTS_BELOW_FT ? 1 : 0;
    gf_queueLights(id, LightValues{.nav = 1, .beacon = 1, .landing = low, .taxi = 0, .strobes = 1, .logo = low,
                                   .cabin = a.aboveGround >= CABIN_LIGHTS_ABOVE_GROUND_FT ? 1 : 0});
  } else {
    if (!rotorcraft) lf_event(id, SimClientEvent::SPOILERS_SET, 0);
    const bool parked = a.phase == FlightPhase::parked;
    int32_t nav = 1;
    if (parked) {
      lf_event(id, SimClientEvent::ENGINE_AUTO_SHUTDOWN, 0);
      nav = NAV_LIGHTS_WHILE_PARKED.value.load() ? 1 : 0;
    } else {
      lf_event(id, SimClientEvent::ENGINE_AUTO_START, 0);
    }
    gf_queueLights(id, LightValues{.nav = nav, .beacon = parked ? 0 : 1, .landing = 0,
                                   .taxi = a.phase == FlightPhase::taxi ? 1 : 0, .strobes = 0, .logo = 1, .cabin = 1});
    a.throttleIndex(rotorcraft ? 4 : 0);
    gf_setFlaps(a, a.phase == FlightPhase::taxi ? 1 : 0);
  }
  a.simState = SimState::active;
}

void shutDownParked(SimAircraft& a) {
  if (a.throttleLevel != 0) a.throttleIndex(0);
  gf_setFlaps(a, 0);
  lf_event(a.objectId, SimClientEvent::ENGINE_AUTO_SHUTDOWN, 0);
  // A cargo stand means a dark cabin, and the draw below is then skipped. Otherwise the cabin is
  // lit, with RANDOM on only for draws 0 to 8 out of 0 to 9.
  int32_t cabin = a.cargoStand ? 0 : 1;
  if (cabin && RANDOM.value.load()) {
    static std::minstd_rand random{std::random_device{}()};
    cabin = static_cast<int>(random() % 10) < CABIN_LIT_OUT_OF_TEN ? 1 : 0;
  }
  gf_queueLights(a.objectId, LightValues{.nav = NAV_LIGHTS_WHILE_PARKED.value.load() ? 1 : 0, .beacon = 0,
                                         .landing = 0, .taxi = 0, .strobes = 0, .logo = 1, .cabin = cabin});
}

void objectRemoved(TrafficState& traffic, int32_t objectId) {
  auto& live = traffic.liveAircraft;
  if (auto it = std::find_if(live.begin(), live.end(), [objectId](const LiveAircraft& a) { return a.objectId == objectId; });
      it != live.end()) {
    // The removal was asked for by liveryRespawn, so the record stays and returns to the buffer
    // state. Id, throttle and flaps described the old object and are reset.
    if (it->simState == SimState::liveryrespawn) {
      it->simState = SimState::buffer;
      it->throttleLevel = SimAircraft::THROTTLE_UNSET;
      it->flapsLevel = SimAircraft::FLAPS_UNSET;
      it->objectId = 0;
      return;
    }
    if (it->flightPlanWritten) {
      // With an error code the removal does not throw when the file is already gone.
      std::error_code ignored;
      std::filesystem::remove(gf_flightPlanFolder() / gf_flightPlanPath(objectId), ignored);
    }
    // The simulator removed it by itself: its stand is free again.
    if (it->standNumber != 0 && it->simState != SimState::removingfromsim) {
      if (Stand* stand = gf_parkAirport().standByNumber(it->standNumber)) stand->occupied = false;
    }
    *it = std::move(live.back());
    live.pop_back();
    return;
  }
  auto& statics = traffic.staticAircraft;
  if (auto it = std::find_if(statics.begin(), statics.end(),
                             [objectId](const StaticAircraft& a) { return a.objectId == objectId; });
      it != statics.end()) {
    *it = std::move(statics.back());
    statics.pop_back();
  }
}

void liveryRespawn(TrafficState& traffic, LiveAircraft& a) {
  try {
    // Guarantees a front element for the lines below.
    if (a.positions.empty()) a.positions.push_back({});
    PositionReport& first = a.positions.front();
    PositionReport c = first;
    if (a.phase == FlightPhase::parked) {
      // A parked aircraft needs no way ahead: its queue is cut to one standing report, and the
      // copy pushed in front differs only in its due tick. The heading is in radians, the track in
      // degrees.
      a.positions.resize(1);
      a.positions.front().stationary = true;
      a.positions.front().track = a.heading * RAD_TO_DEG;
      c = a.positions.front();
    } else {
      // The copy takes the aircraft's present place and goes in front of the old first report,
      // which becomes the next target: P0, P1 turns into C, P0, P1.
      c.latitude = a.latitude;
      c.longitude = a.longitude;
      c.altitude = a.altitude;
      c.bank = a.bank;
      c.bankValid = true;
      // The new object appears as the old one is: in the air when it flies,
      // whatever the report it came from said.
      c.airborne = !a.onGround;
      // If the aircraft is already at the old first report, the segment from the copy to it has no
      // length and is marked as standing.
      first.stationary = std::abs(first.latitude - a.latitude) <= SAME_POSITION_DEG &&
                         std::abs(first.longitude - a.longitude) <= SAME_POSITION_DEG;
    }
    c.dueTick = traffic.tickCount.load() + 1;
    a.positions.push_front(c);
    // objectRemoved recognises the respawn by this state; with another one it would delete the
    // record. The object id stays until then, since the confirmation is matched by it.
    a.simState = SimState::liveryrespawn;
    a.savedHeading = a.heading;
    a.savedHeadingValid = true;
    if (a.objectId != 0)
      traffic.removalQueue.push_back(a.objectId);
    else
      gf_logWarning(fmt::format("{} removing act {} with objectid=0 ?", "liveryRespawn", a.logText()));
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: {}", "liveryRespawn", e.what()));
  }
}

}  // namespace qhv
