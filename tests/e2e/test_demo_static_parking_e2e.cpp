// The demo's static parking, whatever the time of the week: the whole program
// on the demo's stands of Las Vegas and their learned stand uses
// (data/demo/airports), beside sim-standin with the demo's scenario and the
// looped Las Vegas capture. RealTraffic's professional edition replays the
// traffic of the simulator's time (rt-standin --sim-time), so the simulator's
// clock is the program's: each case sets it to another weekday and
// half-hour, and static aircraft of that weekday's uses stand on their
// stands within two minutes, none of them with a callsign of the capture.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>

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
using test::waitFor;

const fs::path demoData = test::sourceDir() / "data" / "demo";
const fs::path lasVegasCapture = test::sourceDir() / "data" / "realtraffic" / "KLAS_20190305_2056Z.txt";

// The callsigns of the capture (the tenth field of its traffic lines).
std::set<std::string> lf_captureCallsigns() {
  std::set<std::string> callsigns;
  std::ifstream in(lasVegasCapture);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line.substr(line.find(" : ") + 3));
    std::vector<std::string> parts;
    for (std::string part; std::getline(fields, part, ',');) parts.push_back(part);
    if (parts.size() > 9 && (parts[0] == "AITFC" || parts[0] == "RTTFC")) callsigns.insert(parts[9]);
  }
  return callsigns;
}

struct WeekCase {
  const char* zulu;
  int weekday;  // 1 Monday .. 7 Sunday
  const char* dayLine;
};

void PrintTo(const WeekCase& week, std::ostream* os) { *os << week.zulu; }

class DemoStaticParkingE2e : public ::testing::TestWithParam<WeekCase> {
 protected:
  void TearDown() override {
    for (auto* run : {&realTraffic, &program, &simulator})
      if (*run) (*run)->signal(SIGINT);
  }
  test::TempDir dir;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_P(DemoStaticParkingE2e, StaticAircraftOfTheDaysUsesStandThereWithinTwoMinutes) {
  const WeekCase& week = GetParam();
  const uint16_t simPort = test::freeTcpPort();
  // The demo's layout: its stands and its learned uses, as scripts/demo lays them out.
  test::writeDemoWorkingFolder(dir.path(), simPort, {{"LOG", "true"}});
  test::writeFile(dir / "config" / "InsideSystems" / "RealTraffic.jar", "RealTraffic stand-in\n");
  fs::create_directories(dir / "work" / "airports" / "my_thirdparty");
  fs::copy_file(demoData / "airports" / "KLAS.xml", dir / "work" / "airports" / "my_thirdparty" / "KLAS.xml");
  fs::copy(demoData / "airports" / "learned", dir / "work" / "airports" / "learned", fs::copy_options::recursive);
  nlohmann::json scenario = nlohmann::json::parse(readFile(demoData / "scenario.json"));
  scenario["zulu"] = week.zulu;
  test::writeFile(dir / "scenario.json", scenario.dump());

  const fs::path trace = dir / "trace.jsonl";
  simulator = test::startKlaxSimulator(dir.path(), simPort, dir / "scenario.json", trace, dir / "sim.out");
  ASSERT_NE(simulator, nullptr) << readFile(dir / "sim.out");
  program = std::make_unique<ProgramRun>(std::vector<std::string>{test::programUnderTest()}, dir / "work",
                                         test::klaxEnvironment(dir.path()), dir / "program.out");
  realTraffic = std::make_unique<ProgramRun>(
      std::vector<std::string>{QHV_RT_STANDIN, "--capture", lasVegasCapture.string(), "--loop", "--edition",
                               "professional", "--sim-time"},
      dir.path(), std::map<std::string, std::string>{}, dir / "rt-standin.out");

  const auto log = [&] { return fs::exists(dir / "work" / "Log.txt") ? readFile(dir / "work" / "Log.txt") : ""; };
  const auto statics = [&] {
    std::vector<std::string> callsigns;
    for (const auto& [id, object] : test::readCreatedObjects(trace))
      if (object.isStatic()) callsigns.push_back(object.atcId);
    return callsigns;
  };
  ASSERT_TRUE(waitFor([&] { return !statics().empty(); }, 120s)) << log() << program->output();
  EXPECT_NE(log().find(week.dayLine), std::string::npos) << "the program's clock is the simulator's\n" << log();

  // The demo's uses of that weekday: callsigns 7000 and up ending in its
  // number, none of them in the looped capture.
  const std::set<std::string> capture = lf_captureCallsigns();
  ASSERT_GT(capture.size(), 100u);
  for (const std::string& callsign : statics()) {
    SCOPED_TRACE(callsign);
    ASSERT_GE(callsign.size(), 6u);
    const std::string flight = callsign.substr(0, callsign.size() - 1);
    EXPECT_EQ(capture.count(flight), 0u);
    EXPECT_GE(std::stoi(flight.substr(3)), 7000);
    EXPECT_EQ(flight.back() - '0', week.weekday);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnyTimeOfTheWeek, DemoStaticParkingE2e,
    ::testing::Values(WeekCase{"2027-01-04T00:10:00Z", 1, "It is day 1 (Mon), 0.0 hours"},
                      WeekCase{"2027-01-07T13:40:00Z", 4, "It is day 4 (Thu), 13.5 hours"},
                      WeekCase{"2027-01-10T23:50:00Z", 7, "It is day 7 (Sun), 23.5 hours"}),
    [](const ::testing::TestParamInfo<WeekCase>& info) { return fmt::format("Day{}", info.param.weekday); });

}  // namespace
}  // namespace qhv
