// A fixture for the engine's tests: a temp folder with the log, fresh work
// queues and simulator events, a recorder in place of the SimConnect calls,
// counting stand-ins for the feed and simulator-link services, and the
// statuses the engine showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/handed_tasks.h"
#include "engine/parking_link.h"
#include "engine/sim_calls.h"
#include "engine/sim_events.h"
#include "engine/sim_work_queues.h"
#include "engine/traffic_rules.h"
#include "feed/traffic_queue.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "support/testsupport.h"

namespace qhv::test {

// Records the engine's requests; each may be made to fail.
class EngineCalls : public SimConnectCalls {
 public:
  // The radius is recorded before the outcome is chosen, so a request that is made to fail still
  // appears in nearbyRadii.
  bool requestNearbyAircraft(uint32_t radiusM) override {
    nearbyRadii.push_back(radiusM);
    return !failNearby;
  }
  std::vector<uint32_t> nearbyRadii;
  bool failNearby = false;
};

class CountingFeed : public FeedService {
 public:
  void sendUserPosition() override { ++userPositionsSent; }
  int userPositionsSent = 0;
};

class CountingSimLink : public SimLinkService {
 public:
  void requestUserAircraft() override { ++userAircraftRequests; }
  int userAircraftRequests = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    gf_setStatusEcho([this](bool isError, std::string_view text) {
      // Errors and plain statuses share one list in the order shown, told apart by prefix: the
      // error "lost" is stored as "E:lost", the status as "S:lost". The lambda holds this, so
      // TearDown has to remove the echo before the fixture is destroyed.
      shown.push_back(std::string(isError ? "E:" : "S:") + std::string(text));
    });
    lf_resetShared();
    gf_setSimConnectCalls(&calls);
    gf_services().feed = &feed;
    gf_services().simLink = &simLink;
  }
  // The process-wide hooks point at members of this fixture, so they are taken out here, while
  // those members still exist.
  void TearDown() override {
    gf_setSimConnectCalls(nullptr);
    gf_setTrafficRules(nullptr);
    gf_setParkingLink(nullptr);
    gf_resetServices();
    lf_resetShared();
    gf_setStatusEcho(nullptr);
    gf_closeLog();
  }
  // Flushes first, so that lines still buffered by the log are in the file when it is read.
  std::string logText() {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  // The returned copy is made before the lock is released, so a test can inspect it without
  // holding simConnectMutex.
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

  TempDir dir;
  EngineCalls calls;
  CountingFeed feed;
  CountingSimLink simLink;
  std::vector<std::string> shown;

 private:
  // Runs from both SetUp and TearDown, so a test neither inherits nor leaves behind shared state.
  // Each lock has its own block, so the two mutexes are not held together here.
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
    gf_trafficQueue().clear();
    // Intake stays off after the reset; a test that wants reports queued has to switch it on
    // itself.
    gf_trafficQueue().setIntakeEnabled(false);
    gf_run().resetForRun();
    gf_resetStatusLine();
    frameRate = 0;
    stopRequested = false;
    closeRequested = false;
    exitReason = ExitReason::notYetSet;
    restartDelay = 0;
  }
};

}  // namespace qhv::test
