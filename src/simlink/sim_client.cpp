// The SimClient thread and the dispatch of the simulator's messages.
#include "simlink/sim_client.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "aircraft/aircraft_records.h"
#include "simlink/sim_calls.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/stop_flags.h"
#include "foundation/user_errors.h"
#include "platform/timer_resolution.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "simlink/sim_connection.h"
#include "aircraft/simconnect_ids.h"
#include "simlink/simconnect_registration.h"
#include "simlink/user_aircraft_data.h"
#include "simlink/work_queue_flush.h"

namespace qhv {

namespace {

using namespace std::chrono_literals;

constexpr const char* CLIENT_NAME = "Quillhaven_P3D";
constexpr auto OPEN_RETRY = 100ms;
// The pump sleeps this long after each dispatch. A 1 ms sleep needs the raised timer resolution
// that lf_pump holds, as the Windows default tick is far coarser.
constexpr auto DISPATCH_PERIOD = 1ms;
constexpr std::size_t JUST_ADDED_RESERVE = 256;
constexpr std::size_t PENDING_CREATIONS_RESERVE = 256;
// In degrees, about 11 m of latitude. A user position within this of zero in both coordinates
// counts as not yet received.
constexpr double NEAR_ZERO_DEG = 0.0001;
// Nearby aircraft higher than this above the ground give no ground data.
constexpr double GROUND_DATA_MAX_HEIGHT_FT = 2500;

// Simulators that also connect through SimConnect but are not Prepar3D.
constexpr std::string_view otherSimulators[] = {"KittyHawk", "SunRise"};

// A message of type M when the buffer holds one; nullptr when it is short.
template <class M>
const M* lf_as(const SIMCONNECT_RECV* pData, DWORD cbData) {
  // Both sizes are checked, the count handed to the callback and the size the message states of
  // itself; if either is short, reading an M would run past the data.
  if (cbData < sizeof(M) || pData->dwSize < sizeof(M)) return nullptr;
  return static_cast<const M*>(pData);
}

// The packed values of a data answer and their byte count.
struct DataView {
  // Points into the message buffer and owns nothing, so a view must not be kept beyond the
  // dispatch of its message. The default is an empty view with a null pointer.
  const std::byte* bytes = nullptr;
  std::size_t size = 0;
};

// The smaller of the two sizes wins, and the header up to SIMOBJECT_DATA_OFFSET is taken off: with
// 24 bytes beyond the offset, size is 24. The early return also keeps the unsigned subtraction
// from wrapping.
DataView lf_data(const SIMCONNECT_RECV_SIMOBJECT_DATA* message, DWORD cbData) {
  const DWORD total = std::min(message->dwSize, cbData);
  if (total <= SIMOBJECT_DATA_OFFSET) return {};
  return {static_cast<const std::byte*>(gf_simObjectData(message)), total - SIMOBJECT_DATA_OFFSET};
}

// Copies with memcpy because packed values need not be aligned for T. There is no bounds check
// here: callers first compare the size with the definition's byte count through lf_tooShort. T
// must be trivially copyable.
template <class T>
T lf_value(const DataView& data, std::size_t offset) {
  T value{};
  std::memcpy(&value, data.bytes + offset, sizeof value);
  return value;
}

// A NUL-terminated text of at most max bytes at offset.
std::string lf_text(const DataView& data, std::size_t offset, std::size_t max) {
  // An offset at or past the end gives an empty text, which also covers the null pointer of an
  // empty view. Otherwise the scan stops at the data's end: with 40 bytes, offset 24 and max 32,
  // at most 16 bytes are looked at.
  if (offset >= data.size) return {};
  const auto* start = reinterpret_cast<const char*>(data.bytes + offset);
  return std::string(start, strnlen(start, std::min(max, data.size - offset)));
}

// True means the caller must ignore the answer. A longer answer than needed is accepted and its
// extra bytes are not read.
bool lf_tooShort(const DataView& data, std::size_t needed, DWORD requestId) {
  if (data.size >= needed) return false;
  gf_logWarning(fmt::format("SimConnect: answer to request {} has {} bytes, {} expected", requestId, data.size, needed));
  return true;
}

// Unless a stop was requested already: the run ends as a new flight.
void lf_newFlightStop() { gf_stopRun(ExitReason::newFlight, newFlightDelay_S); }

// ---- open

std::string lf_keepLettersDigitsBlanks(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    // isalnum and isspace are undefined for negative values, hence the cast. Bytes from 0x80 up
    // are dropped, so "A-B 5" becomes "AB 5" and a multi-byte UTF-8 character disappears whole.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && (std::isalnum(u) || std::isspace(u))) kept += c;
  }
  return kept;
}

// The simulator's own name must carry the version mark in lower case, and either the install path
// or the configured major version must agree with it. A name with "v5" passes when the path holds
// "V5", or with any path when the major version is 5; a name without a mark never passes.
bool lf_versionAccepted(const std::string& text) {
  const std::string path = SIM_INSTALL_PATH.value.get();
  const auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  const int32_t major = simConnectMajorVersion.load();
  if (has(text, "v5") && (has(path, "v5") || has(path, "V5") || major == 5)) return true;
  if (has(text, "v6") && (has(path, "v6") || has(path, "V6") || major == 6)) return true;
  return false;
}

void lf_onOpen(const SIMCONNECT_RECV_OPEN& open) {
  const std::string_view raw(open.szApplicationName, strnlen(open.szApplicationName, sizeof open.szApplicationName));
  // An unnamed simulator is only logged: the display is not marked connected, but the connection
  // stays open and the pump goes on.
  if (raw.empty()) {
    gf_log("! Simulator name empty?");
    return;
  }
  auto& display = gf_display();
  display.simConnected = true;
  gf_invalidateBand(Band::infoPanel);
  const std::string name = lf_keepLettersDigitsBlanks(raw);
  // The comparison is exact, on the name after filtering: "Kitty-Hawk" would match "KittyHawk",
  // while "Kitty Hawk" would not, since blanks are kept.
  if (std::find(std::begin(otherSimulators), std::end(otherSimulators), name) != std::end(otherSimulators))
    throw gf_userError<OTHER_SIMULATOR>(name);
  const std::string text =
      fmt::format("{} ({}.{}.{}.{})", name, open.dwApplicationVersionMajor, open.dwApplicationVersionMinor,
                  open.dwApplicationBuildMajor, open.dwApplicationBuildMinor);
  // Logged and flushed before the version check, so the log names the connected simulator even
  // when the check below throws and ends the pump.
  gf_log(fmt::format("{} connected", text));
  gf_flushLog();
  display.setText(DisplayText::simulatorText, text);
  gf_invalidateBand(Band::infoPanel);
  if (lf_versionAccepted(text)) {
    gf_clearStatus();
    return;
  }
  enableControl(ALL_INSTALL_PATH);
  throw gf_userError<WRONG_SIMULATOR_VERSION>(text);
}

// ---- EXCEPTION

// The creation sent with SENDID ends without an object: its pending entry
// goes and the engine is told with an event of KIND.
void lf_endCreation(SimClientState& state, DWORD sendId, SimEventKind kind) {
  auto& pending = state.pendingCreations;
  auto it = std::find_if(pending.begin(), pending.end(),
                         [sendId](const PendingCreation& p) { return p.sendId == sendId; });
  // No entry is normal when the creation was already dropped as stale or matched; nothing is
  // reported then.
  if (it == pending.end()) return;
  // Read before the last entry is moved over this one. The removal does not keep the order of the
  // list, so nothing may rely on it.
  const uint32_t hexid = it->hexid;
  *it = std::move(pending.back());
  pending.pop_back();
  // A hexid of 0 names no aircraft, so there is nothing to report to the engine.
  if (hexid != 0) gf_appendSimEvent({0, hexid, 0, kind, 0, 0});
}

// Only the version mismatch throws and so ends the thread's pump; every other exception is logged,
// shown or turned into an engine event, and the pump goes on.
void lf_onException(SimClientState& state, const SIMCONNECT_RECV_EXCEPTION& e) {
  switch (e.dwException) {
    case SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID: {
      // The warning is logged only once a real user position has arrived and while no stop is
      // under way; otherwise the exception passes silently.
      const UserAircraft last = gf_lastUserData();
      const bool userKnown = std::abs(last.latitude) > NEAR_ZERO_DEG || std::abs(last.longitude) > NEAR_ZERO_DEG;
      if (userKnown && !gf_stopping()) gf_logWarning("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
      return;
    }
    case SIMCONNECT_EXCEPTION_VERSION_MISMATCH:
      throw gf_userError<SIMCONNECT_VERSION_MISMATCH>(e.dwIndex);
    case SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS: {
      gf_setStatus("SimConnect: too many objects (max 1000)", true);
      // The refused creation's record goes; its livery is not to blame.
      lf_endCreation(state, e.dwSendID, SimEventKind::creation_dropped);
      return;
    }
    case SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE:
      gf_log("SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE");
      return;
    // Unlike a refusal for too many objects, this is reported as creation_failed, so the engine
    // can tell the two causes apart.
    case SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED: {
      lf_endCreation(state, e.dwSendID, SimEventKind::creation_failed);
      return;
    }
    case SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED:
      gf_logWarning("SimConnect exception: load flight plan failed");
      return;
    case SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE:
      gf_log("SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE");
      return;
    default:
      gf_logWarning(fmt::format("SIMCONNECT_EXCEPTION #{}", e.dwException));
  }
}

// ---- event, EVENT_OBJECT_ADDREMOVE, EVENT_FILENAME

void lf_onEvent(SimClientState& state, const SIMCONNECT_RECV_EVENT& event) {
  switch (event.uEventID) {
    case evt_sim: {
      const bool running = event.dwData == 1;
      // The state is told first of the pause or resume, because it governs the ageing of pending
      // entries; the other two flags serve the run and the display.
      state.setFlightRunning(running);
      gf_run().simRunning = running;
      gf_display().flightRunningShown = running;
      gf_invalidateBand(Band::infoPanel);
      return;
    }
    case evt_position_changed:
      gf_logWarning("User ac position changed");
      lf_newFlightStop();
      return;
    case evt_flight_loaded:
      gf_log("SimConnect: flight loaded event");
      // Handed over before the stop is requested, so that it is already waiting when the control
      // thread reacts to the stop.
      gf_handRememberUserStand();
      lf_newFlightStop();
      return;
    default:
      return;
  }
}

void lf_onObjectAddRemove(SimClientState& state, const SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE& event) {
  // Rotorcraft are aircraft too.
  if (event.eObjType != SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT && event.eObjType != SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER) return;
  const auto id = static_cast<int32_t>(event.dwData);
  if (event.uEventID == evt_object_added) {
    // Ids up to and including the user aircraft's are ignored, here and in lf_onNearbyAircraft.
    if (id <= userObjectId.load()) return;
    state.dropStale();
    // The event carries no callsign, so the object cannot be identified yet. The id waits here
    // until a nearby-aircraft answer brings its ATC id.
    state.justAddedIds.push_back({id, state.now()});
  } else if (event.uEventID == evt_object_removed) {
    // Sent for every removed aircraft or helicopter, whether or not the program created it. An id
    // still waiting in justAddedIds is left there to time out.
    gf_appendSimEvent({id, 0, 0, SimEventKind::removed, 0, 0});
  }
}

void lf_onFileEvent() {
  gf_logWarning("SimConnect: New file event");
  gf_handRememberUserStand();
  lf_newFlightStop();
}

void lf_onFrame(SimClientState& state, const SIMCONNECT_RECV_EVENT_FRAME& frame) {
  flushSimConnectQueues(state);
  state.frameCount += 1;
  // The count is raised before the test, so the first rate is stored on frame 30, then on 60, 90
  // and so on.
  if (state.frameCount % FRAME_RATE_EVERY_FRAMES == 0) frameRate = frame.fFrameRate;
}

// ---- SIMOBJECT_DATA and the nearby-aircraft answers

void lf_onObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA& message, DWORD cbData) {
  const DataView data = lf_data(&message, cbData);
  const auto objectId = static_cast<int32_t>(message.dwObjectID);
  switch (message.dwRequestID) {
    case req_static_cg:
      if (lf_tooShort(data, DEF_STATIC_CG_BYTES, message.dwRequestID)) return;
      // Two packed doubles, at bytes 0 and 8.
      gf_appendSimEvent({objectId, 0, 0, SimEventKind::static_cg, lf_value<double>(data, 0), lf_value<double>(data, 8)});
      return;
    case req_user_title:
      // Needs no length check, as lf_text stays within the data; an empty answer gives an empty
      // title.
      gf_onUserTitle(lf_text(data, 0, data.size));
      return;
    case req_user_model:
      gf_onUserModel(lf_text(data, 0, DEF_USER_MODEL_BYTES));
      return;
    case req_user_on_ground:
      if (lf_tooShort(data, DEF_USER_ON_GROUND_BYTES, message.dwRequestID)) return;
      gf_onUserOnGround(lf_value<int64_t>(data, 0));
      return;
    case req_user_position:
      if (lf_tooShort(data, DEF_USER_AIRCRAFT_BYTES, message.dwRequestID)) return;
      // The whole struct is copied from the packed bytes, so its fields must keep the order, types
      // and layout of the registered definition.
      gf_onUserSample(lf_value<UserAircraft>(data, 0), objectId);
      return;
    default:
      return;
  }
}

struct NearbyAircraft {
  double altitudeAboveGround = 0;
  double groundAltitude = 0;
  int64_t onGround = 0;
  std::string atcId;
};

// An object waiting in justAddedIds is identified here, once: it is either one of the program's
// creations or a foreign aircraft. Any other object is already known and at most yields ground
// data.
void lf_onNearbyAircraft(SimClientState& state, int32_t objectId, const NearbyAircraft& a) {
  if (objectId <= userObjectId.load()) return;
  state.dropStale();
  auto& added = state.justAddedIds;
  const auto addedIt =
      std::find_if(added.begin(), added.end(), [objectId](const JustAddedId& j) { return j.objectId == objectId; });
  if (addedIt == added.end()) {
    // The limit is inclusive: 2500 ft still gives ground data, 2501 ft does not. Objects without
    // an ATC id, or with one ending in '*', give none.
    if (a.altitudeAboveGround > GROUND_DATA_MAX_HEIGHT_FT || a.atcId.empty() || a.atcId.back() == '*') return;
    // For this kind of event the second field carries the on-ground flag instead of a hexid.
    gf_appendSimEvent({objectId, static_cast<uint32_t>(a.onGround), 0, SimEventKind::ground_data, a.groundAltitude,
                       a.altitudeAboveGround});
    return;
  }
  *addedIt = added.back();
  // The entry is used up, so the next answer for the same object takes the ground data path above.
  added.pop_back();

  uint32_t hexid = 0;
  if (!a.atcId.empty()) {
    auto& pending = state.pendingCreations;
    // Creations are sent with the callsign as tail number, which comes back as the ATC id. If two
    // pending creations share a callsign, the first in the list is taken.
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&a](const PendingCreation& p) { return p.callsign == a.atcId; });
    if (it != pending.end()) {
      hexid = it->hexid;
      *it = std::move(pending.back());
      pending.pop_back();
    }
  }
  // No pending creation matched, or the one that did has no hexid: the object is left under the
  // simulator's control and the engine is not told.
  if (hexid == 0) {
    gf_log(fmt::format(
        "just spawned, but not by {}, oid: {}, callsign '{}', altaboveGnd:{:.0f} ft, onground:{}, gnd_alt:{:.0f} ft",
        productName, objectId, a.atcId, a.altitudeAboveGround, a.onGround, a.groundAltitude));
    return;
  }
  {
    // The lock covers both the direct call and the queue, and ends before the engine event is
    // appended. The three freeze events, with value 1 for on, are only queued here and go out with
    // a later queue flush.
    std::lock_guard lock(simConnectMutex);
    gf_simConnectCalls().releaseControl(objectId);
    auto& events = gf_simWorkQueues().clientEvents;
    events.push_back({objectId, SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET, 1});
    events.push_back({objectId, SimClientEvent::FREEZE_ALTITUDE_SET, 1});
    events.push_back({objectId, SimClientEvent::FREEZE_ATTITUDE_SET, 1});
  }
  // The hexid's range decides the kind: values up to and including STATIC_ID_LIMIT are static
  // aircraft, higher ones live, and only the live event carries the height above ground.
  if (hexid <= STATIC_ID_LIMIT)
    gf_appendSimEvent({objectId, hexid, 0, SimEventKind::static_created, 0, 0});
  else
    gf_appendSimEvent({objectId, hexid, 0, SimEventKind::live_created, 0, a.altitudeAboveGround});
}

void lf_onObjectDataByType(SimClientState& state, const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE& message,
                           DWORD cbData) {
  if (message.dwRequestID != req_nearby_aircraft) return;
  const DataView data = lf_data(&message, cbData);
  if (lf_tooShort(data, DEF_NEARBY_AIRCRAFT_BYTES, message.dwRequestID)) return;
  NearbyAircraft aircraft;
  aircraft.altitudeAboveGround = lf_value<double>(data, 0);
  aircraft.groundAltitude = lf_value<double>(data, 8);
  aircraft.onGround = lf_value<int64_t>(data, 16);
  // The field may fill all 32 bytes without a terminating NUL, which lf_text allows for.
  aircraft.atcId = lf_text(data, 24, 32);
  lf_onNearbyAircraft(state, static_cast<int32_t>(message.dwObjectID), aircraft);
}

// ---- the thread

void lf_closeConnection() {
  std::lock_guard lock(simConnectMutex);
  // Cleared under the mutex before closing, so a caller holding the lock never finds a handle that
  // is being closed. A null handle means the simulator never answered, and there is nothing to
  // close.
  const HANDLE handle = simConnectHandle.exchange(nullptr);
  if (!handle) return;
  if (SimConnect_Close(handle) < 0)
    gf_logWarning("Closing SimConnect failed?!");
  else
    gf_log("SimConnect closed ok");
}

// Opens one connection and pumps it until the stop token is requested; it does not reconnect. The
// handle stays open on return or throw, because SimClient closes it on every way out.
void lf_pump(std::stop_token& stop) {
  auto& state = gf_simClientState();
  bool announced = false;
  while (!gf_stopping() && !stop.stop_requested()) {
    if (!announced) {
      announced = true;
      gf_setStatus(fmt::format("Waiting for Prepar3Dv{} ...", gf_p3dMajorVersionText()), true);
      gf_flushLog();
      gf_invalidateBand(Band::status);
    }
    HANDLE handle = nullptr;
    if (SimConnect_Open(&handle, CLIENT_NAME, nullptr, 0, nullptr, 0) >= 0) {
      {
        // Published before registration and pumping start, under the lock that other threads hold
        // for their calls.
        std::lock_guard lock(simConnectMutex);
        simConnectHandle = handle;
      }
      registerSimConnect(handle);
      TimerResolutionGuard timerResolution(1);
      // Only the token ends this loop, not gf_stopping: messages and frame flushes go on during a
      // shutdown until the thread itself is asked to stop.
      while (!stop.stop_requested()) {
        SimConnect_CallDispatch(handle, dispatchSimConnect, &state);
        // Counted from the end of the dispatch, so a slow dispatch is not followed by a burst of
        // calls to catch up.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + DISPATCH_PERIOD);
      }
      return;
    }
    std::this_thread::sleep_for(OPEN_RETRY);
  }
}

}  // namespace

void SimClientState::reserve() {
  pendingCreations.reserve(PENDING_CREATIONS_RESERVE);
  justAddedIds.reserve(JUST_ADDED_RESERVE);
}

// Leaves the time source and the reserved capacity as they are, and forgets a pause, so the next
// run starts with its entries ageing.
void SimClientState::clear() {
  pendingCreations.clear();
  justAddedIds.clear();
  droppedCreations.clear();
  frameCount = 0;
  pausedSince_.reset();
}

void SimClientState::setFlightRunning(bool running) {
  if (!running) {
    // A repeated pause message keeps the first time, otherwise part of the pause would count as
    // age.
    if (!pausedSince_) pausedSince_ = now();
    return;
  }
  if (!pausedSince_) return;
  // An entry that was 10 s old when a 300 s pause began is 10 s old again at the resume and has 50
  // s left. A resume without a pause changes nothing.
  const auto paused = now() - *pausedSince_;
  pausedSince_.reset();
  for (auto& p : pendingCreations) p.since += paused;
  for (auto& j : justAddedIds) j.since += paused;
}

void SimClientState::dropStale() {
  // Without this, time spent in the current pause would count, as entries are moved on only at the
  // resume.
  if (pausedSince_) return;
  const auto limit = now() - SIM_ANSWER_TIMEOUT;
  std::erase_if(pendingCreations, [this, limit](const PendingCreation& p) {
    if (p.since > limit) return false;
    // Only collected here; dispatchSimConnect sends the events once the message has been handled.
    if (p.hexid != 0) droppedCreations.push_back(p.hexid);
    gf_logWarning(fmt::format("===> creation of {} (hexid {}) not reported by the simulator within {} s, forgotten",
                              p.callsign, p.hexid, SIM_ANSWER_TIMEOUT.count()));
    return true;
  });
  std::erase_if(justAddedIds, [limit](const JustAddedId& j) {
    if (j.since > limit) return false;
    gf_logDetail(fmt::format("added object {} not recognised within {} s, forgotten", j.objectId,
                             SIM_ANSWER_TIMEOUT.count()));
    return true;
  });
}

SimClientState& gf_simClientState() {
  static SimClientState state;
  return state;
}

std::string gf_p3dMajorVersionText() {
  const std::string path = SIM_INSTALL_PATH.value.get();
  // The first mark found wins, in this order: a path holding both "v5" and "v6" gives "5".
  for (const auto& [mark, version] : {std::pair{"v5", "5"}, {"V5", "5"}, {"v6", "6"}, {"V6", "6"}})
    if (path.find(mark) != std::string::npos) return version;
  return std::to_string(P3D_VERSION.value.load());
}

namespace {

void lf_dispatch(SimClientState& state, SIMCONNECT_RECV* pData, DWORD cbData);

}  // namespace

void dispatchSimConnect(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext) {
  // The common header must be complete before lf_dispatch may read dwID and dwSize.
  if (!pData || cbData < sizeof(SIMCONNECT_RECV)) return;
  auto& state = pContext ? *static_cast<SimClientState*>(pContext) : gf_simClientState();
  lf_dispatch(state, pData, cbData);
  for (const uint32_t hexid : state.droppedCreations)
    gf_appendSimEvent({0, hexid, 0, SimEventKind::creation_dropped, 0, 0});
  state.droppedCreations.clear();
}

namespace {

void lf_dispatch(SimClientState& state, SIMCONNECT_RECV* pData, DWORD cbData) {
  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
      if (const auto* m = lf_as<SIMCONNECT_RECV_EXCEPTION>(pData, cbData)) lf_onException(state, *m);
      return;
    case SIMCONNECT_RECV_ID_OPEN:
      if (const auto* m = lf_as<SIMCONNECT_RECV_OPEN>(pData, cbData)) lf_onOpen(*m);
      return;
    case SIMCONNECT_RECV_ID_QUIT:
      // Only the flag changes; the pump keeps running until its token is requested.
      gf_run().simRunning = false;
      return;
    case SIMCONNECT_RECV_ID_EVENT:
      if (const auto* m = lf_as<SIMCONNECT_RECV_EVENT>(pData, cbData)) lf_onEvent(state, *m);
      return;
    case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE:
      if (const auto* m = lf_as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(pData, cbData)) lf_onObjectAddRemove(state, *m);
      return;
    case SIMCONNECT_RECV_ID_EVENT_FILENAME:
      lf_onFileEvent();
      return;
    case SIMCONNECT_RECV_ID_EVENT_FRAME:
      if (const auto* m = lf_as<SIMCONNECT_RECV_EVENT_FRAME>(pData, cbData)) lf_onFrame(state, *m);
      return;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
      // The answer has a variable length, so only the part before the data is required here;
      // lf_data and the handlers check the rest.
      if (cbData >= SIMOBJECT_DATA_OFFSET && pData->dwSize >= SIMOBJECT_DATA_OFFSET)
        lf_onObjectData(*static_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData), cbData);
      return;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE:
      if (cbData >= SIMOBJECT_DATA_OFFSET && pData->dwSize >= SIMOBJECT_DATA_OFFSET)
        lf_onObjectDataByType(state, *static_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE*>(pData), cbData);
      return;
    // The assigned id is not needed: a created object is recognised by its callsign in
    // lf_onNearbyAircraft.
    case SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID:
    case SIMCONNECT_RECV_ID_CLIENT_DATA:
      return;
    default:
      gf_log(fmt::format("! Unknown Dispatch dwID {}", pData->dwID));
  }
}

}  // namespace

void SimClient(std::stop_token stop) {
  // An exception leaving a thread's body would terminate the program, so all are caught here,
  // including those the dispatch callback throws.
  try {
    lf_pump(stop);
  } catch (const UserErrorException& e) {
    // The connection is closed below: the control thread's next request fails
    // and ends the run.
    gf_setUserError(e);
  } catch (const std::exception& e) {
    // Unlike a user error, an unexpected exception also marks the simulator as not running and
    // reports it closed.
    gf_setError(e.what());
    gf_run().simRunning = false;
    gf_simClosed();
  } catch (...) {
    gf_setError(fmt::format("Exception in {}", "SimClient"));
    gf_run().simRunning = false;
    gf_simClosed();
  }
  // Runs after a normal stop and after each caught exception alike. The connection is closed last.
  gf_handRememberUserStand();
  gf_display().simConnected = false;
  gf_invalidateBand(Band::infoPanel);
  lf_closeConnection();
}

}  // namespace qhv
