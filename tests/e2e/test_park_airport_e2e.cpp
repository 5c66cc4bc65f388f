// The park airport in the whole program: the user aircraft parked on a stand
// of the KLAX capture fixture (airports/my_thirdparty/KLAX.xml) in
// sim-standin. The program makes KLAX the park airport, reads its 14 stands
// with their quality, finds the stand under the user and keeps it as the
// user's reserved stand in my_park_airports.txt; the live aircraft of the
// KLAX capture park on free stands that fit them, never on the user's.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "e2e_support.h"
#include "klax_scene.h"
#include "support/program_run.h"
#include "foundation/geometry.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;
using test::waitFor;

class ParkAirportE2e : public ::testing::Test {
 protected:
  void layOut(const LatLon& user) {
    simPort = test::freeTcpPort();
    // No RealTraffic on this PC: the run does not wait for its link. LOG
    // writes the stand of every aircraft that parks.
    test::layOutKlax(dir.path(), simPort, {{"AEROWINX", "true"}, {"LOG", "true"}});
    test::writeKlaxScenario(dir / "scenario.json", user, "");
  }
  void TearDown() override {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (simulator) simulator->signal(SIGINT);
  }
  fs::path work() const { return dir / "work"; }
  std::map<std::string, std::string> environment() const { return test::klaxEnvironment(dir.path()); }
  static std::string programPath() { return test::programUnderTest(); }
  void startSimulator() {
    simulator = test::startKlaxSimulator(dir.path(), simPort, dir / "scenario.json", dir / "trace.jsonl", dir / "sim.out");
    ASSERT_NE(simulator, nullptr) << test::readFile(dir / "sim.out");
  }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  test::TempDir dir;
  uint16_t simPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_F(ParkAirportE2e, TheUserParkedAtKlaxMakesItTheParkAirportWithTheUsersStand) {
  layOut(test::KLAX_S4.at);
  ASSERT_NO_FATAL_FAILURE(startSimulator());
  program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                         dir / "program.out");

  const std::string read = "Airport file read from 'airports/my_thirdparty/KLAX.xml' for Los Angeles International Airport";
  ASSERT_TRUE(waitFor([&] { return log().find(read) != std::string::npos; }, 90s)) << log() << program->output();
  const std::string text = log();
  EXPECT_NE(text.find("User aircraft on the ground at KLAX\n"), std::string::npos) << text;
  EXPECT_NE(text.find("The park airport is KLAX (LAX)"), std::string::npos) << text;
  EXPECT_NE(text.find("          num_parkpos             : 14\n"), std::string::npos) << text;
  EXPECT_NE(text.find("          quality factor          : 63\n"), std::string::npos) << text;
  EXPECT_NE(program->output().find("Calculating static parked aircraft ..."), std::string::npos) << program->output();

  // The stand under the user becomes its reserved stand at KLAX.
  const fs::path list = work() / "airports" / "my_park_airports.txt";
  ASSERT_TRUE(waitFor([&] { return fs::exists(list) && readFile(list) == "KLAX,S4\n"; }, 10s))
      << (fs::exists(list) ? readFile(list) : "no my_park_airports.txt");
  EXPECT_NE(text.find("my_park_airports.txt created with KLAX,S4"), std::string::npos) << text;

  program->signal(SIGINT);
  EXPECT_EQ(program->wait(20s), 0) << program->output();
  program.reset();
}

// The user parked on S8 and the live traffic of the KLAX capture from its
// 180th second on, four times as fast: the aircraft standing at the start
// are created parked on their free stands, none on the user's stand (JBU688
// stood there in the capture), and AAL566, which lands and taxis in, drives
// onto the free stand S4 that fits its A321 (radius 18 m, half span 17 m) and
// comes to rest on it.
TEST_F(ParkAirportE2e, LiveAircraftParkOnFreeFittingStandsAndNeverOnTheUsersStand) {
  layOut(test::KLAX_S8.at);
  const fs::path capture = dir / "KLAX_from180.txt";
  test::writeCaptureStretch(capture, 180, 1e9);
  ASSERT_NO_FATAL_FAILURE(startSimulator());
  program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                         dir / "program.out");
  realTraffic = std::make_unique<ProgramRun>(
      std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture.string(), "--speed", "4"}, dir.path(),
      std::map<std::string, std::string>{}, dir / "rt-standin.out");

  const fs::path trace = dir / "trace.jsonl";
  ASSERT_TRUE(waitFor([&] { return test::restsOn(trace, "AAL566", test::KLAX_S4.at, 10.0); }, 270s))
      << log() << "\n" << test::readCreatedObjects(trace).size() << " created";
  program->signal(SIGINT);
  EXPECT_EQ(program->wait(20s), 0) << program->output();
  program.reset();
  EXPECT_NE(log().find("AAL566  : S4       arrived at stand"), std::string::npos) << log();

  const auto objects = test::readCreatedObjects(trace);
  const test::TracedObject* arrival = test::findTraced(objects, "AAL566");
  ASSERT_NE(arrival, nullptr);
  EXPECT_FALSE(arrival->addedOnGround) << "AAL566 was created in the air and landed";
  const double parkedAt = *arrival->restingWithinSince(test::KLAX_S4.at, 2.0);
  for (const auto& [id, other] : objects) {
    if (id == arrival->id) continue;
    EXPECT_FALSE(other.existsAt(parkedAt) && test::gf_metresBetween(other.at(parkedAt), test::KLAX_S4.at) < 20)
        << other.atcId << " stood on S4 when AAL566 parked there";
    EXPECT_FALSE(other.firstWithin(test::KLAX_S8.at, 10.0)) << other.atcId << " came onto the user's stand";
  }
  EXPECT_FALSE(arrival->firstWithin(test::KLAX_S8.at, 10.0));
  // An aircraft standing at the start is created parked on its stand.
  const test::TracedObject* standing = test::findTraced(objects, "AAL1129");
  ASSERT_NE(standing, nullptr);
  EXPECT_LT(test::gf_metresBetween(standing->addedAt, test::KLAX_S10.at), 2.0);
  EXPECT_TRUE(standing->addedOnGround);
  EXPECT_NE(readFile(work() / "airports" / "my_park_airports.txt").find("KLAX,S8"), std::string::npos);
}

}  // namespace
}  // namespace qhv
