// A fixture for the engine's tests: a temp folder with the log, fresh work
// queues and simulator events, a recorder in place of the SimConnect calls,
// and the statuses the engine showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft/handed_tasks.h"
#include "simlink/sim_calls.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/traffic_state.h"
#include "aircraft/user_aircraft.h"
#include "feed/traffic_queue.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "support/failing_sim_calls.h"
#include "support/testsupport.h"

namespace qhv::test {

// Records the engine's requests; each may be made to fail.
class EngineCalls : public FailingSimCalls {
 public:
  // The radius is noted before the answer, so a request made to fail through failNearby is
  // recorded too.
  bool requestNearbyAircraft(uint32_t radiusM) override {
    nearbyRadii.push_back(radiusM);
    return !failNearby;
  }
  bool requestUserPosition() override {
    ++userPositionRequests;
    return true;
  }
  bool requestStaticCg(int32_t objectId) override {
    staticCgRequests.push_back(objectId);
    return true;
  }
  // Notes the object only; the string is dropped, so a test cannot check it through this recorder.
  bool setFlightPlan(int32_t objectId, const std::string&) override {
    flightPlans.push_back(objectId);
    return true;
  }
  bool transmitEvent(const ClientEvent& event) override {
    transmitted.push_back(event);
    return true;
  }
  std::vector<int32_t> staticCgRequests;
  std::vector<int32_t> flightPlans;
  std::vector<ClientEvent> transmitted;
  std::vector<uint32_t> nearbyRadii;
  int userPositionRequests = 0;
  bool failNearby = false;
};

// SetUp installs the hooks and TearDown removes them, since the echo and the recorder both point
// into this object, which is destroyed after the test. A derived fixture with its own SetUp or
// TearDown has to call these as well.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    // The prefix keeps errors and plain statuses apart in one ordered list: an error "No link" is
    // stored as "E:No link".
    gf_setStatusEcho([this](bool isError, std::string_view text) {
      shown.push_back(std::string(isError ? "E:" : "S:") + std::string(text));
    });
    gf_setSimConnectCalls(&calls);
  }
  void TearDown() override {
    gf_setSimConnectCalls(nullptr);
    gf_resetServices();
    gf_setStatusEcho(nullptr);
    gf_closeLog();
  }
  std::string logText() {
    // Flushes first, or the file could lack the latest lines.
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  // Returns a copy made under the lock, so a test can go through it without holding the mutex.
  std::vector<int32_t> simRemovals() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().simRemovalQueue;
  }
  std::vector<CreationRequest> simCreations() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().simCreationQueue;
  }
  std::vector<ClientEvent> clientEvents() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().clientEvents;
  }

  // Declared first and so destroyed last of the members; TearDown has closed the log inside it by
  // then.
  TempDir dir;
  EngineCalls calls;
  std::vector<std::string> shown;
};

}  // namespace qhv::test
