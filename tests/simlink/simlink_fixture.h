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

#include "aircraft/handed_tasks.h"
#include "simlink/sim_calls.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/user_aircraft.h"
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
#include "support/failing_sim_calls.h"
#include "support/testsupport.h"

namespace qhv::test {

// Records every call as one line; the operations named in `failing` fail.
class RecordingCalls : public FailingSimCalls {
 public:
  bool requestNearbyAircraft(uint32_t radiusM) override { return note("nearby", fmt::format("{}", radiusM)); }
  bool requestStaticCg(int32_t objectId) override { return note("staticcg", fmt::format("{}", objectId)); }
  bool requestUserTitle() override { return note("title", ""); }
  bool requestUserModel() override { return note("model", ""); }
  bool requestUserOnGroundEverySecond() override { return note("onground", ""); }
  bool requestUserPosition() override { return note("position", ""); }
  bool setPosition(const PositionUpdate& u) override { return note("set", fmt::format("{} {}", u.objectId, u.latitude)); }
  bool transmitEvent(const ClientEvent& e) override {
    return note("event", fmt::format("{} {} {}", e.objectId, static_cast<int32_t>(e.eventId), e.data));
  }
  bool createAircraft(const CreationRequest& r) override {
    return note("create", fmt::format("{} '{}'", r.callsign, r.liveryTitle));
  }
  // The id handed out is the counter's value before it moves on, so the first call gives 40, the
  // next 41, and the recorded line shows the same number as sendId. The id is written even when
  // "sendid" is in failing; just the return value tells of the failure.
  bool lastSentPacketId(uint32_t& sendId) override {
    sendId = nextSendId;
    return note("sendid", fmt::format("{}", nextSendId++));
  }
  bool releaseControl(int32_t objectId) override { return note("release", fmt::format("{}", objectId)); }
  bool removeObject(int32_t objectId) override { return note("remove", fmt::format("{}", objectId)); }

  std::vector<std::string> lines;
  // Holds the bare operation words passed to note, such as "create" or "event", not whole recorded
  // lines, so a failing operation fails for all its arguments.
  std::set<std::string> failing;
  uint32_t nextSendId = 40;

 private:
  // The line is recorded before the result is decided, so a call that fails still shows up in
  // lines. Without arguments the line is the operation alone, with no trailing space, and tests
  // compare it exactly.
  bool note(const std::string& op, const std::string& args) {
    lines.push_back(args.empty() ? op : op + " " + args);
    return !failing.contains(op);
  }
};

// A data answer: the SIMOBJECT_DATA header followed by values.
struct DataMessage {
  std::vector<uint64_t> storage;  // 8-byte aligned, as the library delivers
  DWORD size = 0;
  // The pointer leads into storage and is valid just as long as this DataMessage lives and storage
  // isn't resized.
  SIMCONNECT_RECV* get() { return reinterpret_cast<SIMCONNECT_RECV*>(storage.data()); }
};

// Builds an answer as one block: the header up to SIMOBJECT_DATA_OFFSET, then the raw values.
// Tests pass fewer bytes than a request expects to build a short answer; size follows the bytes
// given, not the type they came from.
inline DataMessage gf_dataMessage(SIMCONNECT_RECV_ID id, DWORD request, DWORD object, const void* values,
                                  std::size_t bytes) {
  DataMessage m;
  m.size = static_cast<DWORD>(SIMOBJECT_DATA_OFFSET + bytes);
  // Rounds the byte count up to whole 8-byte words and adds one zeroed spare: a size of 41 gives
  // 48 / 8 + 1 = 7 words, or 56 bytes.
  m.storage.assign((m.size + 7) / 8 + 1, 0);
  SIMCONNECT_RECV_SIMOBJECT_DATA header;
  header.dwSize = m.size;
  header.dwID = id;
  header.dwRequestID = request;
  header.dwObjectID = object;
  // The copy stops at the offset where the values begin, not at sizeof header, so that header and
  // values join without a gap.
  std::memcpy(m.storage.data(), &header, SIMOBJECT_DATA_OFFSET);
  // With zero bytes values may be null, and memcpy must not be given a null pointer even for a
  // length of 0.
  if (bytes) std::memcpy(reinterpret_cast<std::byte*>(m.storage.data()) + SIMOBJECT_DATA_OFFSET, values, bytes);
  return m;
}

// The 56 bytes of one nearby-aircraft answer (definition 404).
struct NearbyValues {
  // The members are copied byte for byte into the message, so their order and widths are the wire
  // layout: 8 + 8 + 8 + 32 = 56. Reordering them keeps the size, and the assertion below would not
  // notice.
  double altitudeAboveGround = 0;
  double groundAltitude = 364;
  int64_t onGround = 1;
  char atcId[32] = {};
};
static_assert(sizeof(NearbyValues) == 56);

// Base of the link's test classes. It drives dispatchSimConnect with hand-built messages and lets
// tests look at what came out: recorded calls, queued events, statuses and the log. A subclass
// that overrides SetUp or TearDown has to call the ones here too.
class SimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    // The echo captures this fixture and the calls pointer below leads to a member, so both are
    // process-wide references that TearDown must clear before the fixture is destroyed.
    gf_setStatusEcho([this](bool isError, std::string_view text) {
      shown.push_back(std::string(isError ? "E:" : "S:") + std::string(text));
    });
    gf_setSimConnectCalls(&calls);
    // The clock reads the member at the time of the call, so adding to now in a test moves time
    // for the link at once.
    state.now = [this] { return now; };
  }
  void TearDown() override {
    gf_setSimConnectCalls(nullptr);
    gf_setStatusEcho(nullptr);
    gf_closeLog();
  }

  std::string logText() {
    // Lines still buffered would be missing from the file, so the log is flushed before it is
    // read.
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }
  // Returns a copy taken under the lock, so a test can compare it without holding the mutex; later
  // events don't appear in it.
  std::vector<SimEvent> events() {
    std::lock_guard lock(simEventMutex);
    return simEvents;
  }
  std::vector<ClientEvent> queuedEvents() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().clientEvents;
  }

  template <class M>
  static M message(SIMCONNECT_RECV_ID id) {
    M m;
    m.dwSize = sizeof(M);
    m.dwID = id;
    return m;
  }
  // Errors thrown by a handler come straight through here to the test, which is how the tests for
  // user errors catch them.
  template <class M>
  void dispatch(M& message) {
    dispatchSimConnect(&message, sizeof message, &state);
  }
  // A plain overload wins over the template for a DataMessage. Through the template, the bytes of
  // the wrapper struct itself would be sent instead of the message in its storage.
  void dispatch(DataMessage& message) { dispatchSimConnect(message.get(), message.size, &state); }

  void systemEvent(DWORD event, DWORD data = 0) {
    auto m = message<SIMCONNECT_RECV_EVENT>(SIMCONNECT_RECV_ID_EVENT);
    m.uGroupID = SIMCONNECT_UNUSED;
    m.uEventID = event;
    m.dwData = data;
    dispatch(m);
  }
  void objectEvent(DWORD event, DWORD object, SIMCONNECT_SIMOBJECT_TYPE type = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT) {
    auto m = message<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    m.uEventID = event;
    m.dwData = object;
    m.eObjType = type;
    dispatch(m);
  }
  void exception(DWORD number, DWORD sendId = 0, DWORD index = 0) {
    auto m = message<SIMCONNECT_RECV_EXCEPTION>(SIMCONNECT_RECV_ID_EXCEPTION);
    m.dwException = number;
    m.dwSendID = sendId;
    m.dwIndex = index;
    dispatch(m);
  }
  void frame(float frameRate = 30) {
    auto m = message<SIMCONNECT_RECV_EVENT_FRAME>(SIMCONNECT_RECV_ID_EVENT_FRAME);
    m.uEventID = 204;
    m.fFrameRate = frameRate;
    dispatch(m);
  }
  // The ground altitude stays at its default of 364 ft, which is why that number turns up in
  // expected events and log lines.
  void nearby(DWORD object, const std::string& atcId, double aboveGroundFt = 0, int64_t onGround = 1) {
    NearbyValues values;
    values.altitudeAboveGround = aboveGroundFt;
    values.onGround = onGround;
    // An id longer than the field is cut to 32 bytes; a shorter one keeps the zeros behind it as
    // its end.
    std::memcpy(values.atcId, atcId.data(), std::min(atcId.size(), sizeof values.atcId));
    auto m = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, 101, object, &values, sizeof values);
    dispatch(m);
  }
  void userSample(double latitude, double longitude, DWORD object = 1) {
    UserAircraft sample;
    sample.latitude = latitude;
    sample.longitude = longitude;
    auto m = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 109, object, &sample, sizeof sample);
    dispatch(m);
  }
  // Stands in for a creation already sent: the entry is stamped with the current test time, from
  // which its age counts, and sendId is what a later exception is matched against.
  void pending(uint32_t sendId, uint32_t hexid, std::string callsign) {
    state.pendingCreations.push_back({sendId, hexid, std::move(callsign), now});
  }

  TempDir dir;
  RecordingCalls calls;
  SimClientState state;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::vector<std::string> shown;
};

}  // namespace qhv::test
