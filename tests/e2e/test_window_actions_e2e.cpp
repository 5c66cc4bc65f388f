// The main window's actions on the aircraft, in the whole program under a
// virtual display with sim-standin and rt-standin at KLAX: the user's clicks
// (XTest) on "Nav lights", "cs->oid:", "Block" and "Unblock", and what
// sim-standin's trace shows the simulator got. Static aircraft stand on the
// stands of the KLAX fixture (the simulator's clock lies in their uses'
// weekday and half-hour; their callsigns and registrations are changed, so
// that no live aircraft of the capture is their twin) and AAL1129 stands
// live on S10 while the capture's traffic moves around them: the aircraft
// that the capture reports for 5 minutes or more, so that a blocked one has
// reports to come back with once unblocked.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "klax_scene.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;
using test::TracedObject;
using test::waitFor;

// Wednesday 6 March 2024, 19:45 UTC: weekday 3, half-hour slot 39, when the
// fixture's stands are used.
constexpr const char* WEDNESDAY_1945 = "2024-03-06T19:45:00Z";
// The window's client area on the virtual screen (MAIN_WINDOW_X, _Y).
constexpr int LEFT = 150, TOP = 60;

struct Point {
  int x, y;
};
// The middles of the controls in the client area: the check box is 12 x 12
// at (652, 175 + 2), the buttons 60 x 20 at their rows.
constexpr Point NAV_LIGHTS_BOX{658, 183};
constexpr Point UNBLOCK{253, 267};
constexpr Point CS_OID{335, 267};
constexpr Point BLOCK{606, 267};

// One client event that reached an object.
struct TracedEvent {
  double t;
  int id;
  std::string detail;  // "NAME=data"
};

std::vector<TracedEvent> lf_events(const fs::path& trace) {
  std::vector<TracedEvent> events;
  std::istringstream lines(readFile(trace));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("\"event\"") == std::string::npos) continue;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("kind", "") != "change" || j.value("what", "") != "event") continue;
    events.push_back({j.value("t", 0.0), j.value("id", 0), j.value("detail", "")});
  }
  return events;
}

// The wall clock at the trace's time 0 (its first line).
double lf_wallClockAtTraceStart(const fs::path& trace) {
  std::istringstream lines(readFile(trace));
  std::string line;
  std::getline(lines, line);
  const auto j = nlohmann::json::parse(line, nullptr, false);
  return j.is_object() ? j.value("wall_clock_at_t0_s", 0.0) : 0.0;
}

// The capture's epoch that rt-standin replayed at the wall clock WALL_S: its
// first pass began with the capture's first line.
double lf_captureEpochAt(const fs::path& capture, const fs::path& output, double wallS) {
  std::smatch m;
  const std::string text = readFile(output);
  if (!std::regex_search(text, m, std::regex(R"(first pass began at wall clock ([0-9.]+))"))) return 0;
  std::istringstream lines(readFile(capture));
  std::string first;
  std::getline(lines, first);
  return std::stod(first.substr(0, first.find(' '))) + (wallS - std::stod(m[1]));
}

// The CAPTURE's lines, written to PATH, without the traffic reports of the
// aircraft that leave the feed within its first UNTIL_S seconds: whichever
// aircraft the window's list offers in the test's first minutes, the feed
// goes on reporting it.
void lf_writeLastingTraffic(const fs::path& capture, const fs::path& path, double untilS = 300) {
  const auto callsignOf = [](const std::string& line) {
    const auto report = line.find(" : AITFC,");
    if (report == std::string::npos) return std::string();
    std::istringstream fields(line.substr(report + 3));
    std::string field;
    for (int i = 0; i <= 9; ++i) std::getline(fields, field, ',');
    return field;
  };
  const auto epochOf = [](const std::string& line) { return std::stod(line.substr(0, line.find(' '))); };
  std::map<std::string, double> lastReport;
  std::optional<double> first;
  std::istringstream lines(readFile(capture));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (!first) first = epochOf(line);
    if (const std::string callsign = callsignOf(line); !callsign.empty())
      lastReport[callsign] = std::max(lastReport[callsign], epochOf(line));
  }
  std::string kept;
  std::istringstream again(readFile(capture));
  for (std::string line; std::getline(again, line);) {
    const std::string callsign = callsignOf(line);
    if (!line.empty() && (callsign.empty() || lastReport[callsign] >= *first + untilS)) kept += line + '\n';
  }
  test::writeFile(path, kept);
}

// The capture has a traffic report of CALLSIGN after EPOCH.
bool lf_reportedAfter(const fs::path& capture, const std::string& callsign, double epoch) {
  std::istringstream lines(readFile(capture));
  std::string line;
  while (std::getline(lines, line))
    if (line.find("," + callsign + ",") != std::string::npos && std::stod(line.substr(0, line.find(' '))) > epoch)
      return true;
  return false;
}

double lf_wallNowS() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class WindowActionsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::fileExists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    simPort = test::freeTcpPort();
    // RANDOM off: of the stands that fit, the first ones in the file's
    // order take the static aircraft (S6 and S9 among them, where live
    // aircraft arrive only minutes later), not a random choice that may put
    // them all where the live ones stand at once.
    test::layOutKlax(dir.path(), simPort,
                     {{"LOG", "true"}, {"CUSTOM_PARKING_PERCENTAGE", "60"}, {"RANDOM", "false"},
                      {"NAV_LIGHTS_WHILE_PARKED", "false"},
                      {"BLOCK_CALLSIGN", ""}, {"MAIN_WINDOW_X", std::to_string(LEFT)},
                      {"MAIN_WINDOW_Y", std::to_string(TOP)}});
    test::writeFile(dir / "config" / "InsideSystems" / "RealTraffic.jar", "RealTraffic stand-in\n");
    const fs::path stands = work() / "airports" / "my_thirdparty" / "KLAX.xml";
    std::string standFile = readFile(stands);
    standFile = std::regex_replace(standFile, std::regex(R"re(cs="[A-Z]([A-Z]{2}[0-9]+)")re"), R"(cs="Q$1")");
    standFile = std::regex_replace(standFile, std::regex(R"re(reg="N)re"), R"(reg="Q)");
    test::writeFile(stands, standFile);
    display = std::make_unique<ProgramRun>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        dir.path(), std::map<std::string, std::string>{}, dir / "xvfb.out");
    ASSERT_TRUE(waitFor(
        [&] {
          const std::string out = display->output();
          const auto end = out.find('\n');
          if (end == std::string::npos) return false;
          displayName = ":" + out.substr(0, end);
          return true;
        },
        10s))
        << display->output();
  }
  void TearDown() override {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (program) program->wait(30s);
    if (simulator) simulator->signal(SIGINT);
    realTraffic.reset();
    program.reset();
    simulator.reset();
    display.reset();
  }
  fs::path work() const { return dir / "work"; }
  fs::path trace() const { return dir / "trace.jsonl"; }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }
  // The live aircraft that parked so far, from the log ("S10     : AAL1129  parks").
  std::set<std::string> parkedLive() const {
    std::set<std::string> parked;
    std::istringstream lines(log());
    std::string line;
    std::smatch m;
    const std::regex parks(R"(^\S+ *: (\S+) +parks$)");
    while (std::getline(lines, line))
      if (std::regex_match(line, m, parks)) parked.insert(m[1]);
    return parked;
  }
  std::string parameters() const { return readFile(dir / "config" / "Quillhaven_P3D" / "parameters.xml"); }

  void start() {
    test::writeKlaxScenario(dir / "scenario.json", test::KLAX_S4.at, WEDNESDAY_1945);
    simulator = test::startKlaxSimulator(dir.path(), simPort, dir / "scenario.json", trace(), dir / "sim.out");
    ASSERT_NE(simulator, nullptr) << readFile(dir / "sim.out");
    auto environment = test::klaxEnvironment(dir.path());
    environment["DISPLAY"] = displayName;
    program = std::make_unique<ProgramRun>(std::vector<std::string>{test::programUnderTest()}, work(), environment,
                                           dir / "program.out");
    const fs::path capture = dir / "capture.txt";
    lf_writeLastingTraffic(test::klaxCapture(), capture);
    realTraffic = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture.string(), "--edition", "professional",
                                 "--sim-time"},
        dir.path(), std::map<std::string, std::string>{}, dir / "rt-standin.out");
  }

  // Clicks the control's middle as the user would; returns the time of the
  // click on the trace's clock.
  double click(Point at) {
    ProgramRun xclick({QHV_XCLICK, std::to_string(LEFT + at.x) + "," + std::to_string(TOP + at.y)}, dir.path(),
                      {{"DISPLAY", displayName}}, dir / "xclick.out");
    const double atS = lf_wallNowS() - wallAtTraceStart;
    EXPECT_EQ(xclick.wait(10s), 0) << xclick.output();
    return atS;
  }

  test::TempDir dir;
  uint16_t simPort = 0;
  std::string displayName;
  double wallAtTraceStart = 0;
  std::unique_ptr<ProgramRun> display;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

// The objects of the trace that exist at T.
std::vector<const TracedObject*> lf_existing(const std::map<int, TracedObject>& objects, double t) {
  std::vector<const TracedObject*> out;
  for (const auto& [id, o] : objects)
    if (o.existsAt(t)) out.push_back(&o);
  return out;
}

// Its last position update before T was in the air.
bool lf_airborneAt(const TracedObject& o, double t) {
  const test::TracedPosition* last = nullptr;
  for (const auto& p : o.positions)
    if (p.t <= t) last = &p;
  return last && !last->onGround;
}

// How many events DETAIL each object got within [FROM_S, TO_S].
std::map<int, int> lf_eventCounts(const std::vector<TracedEvent>& events, const std::string& detail, double fromS,
                                  double toS) {
  std::map<int, int> counts;
  for (const TracedEvent& e : events)
    if (e.detail == detail && e.t >= fromS && e.t <= toS) ++counts[e.id];
  return counts;
}

TEST_F(WindowActionsE2e, NavLightsOfTheParkedAircraftAndABlockedCallsignLeavesAndComesBackWhenUnblocked) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Static aircraft on their stands, AAL1129 live on S10, and live traffic
  // moving: the window's work can begin.
  const auto ready = [&] {
    const auto objects = test::readCreatedObjects(trace());
    const TracedObject* holder = test::findTraced(objects, "AAL1129");
    int statics = 0, moving = 0;
    for (const auto& [id, o] : objects) {
      if (o.removedS < 1e300) continue;
      if (o.isStatic()) ++statics;
      else if (!o.positions.empty() && !o.positions.back().onGround) ++moving;
    }
    return holder && holder->removedS > 1e300 && statics >= 2 && moving >= 1;
  };
  ASSERT_TRUE(waitFor(ready, 240s)) << log();
  wallAtTraceStart = lf_wallClockAtTraceStart(trace());
  ASSERT_GT(wallAtTraceStart, 0);
  std::this_thread::sleep_for(3s);

  // ---- "Nav lights" ticked, then unticked: one event per static and parked
  // live aircraft, 1 then 0.
  for (const int data : {1, 0}) {
    SCOPED_TRACE(data);
    std::set<std::string> parked;
    ASSERT_TRUE(waitFor([&] { return (parked = parkedLive()).contains("AAL1129"); }, 30s)) << log();
    const double clickS = click(NAV_LIGHTS_BOX);
    std::this_thread::sleep_for(4s);
    const auto objects = test::readCreatedObjects(trace());
    const auto counts = lf_eventCounts(lf_events(trace()), fmt::format("NAV_LIGHTS_SET={}", data), clickS, clickS + 3);
    int parkedSeen = 0;
    for (const TracedObject* o : lf_existing(objects, clickS + 3)) {
      if (!o->existsAt(clickS)) continue;
      const bool parkedLive = parked.contains(o->atcId);
      const bool airborne = !o->isStatic() && lf_airborneAt(*o, clickS);
      const int n = counts.contains(o->id) ? counts.at(o->id) : 0;
      if (o->isStatic() || parkedLive) {
        EXPECT_EQ(n, 1) << o->atcId;
        ++parkedSeen;
      } else if (airborne && data == 0) {
        EXPECT_EQ(n, 0) << o->atcId << " flies: its nav lights stay";
      }
    }
    EXPECT_GE(parkedSeen, 3) << "static and parked live aircraft at the park airport";
    EXPECT_NE(parameters().find(fmt::format(R"(name="NAV_LIGHTS_WHILE_PARKED" value="{}")", data ? "true" : "false")),
              std::string::npos);
  }

  // ---- "cs->oid:" fills the list with the moving live aircraft; "Block"
  // blocks the first of them.
  const std::set<std::string> parkedAtChoice = parkedLive();
  const double choiceS = click(CS_OID);
  std::this_thread::sleep_for(2500ms);
  const double blockS = click(BLOCK);
  std::string blocked;
  ASSERT_TRUE(waitFor(
      [&] {
        std::smatch m;
        const std::string text = parameters();
        if (!std::regex_search(text, m, std::regex(R"re(name="BLOCK_CALLSIGN" value="([^"]+)")re"))) return false;
        blocked = m[1];
        return true;
      },
      5s))
      << log();
  {
    const auto objects = test::readCreatedObjects(trace());
    const TracedObject* chosen = test::findTraced(objects, blocked);
    ASSERT_NE(chosen, nullptr) << blocked << " is no live aircraft of the trace";
    EXPECT_FALSE(chosen->isStatic());
    EXPECT_TRUE(chosen->existsAt(blockS - 2)) << blocked;
    EXPECT_FALSE(parkedAtChoice.contains(blocked)) << "a parked aircraft is no choice";
    // The first choice: no moving live aircraft that was there all around
    // the click comes before it.
    for (const auto& [id, o] : objects)
      if (!o.isStatic() && !parkedAtChoice.contains(o.atcId) && o.existsAt(choiceS - 2) && o.existsAt(choiceS + 2)) {
        EXPECT_GE(o.atcId, blocked) << "the list's first entry";
      }
  }
  ASSERT_TRUE(waitFor([&] { return test::traceEndS(trace()) > blockS + 15; }, 30s));
  {
    const auto objects = test::readCreatedObjects(trace());
    int created = 0;
    for (const auto& [id, o] : objects) {
      if (o.atcId != blocked) continue;
      if (o.addedS < blockS) {
        EXPECT_LE(o.removedS, blockS + 2.0) << blocked << " still in the simulator 2 s after the block";
      } else {
        ++created;
      }
    }
    EXPECT_EQ(created, 0) << blocked << " was created again while blocked";
  }

  // ---- "Unblock": it comes back with its next reports.
  const double unblockS = click(UNBLOCK);
  const double unblockWallS = lf_wallNowS();
  ASSERT_TRUE(waitFor([&] { return parameters().find(R"(name="BLOCK_CALLSIGN" value="")") != std::string::npos; }, 5s));
  ASSERT_TRUE(lf_reportedAfter(dir / "capture.txt", blocked,
                               lf_captureEpochAt(dir / "capture.txt", dir / "rt-standin.out", unblockWallS) + 60))
      << blocked << " has no reports left in the capture to come back with";
  const auto back = [&] {
    for (const auto& [id, o] : test::readCreatedObjects(trace()))
      if (o.atcId == blocked && o.addedS > unblockS) return true;
    return false;
  };
  EXPECT_TRUE(waitFor(back, 120s)) << blocked << " did not come back\n" << log();
}

}  // namespace
}  // namespace qhv
