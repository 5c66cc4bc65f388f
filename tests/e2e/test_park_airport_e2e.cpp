// The park airport in the whole program: the user aircraft parked on stand S4
// of the KLAX capture fixture (airports/my_thirdparty/KLAX.xml) in
// sim-standin. The program makes KLAX the park airport, reads its 14 stands
// with their quality, finds the stand under the user and keeps it as the
// user's reserved stand in my_park_airports.txt.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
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

// Stand S4 of the fixture, where AAL566 stood in the capture.
constexpr double S4_LAT = 33.941650;
constexpr double S4_LON = -118.407400;
// Stand S8, where JBU688 (N978JB) stands from the capture's start, and S10,
// where AAL1129 (N147AA) does.
const LatLon s8{33.939900, -118.404200};
const LatLon s10{33.939500, -118.407100};

// The objects the stand-in created (not the user aircraft), each with the
// position of its creation: atc id, latitude, longitude.
struct Created {
  std::string atcId;
  LatLon at;
};
std::vector<Created> lf_created(const fs::path& trace) {
  std::vector<Created> created;
  std::istringstream lines(fs::exists(trace) ? readFile(trace) : std::string());
  std::string line;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("kind", "") != "change" || j.value("what", "") != "added") continue;
    const auto& state = j.contains("state") ? j["state"] : j;
    if (state.value("id", 0) < 100) continue;
    created.push_back({state.value("atc_id", ""), {state.value("lat", 0.0), state.value("lon", 0.0)}});
  }
  return created;
}

class ParkAirportE2e : public ::testing::Test {
 protected:
  void layOut(double userLat, double userLon) {
    simPort = test::freeTcpPort();
    // No RealTraffic on this PC: the run does not wait for its link.
    test::writeDemoWorkingFolder(dir.path(), simPort, {{"AEROWINX", "true"}});
    fs::create_directories(work() / "airports" / "my_thirdparty");
    fs::copy_file(test::sourceDir() / "tests" / "fixtures" / "parking" / "KLAX.xml",
                  work() / "airports" / "my_thirdparty" / "KLAX.xml");
    test::writeFile(dir / "scenario.json",
                    fmt::format(R"({{"ground_elevation_ft": 125, "flight_running": true,
  "user": {{"title": "Demo Boeing 737-800 User", "atc_model": "B738", "atc_id": "N738QH",
            "lat": {}, "lon": {}, "heading_deg": 14, "on_ground": true, "ground_speed_kt": 0,
            "lights": 0, "static_cg_height_ft": 8.2, "static_pitch_deg": 0.3}},
  "background_ai": []}})",
                                userLat, userLon));
  }
  void TearDown() override {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (simulator) simulator->signal(SIGINT);
  }
  fs::path work() const { return dir / "work"; }
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}, {"XDG_RUNTIME_DIR", dir.path().string()}};
  }
  static std::string programPath() {
    const char* other = std::getenv("QHV_E2E_PROGRAM");
    return other && *other ? other : QHV_PROGRAM;
  }
  void startSimulator() {
    simulator = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_SIM_STANDIN, "--install", test::demoInstall().string(), "--scenario",
                                 (dir / "scenario.json").string(), "--port", std::to_string(simPort), "--control-port",
                                 "0", "--trace", (dir / "trace.jsonl").string()},
        dir.path(), environment(), dir / "sim.out");
    ASSERT_TRUE(waitFor([&] { return simulator->output().find("control on") != std::string::npos; }, 10s))
        << simulator->output();
  }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  test::TempDir dir;
  uint16_t simPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_F(ParkAirportE2e, TheUserParkedAtKlaxMakesItTheParkAirportWithTheUsersStand) {
  layOut(S4_LAT, S4_LON);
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

// The user parked on S8 and the live traffic of the KLAX capture: the
// aircraft standing in the capture are created parked on their free stands,
// and none on the user's stand (JBU688 stood there in the capture). It needs
// the whole road of a live aircraft to a stand (spawning of the standing
// aircraft, and for arrivals the ground motion to the stand); it runs when
// QHV_E2E_LIVE_PARKING=1 until that road is complete in the program.
TEST_F(ParkAirportE2e, LiveAircraftParkOnFreeFittingStandsAndNeverOnTheUsersStand) {
  if (const char* on = std::getenv("QHV_E2E_LIVE_PARKING"); !on || std::string(on) != "1")
    GTEST_SKIP() << "set QHV_E2E_LIVE_PARKING=1: live aircraft do not yet reach their stands in every case";
  layOut(s8.lat, s8.lon);
  ASSERT_NO_FATAL_FAILURE(startSimulator());
  program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                         dir / "program.out");
  realTraffic = std::make_unique<ProgramRun>(
      std::vector<std::string>{QHV_RT_STANDIN, "--capture",
                               (test::sourceDir() / "data" / "realtraffic" / "KLAX_20200617_2152.txt").string(),
                               "--speed", "1"},
      dir.path(), std::map<std::string, std::string>{}, dir / "rt-standin.out");

  const fs::path trace = dir / "trace.jsonl";
  auto createdNear = [&](const LatLon& stand, const std::string& atcId) {
    for (const Created& c : lf_created(trace))
      if ((atcId.empty() || c.atcId == atcId) && gf_distanceNm(c.at, stand) * 1852.0 < 5.0) return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return createdNear(s10, "N147AA"); }, 150s))
      << log() << "\n" << (fs::exists(trace) ? std::to_string(lf_created(trace).size()) : "no trace") << " created";
  EXPECT_FALSE(createdNear(s8, "")) << "nothing is created on the user's stand";
  EXPECT_NE(readFile(work() / "airports" / "my_park_airports.txt").find("KLAX,S8"), std::string::npos);

  program->signal(SIGINT);
  EXPECT_EQ(program->wait(20s), 0) << program->output();
  program.reset();
}

}  // namespace
}  // namespace qhv
