// The SimClient thread against an in-process stand-in session over loopback:
// it retries until the simulator is there, registers, follows the Sim state,
// receives the user aircraft's answers, idles after QUIT, and on its stop
// closes the connection so that every later call fails.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "sim-standin/sim_server.h"
#include "sim-standin/sim_world.h"
#include "simlink/sim_connection.h"
#include "simlink/sim_link_service.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using simstandin::ServerOptions;
using simstandin::SimServer;
using simstandin::SimWorld;
using simstandin::WorldConfig;

// Checks the predicate first and then every 10 ms, so a condition that already holds costs no
// wait. After the timeout it returns false, and the test fails instead of hanging. The predicate
// may run many times, which some callers use to repeat a request.
bool lf_waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class SimClientThread : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd = std::make_unique<test::ScopedCwd>(dir.path());
    gf_openLogAt(dir / "Log.txt");
    // The port is chosen before anything listens on it. The configuration and the server share it,
    // so the link can be started first and find the simulator later.
    port = test::freeTcpPort();
    test::writeFile(dir / "SimConnect.cfg", fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", port));
  }
  // The order matters: the server was built on a reference to the world and must go before it, and
  // the log is closed only after the link and the server are gone.
  void TearDown() override {
    link.reset();
    server.reset();
    world.reset();
    gf_closeLog();
    cwd.reset();
  }
  void startSimulator() {
    world = std::make_unique<SimWorld>(WorldConfig{}, simstandin::InstalledAircraft{});
    ServerOptions options;
    options.port = port;
    options.frameRate = 60;
    server = std::make_unique<SimServer>(*world, options);
    server->start();
  }
  // The queues are set up before the thread starts, so it never runs without them.
  void startLink() {
    link = std::make_unique<SimLinkRunService>();
    link->initQueues(5);
    link->start();
  }
  // Flushes first, so lines still held in a buffer are in the file when it is read.
  std::string logText() {
    gf_flushLog();
    return test::readFile(dir / "Log.txt");
  }

  // Members are destroyed from the last to the first, so even without TearDown the link goes
  // before the server, the server before the world, and the temporary folder last.
  test::TempDir dir;
  std::unique_ptr<test::ScopedCwd> cwd;
  uint16_t port = 0;
  std::unique_ptr<SimWorld> world;
  std::unique_ptr<SimServer> server;
  std::unique_ptr<SimLinkRunService> link;
};

TEST_F(SimClientThread, ConnectsOnceTheSimulatorIsThereAndRegisters) {
  startLink();
  // Nothing listens on the port during this time, so the link must still be waiting afterwards.
  std::this_thread::sleep_for(350ms);
  EXPECT_EQ(gf_statusSnapshot().statusText, "Waiting for Prepar3Dv5 ...");
  EXPECT_FALSE(gf_display().simConnected);
  startSimulator();
  ASSERT_TRUE(lf_waitFor([] { return gf_run().simRunning.load(); }));
  EXPECT_TRUE(gf_display().simConnected);
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
  EXPECT_NE(logText().find("Lockheed Martin Prepar3D v5 (5.4.9.28482) connected\n"), std::string::npos);

  // The server's threads use the world too, so the test reaches it through the server and not
  // through its own pointer.
  server->withWorld([](SimWorld& w) {
    const auto ids = w.clientIds();
    ASSERT_EQ(ids.size(), 1u);
    const auto* client = w.client(ids[0]);
    EXPECT_EQ(client->name, "Quillhaven_P3D");
    EXPECT_EQ(client->subscriptions.size(), 6u);
    EXPECT_EQ(client->definitions.size(), 9u);
    // The client maps 17 events but group 301 holds 16, so at least one mapped event lies outside
    // the group.
    EXPECT_EQ(client->mappedEvents.size(), 17u);
    const auto* group = client->group(301);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->events.size(), 16u);
    EXPECT_EQ(group->priority, 1u);
    EXPECT_TRUE(client->exceptions.empty());
  });
}

TEST_F(SimClientThread, FollowsTheUserAircraftOncePerSimulatorSecond) {
  startSimulator();
  startLink();
  ASSERT_TRUE(lf_waitFor([] { return gf_run().simRunning.load(); }));
  ASSERT_TRUE(link->requestUserOnGroundEverySecond());
  // The position is asked for again in each round, because the ground flag counts only once a
  // position is known and the two answers arrive independently.
  ASSERT_TRUE(lf_waitFor([this] {
    link->requestUserAircraft();
    return gf_run().userPosition().known() && gf_run().userGroundKnown;
  }));
  EXPECT_TRUE(gf_run().userOnGround);
  EXPECT_NEAR(gf_run().userPosition().latitude_DEG, 50.0379, 1e-9);
  link->requestUserTitleAndModel();
  ASSERT_TRUE(lf_waitFor([] { return !gf_display().text(DisplayText::userTitleShown).empty(); }));
  EXPECT_EQ(gf_display().text(DisplayText::userTitleShown), "Stand-in Boeing 737-800");
  // The model is waited for separately, as its answer may come after the title's.
  EXPECT_TRUE(lf_waitFor([this] { return logText().find("SimConnect: User aircraft model: B738") != std::string::npos; }));

  // One on-ground answer a second raises the second tick.
  int seconds = 0;
  const auto end = std::chrono::steady_clock::now() + 2500ms;
  while (std::chrono::steady_clock::now() < end) {
    // Set anew in each round, because a failed exchange overwrites it with the flag's current
    // value.
    bool expected = true;
    // Reads and clears the flag in one step, so a tick is neither counted twice nor lost in
    // between. With one tick a second, 2.5 seconds hold two or three: ticks at 0.1, 1.1 and 2.1
    // give three, ticks at 0.7 and 1.7 give two.
    if (gf_run().secondTickFlag.compare_exchange_strong(expected, false)) ++seconds;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(seconds, 2);
  EXPECT_LE(seconds, 3);
}

TEST_F(SimClientThread, AfterQuitTheRunIdlesAndTheNextRequestEndsIt) {
  startSimulator();
  startLink();
  ASSERT_TRUE(lf_waitFor([] { return gf_run().simRunning.load(); }));
  server->withWorld([](SimWorld& w) { w.quit(); });
  ASSERT_TRUE(lf_waitFor([] { return !gf_run().simRunning.load(); }));
  // Gives a wrong stop time to show before the flag is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(stopRequested) << "QUIT alone never ends the run";
  // The simulator is gone by now, so this request fails, and that failure sets the exit reason.
  link->requestUserAircraft();
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
}

TEST_F(SimClientThread, ABrokenConnectionMakesEveryCallFail) {
  startSimulator();
  startLink();
  ASSERT_TRUE(lf_waitFor([] { return gf_run().simRunning.load(); }));
  server.reset();  // the simulator goes away without QUIT
  world.reset();
  // Polled, because the first calls after the break may still succeed until the loss is noticed.
  // The lock is held for each call, as the SimClient thread uses the same connection.
  EXPECT_TRUE(lf_waitFor([] {
    std::lock_guard lock(simConnectMutex);
    return !gf_simConnectCalls().requestUserPosition();
  }));
}

TEST_F(SimClientThread, TheStopClosesTheConnectionAndClearsTheHandle) {
  startSimulator();
  startLink();
  ASSERT_TRUE(lf_waitFor([] { return gf_run().simRunning.load(); }));
  link->requestStop();
  // The request only asks the thread to stop. The handle and the log line are certain only after
  // the join.
  link->join();
  EXPECT_EQ(simConnectHandle.load(), nullptr);
  EXPECT_FALSE(gf_display().simConnected);
  EXPECT_NE(logText().find("SimConnect closed ok\n"), std::string::npos);
  std::lock_guard lock(simConnectMutex);
  EXPECT_FALSE(gf_simConnectCalls().requestUserPosition());
}

}  // namespace
}  // namespace qhv
