// A fixture for the simulator link's tests: a temp folder with the log, a
// recorder in place of the SimConnect calls, a fresh SimClient state with a
// clock the test moves, the statuses shown, and builders for the messages
// the simulator sends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/handed_tasks.h"
#include "engine/parking_link.h"
#include "engine/sim_calls.h"
#include "engine/sim_events.h"
#include "engine/sim_work_queues.h"
#include "engine/user_aircraft.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/stop_flags.h"
#include "foundation/traffic_time.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "simconnect/simconnect.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft_data.h"
#include "support/testsupport.h"

namespace qhv::test {

// Records every call as one line; the operations named in `failing` fail.
class RecordingCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t RADIUS_M) override { return note("nearby", fmt::format("{}", RADIUS_M)); }
  bool requestStaticCg(int32_t OBJECT_ID) override { return note("staticcg", fmt::format("{}", OBJECT_ID)); }
  bool requestUserTitle() override { return note("title", ""); }
  bool requestUserModel() override { return note("model", ""); }
  bool requestUserOnGroundEverySecond() override { return note("onground", ""); }
  bool requestUserPosition() override { return note("position", ""); }
  bool setPosition(const PositionUpdate& U) override { return note("set", fmt::format("{} {}", U.objectId, U.latitude)); }
  bool transmitEvent(const ClientEvent& E) override {
    return note("event", fmt::format("{} {} {}", E.objectId, static_cast<int32_t>(E.eventId), E.data));
  }
  bool createAircraft(const CreationRequest& R) override {
    return note("create", fmt::format("{} '{}'", R.callsign, R.liveryTitle));
  }
  bool lastSentPacketId(uint32_t& SEND_ID) override {
    SEND_ID = nextSendId;
    return note("sendid", fmt::format("{}", nextSendId++));
  }
  bool releaseControl(int32_t OBJECT_ID) override { return note("release", fmt::format("{}", OBJECT_ID)); }
  bool removeObject(int32_t OBJECT_ID) override { return note("remove", fmt::format("{}", OBJECT_ID)); }

  std::vector<std::string> lines;
  std::set<std::string> failing;
  uint32_t nextSendId = 40;

 private:
  bool note(const std::string& OP, const std::string& ARGS) {
    lines.push_back(ARGS.empty() ? OP : OP + " " + ARGS);
    return !failing.contains(OP);
  }
};

// A data answer: the SIMOBJECT_DATA header followed by VALUES.
struct DataMessage {
  std::vector<uint64_t> storage;  // 8-byte aligned, as the library delivers
  DWORD size = 0;
  SIMCONNECT_RECV* get() { return reinterpret_cast<SIMCONNECT_RECV*>(storage.data()); }
};

inline DataMessage gf_dataMessage(SIMCONNECT_RECV_ID ID, DWORD REQUEST, DWORD OBJECT, const void* VALUES,
                                  std::size_t BYTES) {
  DataMessage m;
  m.size = static_cast<DWORD>(SIMOBJECT_DATA_OFFSET + BYTES);
  m.storage.assign((m.size + 7) / 8 + 1, 0);
  SIMCONNECT_RECV_SIMOBJECT_DATA header;
  header.dwSize = m.size;
  header.dwID = ID;
  header.dwRequestID = REQUEST;
  header.dwObjectID = OBJECT;
  std::memcpy(m.storage.data(), &header, SIMOBJECT_DATA_OFFSET);
  if (BYTES) std::memcpy(reinterpret_cast<std::byte*>(m.storage.data()) + SIMOBJECT_DATA_OFFSET, VALUES, BYTES);
  return m;
}

// The 56 bytes of one nearby-aircraft answer (definition 404).
struct NearbyValues {
  double altitudeAboveGround = 0;
  double groundAltitude = 364;
  int64_t onGround = 1;
  char atcId[32] = {};
};
static_assert(sizeof(NearbyValues) == 56);

class SimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    gf_setStatusEcho([this](bool IS_ERROR, std::string_view TEXT) {
      shown.push_back(std::string(IS_ERROR ? "E:" : "S:") + std::string(TEXT));
    });
    lf_resetShared();
    gf_setSimConnectCalls(&calls);
    state.now = [this] { return now; };
  }
  void TearDown() override {
    gf_setSimConnectCalls(nullptr);
    gf_setParkingLink(nullptr);
    lf_resetShared();
    gf_setStatusEcho(nullptr);
    gf_closeLog();
  }

  std::string logText() {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  bool logHas(const std::string& TEXT) { return logText().find(TEXT) != std::string::npos; }
  std::vector<SimEvent> events() {
    std::lock_guard lock(simEventMutex);
    return simEvents;
  }
  std::vector<ClientEvent> queuedEvents() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().clientEvents;
  }

  template <class M>
  static M message(SIMCONNECT_RECV_ID ID) {
    M m;
    m.dwSize = sizeof(M);
    m.dwID = ID;
    return m;
  }
  template <class M>
  void dispatch(M& MESSAGE) {
    dispatchSimConnect(&MESSAGE, sizeof MESSAGE, &state);
  }
  void dispatch(DataMessage& MESSAGE) { dispatchSimConnect(MESSAGE.get(), MESSAGE.size, &state); }

  void systemEvent(DWORD EVENT, DWORD DATA = 0) {
    auto m = message<SIMCONNECT_RECV_EVENT>(SIMCONNECT_RECV_ID_EVENT);
    m.uGroupID = SIMCONNECT_UNUSED;
    m.uEventID = EVENT;
    m.dwData = DATA;
    dispatch(m);
  }
  void objectEvent(DWORD EVENT, DWORD OBJECT, SIMCONNECT_SIMOBJECT_TYPE TYPE = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT) {
    auto m = message<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    m.uEventID = EVENT;
    m.dwData = OBJECT;
    m.eObjType = TYPE;
    dispatch(m);
  }
  void exception(DWORD NUMBER, DWORD SEND_ID = 0, DWORD INDEX = 0) {
    auto m = message<SIMCONNECT_RECV_EXCEPTION>(SIMCONNECT_RECV_ID_EXCEPTION);
    m.dwException = NUMBER;
    m.dwSendID = SEND_ID;
    m.dwIndex = INDEX;
    dispatch(m);
  }
  void frame(float FRAME_RATE = 30) {
    auto m = message<SIMCONNECT_RECV_EVENT_FRAME>(SIMCONNECT_RECV_ID_EVENT_FRAME);
    m.uEventID = 204;
    m.fFrameRate = FRAME_RATE;
    dispatch(m);
  }
  void nearby(DWORD OBJECT, const std::string& ATC_ID, double ABOVE_GROUND_FT = 0, int64_t ON_GROUND = 1) {
    NearbyValues values;
    values.altitudeAboveGround = ABOVE_GROUND_FT;
    values.onGround = ON_GROUND;
    std::memcpy(values.atcId, ATC_ID.data(), std::min(ATC_ID.size(), sizeof values.atcId));
    auto m = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, 101, OBJECT, &values, sizeof values);
    dispatch(m);
  }
  void userSample(double LATITUDE, double LONGITUDE, DWORD OBJECT = 1) {
    UserAircraft sample;
    sample.latitude = LATITUDE;
    sample.longitude = LONGITUDE;
    auto m = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 109, OBJECT, &sample, sizeof sample);
    dispatch(m);
  }
  void pending(uint32_t SEND_ID, uint32_t HEXID, std::string CALLSIGN) {
    state.pendingCreations.push_back({SEND_ID, HEXID, std::move(CALLSIGN), now});
  }

  TempDir dir;
  RecordingCalls calls;
  SimClientState state;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::vector<std::string> shown;

 private:
  static void lf_resetShared() {
    {
      std::lock_guard lock(simConnectMutex);
      gf_simWorkQueues().clear();
    }
    {
      std::lock_guard lock(simEventMutex);
      simEvents.clear();
    }
    gf_clearHandedTasks();
    gf_resetUserAircraftData();
    gf_run().resetForRun();
    gf_display().resetForRun();
    gf_resetStatusLine();
    SIM_INSTALL_PATH.value = "";
    P3D_VERSION.value = 5;
    simConnectMajorVersion = 5;
    rtProfessional = false;
    frameRate = 0;
    stopRequested = false;
    closeRequested = false;
    exitReason = ExitReason::notYetSet;
    restartDelay = 0;
  }
};

}  // namespace qhv::test
