// Static aircraft that duplicate live ones, in the whole program at KLAX with
// sim-standin and rt-standin (standard edition: the traffic flows from the
// start and the time of the week is the PC's): the live traffic is two
// aircraft of the KLAX capture that stand at their gates throughout,
// AAL1129 (N147AA) on S10 and SWA648 (N8660A) on S1, reported every 2 s,
// and the stand file gives two other stands a use of this half-hour by the
// same airframes under other flight numbers. The simulator is busy: every
// object it is asked for appears 20 s later. So the two static aircraft of
// the parking calculation are still on their way into the simulator when
// the live aircraft are asked for and checked for a static twin, which finds
// none; once all four stand, the run loop's static-duplicate work, every 61
// simulator seconds, removes one duplicate per run.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/ranges.h>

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

// The period of the static-duplicate work in simulator seconds.
constexpr double RULE_PERIOD_S = 61;
// What a removal may lag behind its run of the rule on a busy machine: the
// removal queue, the simulator's answer and simulator seconds the program
// counts late.
constexpr double LAG_S = 5;
// How late the simulator's objects appear, in its frames (30 a second).
constexpr int CREATION_DELAY_FRAMES = 600;

// A live aircraft of the capture and the static aircraft that duplicates it.
struct Duplicate {
  const char* live;
  const char* registration;
  const char* airline;
  const char* type;
  const char* stand;
  const char* staticCallsign;
};
const std::vector<Duplicate> duplicates{{"AAL1129", "N147AA", "AAL", "A321", "S3", "AAL9129*"},
                                        {"SWA648", "N8660A", "SWA", "B738", "S13", "SWA9648*"}};

// The stand uses ("day" and "hh" of an option) that hold the PC's time of
// the week from now to a few minutes on, when the parking calculation runs.
std::map<int, std::set<int>> lf_slotsAroundNow() {
  std::map<int, std::set<int>> slots;
  const auto now = std::chrono::system_clock::now();
  for (const auto at : {now, now + 5min}) {
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::weekday weekday{std::chrono::sys_days{day}};
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(at - day).count();
    slots[static_cast<int>(weekday.iso_encoding())].insert(static_cast<int>(minutes / 30));
  }
  return slots;
}

// A capture in PATH, made from the KLAX capture: its first line (the
// weather), then the first report of each live aircraft of `duplicates`
// repeated every 2 s for 15 minutes, as a feed that reports often; both
// aircraft stand still at their gates throughout the capture.
void lf_writeStandingTraffic(const fs::path& path) {
  std::istringstream lines(readFile(test::klaxCapture()));
  std::string weather;
  std::getline(lines, weather);
  const double base = std::stod(weather.substr(0, weather.find(' ')));
  std::vector<std::vector<std::string>> reports;
  for (const Duplicate& d : duplicates) {
    std::istringstream again(readFile(test::klaxCapture()));
    for (std::string line; std::getline(again, line);) {
      if (line.find(fmt::format(",{},", d.live)) == std::string::npos) continue;
      std::vector<std::string> fields;
      std::istringstream parts(line.substr(line.find(" : ") + 3));
      for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
      reports.push_back(fields);
      break;
    }
  }
  std::string text = weather + "\n";
  for (int t = 0; t <= 900; t += 2)
    for (std::vector<std::string> fields : reports) {
      fields[14] = fmt::format("{:.0f}", base + t);
      std::string datagram = fields[0];
      for (std::size_t i = 1; i < fields.size(); ++i) datagram += "," + fields[i];
      text += fmt::format("{:.2f} : {}\n", base + t, datagram);
    }
  test::writeFile(path, text);
}

class StaticDuplicatesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    simPort = test::freeTcpPort();
    // Every stand of the fixture may take a static aircraft, but only the
    // uses of this half-hour count: the fixture's own are moved to a day
    // that neither is today nor the day before (the search widens back
    // into yesterday), and only the uses of the searched day count.
    test::layOutKlax(dir.path(), simPort,
                     {{"LOG", "true"}, {"CUSTOM_PARKING_PERCENTAGE", "100"}, {"WEEK", "false"}, {"PARK_SOFT", "false"}});
    test::writeFile(dir / "config" / "InsideSystems" / "RealTraffic.jar", "RealTraffic stand-in\n");
    const fs::path stands = work() / "airports" / "my_thirdparty" / "KLAX.xml";
    const auto slots = lf_slotsAroundNow();
    int otherDay = 1;
    while (slots.contains(otherDay) || slots.contains(otherDay % 7 + 1)) ++otherDay;
    std::string standFile = std::regex_replace(readFile(stands), std::regex(R"re(day="[0-9]")re"),
                                               fmt::format(R"(day="{}")", otherDay));
    for (const Duplicate& d : duplicates) {
      const std::regex stand(fmt::format(R"re((<parkpos id="{}" [^>]*>))re", d.stand));
      ASSERT_TRUE(std::regex_search(standFile, stand)) << d.stand;
      const std::string callsign(d.staticCallsign, std::string(d.staticCallsign).size() - 1);
      std::string uses;
      for (const auto& [day, hours] : slots)
        uses += fmt::format(R"(
    <opt reg="{}" airl="{}" type="{}" day="{}" hh="{}" cs="{}" />)",
                            d.registration, d.airline, d.type, day, fmt::join(hours, ","), callsign);
      standFile = std::regex_replace(standFile, stand, "$1" + uses);
    }
    test::writeFile(stands, standFile);
  }
  void TearDown() override {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (program) program->wait(30s);
    if (simulator) simulator->signal(SIGINT);
    realTraffic.reset();
    program.reset();
    simulator.reset();
  }
  fs::path work() const { return dir / "work"; }
  fs::path trace() const { return dir / "trace.jsonl"; }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  void start() {
    test::writeKlaxScenario(dir / "scenario.json", test::KLAX_S4.at, "");
    std::string scenario = readFile(dir / "scenario.json");
    scenario.insert(scenario.find('{') + 1,
                    fmt::format(R"("faults": {{"creation_delay_frames": {}}}, )", CREATION_DELAY_FRAMES));
    test::writeFile(dir / "scenario.json", scenario);
    simulator = test::startKlaxSimulator(dir.path(), simPort, dir / "scenario.json", trace(), dir / "sim.out");
    ASSERT_NE(simulator, nullptr) << readFile(dir / "sim.out");
    program = std::make_unique<ProgramRun>(std::vector<std::string>{test::programUnderTest()}, work(),
                                           test::klaxEnvironment(dir.path()), dir / "program.out");
    const fs::path capture = dir / "capture.txt";
    lf_writeStandingTraffic(capture);
    realTraffic = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture.string(), "--edition", "standard"},
        dir.path(), std::map<std::string, std::string>{}, dir / "rt-standin.out");
  }

  test::TempDir dir;
  uint16_t simPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_F(StaticDuplicatesE2e, AStaticAircraftWithTheRegistrationOfALiveOneOnTheGroundGoesOnePerRunOfTheRule) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto traced = [&](const std::string& atcId) { return test::findTraced(test::readCreatedObjects(trace()), atcId); };
  const auto allTraced = [&](const char* Duplicate::*member) {
    return [&traced, member] {
      for (const Duplicate& d : duplicates)
        if (!traced(d.*member)) return false;
      return true;
    };
  };
  ASSERT_TRUE(waitFor(allTraced(&Duplicate::live), 150s)) << log();
  ASSERT_TRUE(waitFor(allTraced(&Duplicate::staticCallsign), 10s)) << log();
  // Both gone, or the longest wait for the second: two periods of the rule.
  const auto bothGone = [&] {
    for (const Duplicate& d : duplicates)
      if (traced(d.staticCallsign)->removedS > 1e300) return false;
    return true;
  };
  waitFor(bothGone, std::chrono::seconds(static_cast<int>(2 * (RULE_PERIOD_S + LAG_S))));

  const auto objects = test::readCreatedObjects(trace());
  std::vector<double> removals;
  for (const Duplicate& d : duplicates) {
    SCOPED_TRACE(d.staticCallsign);
    const TracedObject* live = test::findTraced(objects, d.live);
    const TracedObject* duplicate = test::findTraced(objects, d.staticCallsign);
    ASSERT_TRUE(live && duplicate);
    EXPECT_TRUE(duplicate->isStatic());
    EXPECT_GT(live->removedS, 1e300) << d.live << " stays";
    EXPECT_TRUE(live->addedOnGround) << d.live;
    ASSERT_LT(duplicate->removedS, 1e300) << "still in the simulator\n" << log();
    removals.push_back(duplicate->removedS);
    // It stood on its stand, and none of the removal rules that log took it.
    std::istringstream lines(log());
    std::string line;
    int parked = 0;
    while (std::getline(lines, line)) {
      if (line.find(d.staticCallsign) == std::string::npos) continue;
      if (line.starts_with(d.stand) && line.ends_with(" parked")) ++parked;
      EXPECT_EQ(line.find("remove"), std::string::npos) << line;
      EXPECT_EQ(line.find("makes way"), std::string::npos) << line;
      EXPECT_EQ(line.find("exceeded"), std::string::npos) << line;
    }
    EXPECT_EQ(parked, 1) << log();
  }
  // The first run of the rule once all four stand removes one duplicate,
  // the next run the other.
  std::sort(removals.begin(), removals.end());
  double allStandS = 0;
  for (const Duplicate& d : duplicates)
    for (const char* atcId : {d.live, d.staticCallsign})
      allStandS = std::max(allStandS, test::findTraced(objects, atcId)->addedS);
  EXPECT_GT(removals[0], allStandS);
  EXPECT_LE(removals[0] - allStandS, RULE_PERIOD_S + LAG_S) << log();
  EXPECT_GE(removals[1] - removals[0], RULE_PERIOD_S - LAG_S) << "one removal per run of the rule";
  EXPECT_LE(removals[1] - removals[0], RULE_PERIOD_S + LAG_S) << "the second at the next run";
}

}  // namespace
}  // namespace qhv
