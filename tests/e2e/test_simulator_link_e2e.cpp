// The program with the simulator stand-in, both as a user runs them: the
// program connects and follows the user aircraft; killing the simulator ends
// the run with "SIMCONNECT ERROR" and a countdown, and the new run connects
// once the simulator is back; the simulator's QUIT leaves the run idling; a
// SIGTERM ends the program cleanly.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "simconnect/simconnect.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;
using test::waitFor;

// The trace's calls of one operation, as JSON objects.
std::vector<nlohmann::json> lf_calls(const fs::path& trace, const std::string& op) {
  std::vector<nlohmann::json> calls;
  std::istringstream lines(readFile(trace));
  std::string line;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("kind", "") == "call" && j.value("op", "") == op) calls.push_back(j);
  }
  return calls;
}

class SimulatorLinkE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without RealTraffic on this PC the run does not wait for its link.
    simPort = test::freeTcpPort();
    test::writeDemoWorkingFolder(dir.path(), simPort, {{"AEROWINX", "true"}});
  }
  fs::path work() const { return dir / "work"; }
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}, {"XDG_RUNTIME_DIR", dir.path().string()}};
  }
  static std::string programPath() {
    const char* other = std::getenv("QHV_E2E_PROGRAM");
    return other && *other ? other : QHV_PROGRAM;
  }
  void startSimulator(const std::string& name) {
    const fs::path demo = test::sourceDir() / "data" / "demo";
    simulator = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_SIM_STANDIN, "--install", (demo / "install").string(), "--scenario",
                                 (demo / "scenario.json").string(), "--port", std::to_string(simPort),
                                 "--control-port", "0", "--trace", (dir / (name + ".jsonl")).string()},
        dir.path(), environment(), dir / (name + ".out"));
    const std::regex controlLine(R"(control on 127\.0\.0\.1:(\d+))");
    std::smatch match;
    ASSERT_TRUE(waitFor(
        [&] {
          const std::string out = simulator->output();
          if (!std::regex_search(out, match, controlLine)) return false;
          controlPort = static_cast<uint16_t>(std::stoi(match[1]));
          return true;
        },
        10s))
        << simulator->output();
  }
  void startProgram() {
    program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                           dir / "program.out");
  }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }
  bool logCounts(const std::string& part, std::size_t n, std::chrono::milliseconds timeout) {
    return waitFor([&] { return test::countOf(log(), part) >= n; }, timeout);
  }

  test::TempDir dir;
  uint16_t simPort = 0;
  uint16_t controlPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(SimulatorLinkE2e, ConnectsFollowsTheUserRecoversFromALostSimulatorAndIdlesAfterQuit) {
  startProgram();
  ASSERT_TRUE(waitFor([&] { return program->output().find("Waiting for Prepar3Dv5 ...") != std::string::npos; }, 20s))
      << program->output();
  std::this_thread::sleep_for(300ms);  // the program retries meanwhile
  ASSERT_NO_FATAL_FAILURE(startSimulator("first"));

  // The connection with the simulator's name and version, the user aircraft.
  const std::string connected = "\nLockheed Martin Prepar3D v5 (5.4.9.28482) connected\n";
  ASSERT_TRUE(logCounts(connected, 1, 10s)) << log();
  ASSERT_TRUE(logCounts("SimConnect: User aircraft model: B738", 1, 10s)) << log();
  EXPECT_NE(log().find("SimConnect: User aircraft title: Demo Boeing 737-800 User\n"), std::string::npos) << log();

  // The main loop: the requests of every 100 ticks reach the simulator.
  const fs::path trace = dir / "first.jsonl";
  ASSERT_TRUE(waitFor([&] { return lf_calls(trace, "RequestDataOnSimObjectType").size() >= 6; }, 40s));
  const auto subscriptions = lf_calls(trace, "SubscribeToSystemEvent");
  std::vector<std::string> names;
  for (const auto& s : subscriptions) names.push_back(s["args"]["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Sim", "ObjectAdded", "ObjectRemoved", "PositionChanged", "FlightLoaded",
                                             "Frame"}));
  EXPECT_EQ(lf_calls(trace, "AddToDataDefinition").size(), 33u);
  EXPECT_EQ(lf_calls(trace, "MapClientEventToSimEvent").size(), 17u);
  EXPECT_EQ(lf_calls(trace, "AddClientEventToNotificationGroup").size(), 16u);
  std::vector<nlohmann::json> everySecond;
  for (const auto& call : lf_calls(trace, "RequestDataOnSimObject"))
    if (call["args"]["request"] == 108) everySecond.push_back(call);
  ASSERT_EQ(everySecond.size(), 1u);
  EXPECT_EQ(everySecond[0]["args"]["period"], 4) << "SIMCONNECT_PERIOD_SECOND";
  // Aircraft and helicopters nearby, each asked for every 100 ticks.
  const auto byType = lf_calls(trace, "RequestDataOnSimObjectType");
  std::vector<nlohmann::json> nearby;
  for (std::size_t i = 0; i + 1 < byType.size(); i += 2) {
    EXPECT_EQ(byType[i]["args"]["type"], SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT) << i;
    EXPECT_EQ(byType[i + 1]["args"]["type"], SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER) << i;
    EXPECT_EQ(byType[i]["args"]["request"], 101);
    EXPECT_EQ(byType[i + 1]["args"]["request"], 101);
    nearby.push_back(byType[i]);
  }
  for (std::size_t i = 1; i < nearby.size(); ++i) {
    const double gap = nearby[i]["t"].get<double>() - nearby[i - 1]["t"].get<double>();
    EXPECT_GT(gap, 0.8);
    EXPECT_LT(gap, 1.3);
  }

  // The simulator dies: the run ends with "SIMCONNECT ERROR" and counts down.
  simulator->signal(SIGKILL);
  ASSERT_TRUE(simulator->wait(5s).has_value());
  ASSERT_TRUE(waitFor([&] { return program->output().find("SimConnect request error\n") != std::string::npos; }, 10s))
      << program->output();
  ASSERT_TRUE(waitFor([&] { return program->output().find("Restarting after 9 seconds\n") != std::string::npos; }, 10s))
      << program->output();

  // Back again: the new run connects.
  ASSERT_NO_FATAL_FAILURE(startSimulator("second"));
  ASSERT_TRUE(logCounts(connected, 2, 20s)) << log();
  ASSERT_TRUE(waitFor([&] { return !lf_calls(dir / "second.jsonl", "RequestDataOnSimObjectType").empty(); }, 40s));

  // QUIT: the run idles with no flight running and does not end.
  EXPECT_EQ(test::sendControlLine(controlPort, R"({"cmd":"quit"})"), R"({"ok":true})");
  EXPECT_EQ(simulator->wait(10s), 0);
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(program->running());
  EXPECT_EQ(test::countOf(program->output(), "SimConnect request error\n"), 1u) << program->output();
  EXPECT_EQ(test::countOf(program->output(), "Prepare for a restart ...\n"), 1u) << program->output();

  // SIGTERM ends the program cleanly.
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(10s), 0);
  const std::string finalLog = log();
  EXPECT_EQ(test::countOf(finalLog, "Exiting: "), 2u) << finalLog;
  EXPECT_NE(finalLog.find("Exiting: SIMCONNECT ERROR\n"), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("Restarting after 9 seconds\n"), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find(" Flight not running\n"), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("Exiting: USER CLOSED SIM\n"), std::string::npos) << finalLog;
  EXPECT_EQ(test::countOf(finalLog, "SimConnect closed ok\n"), 2u) << finalLog;
}

}  // namespace
}  // namespace qhv
