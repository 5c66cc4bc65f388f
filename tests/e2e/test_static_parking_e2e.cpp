// The static parking in the whole program, over two starts at KLAX with the
// stands of the KLAX capture fixture and RealTraffic's professional edition,
// which replays the traffic of the simulator's time (rt-standin --sim-time):
// sim-standin's clock stands at Monday 08:05 UTC at both starts, so both lie
// in the same weekday and half-hour (day 1, slot 16).
//
// The first start replays the KLAX capture: the aircraft that stand or
// arrive at a stand are learned, and at the end of the run the learned file
// is written; read back, it gives the same uses. The second start, at the
// same time of the week with a later stretch of the capture as the live
// traffic, parks static aircraft on the learned stands with the liveries of
// the learned aircraft, none on a stand a live aircraft holds and none on
// the user's.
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
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "aircraft/park_airport_state.h"
#include "aircraft/stand_records.h"
#include "klax_scene.h"
#include "parking/learned_file_save.h"
#include "parking/park_airport_reading.h"
#include "support/idle_services.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::KlaxStand;
using test::ProgramRun;
using test::readFile;
using test::TracedObject;
using test::waitFor;

// Monday 4 March 2024, 08:05 UTC: weekday 1, half-hour slot 16.
constexpr const char* MONDAY_0805 = "2024-03-04T08:05:00Z";
const fs::path learnedFile{"airports/learned/stock/KLAX.xml"};
// How long a static aircraft may stay once a live one is created on its stand.
constexpr double TAKE_OVER_S = 2.0;

// The installed livery of each airline of the demo installation that the
// KLAX traffic brings.
const std::map<std::string, std::string> demoLiveries{{"AAL", "Demo Airbus A321 American Airlines"},
                                                      {"SWA", "Demo Boeing 737-800 Southwest Airlines"},
                                                      {"NKS", "Demo Airbus A321 Spirit Airlines"}};

// One use of a stand in a stand file.
struct FileUse {
  std::string stand;
  std::string registration;
  std::string airline;
  std::string type;
  std::string day;
  std::string hours;
  std::string callsign;
  bool soft = false;
};

std::vector<FileUse> lf_uses(const fs::path& file) {
  pugi::xml_document document;
  std::vector<FileUse> uses;
  if (!document.load_file(file.c_str())) return uses;
  for (pugi::xml_node parkpos : document.child("parkpositions").children("parkpos"))
    for (pugi::xml_node opt : parkpos.children("opt"))
      uses.push_back({parkpos.attribute("id").value(), opt.attribute("reg").value(), opt.attribute("airl").value(),
                      opt.attribute("type").value(), opt.attribute("day").value(), opt.attribute("hh").value(),
                      opt.attribute("cs").value(), opt.attribute("soft").as_bool()});
  return uses;
}

// The `parkpositions` element of a stand file as text.
std::string lf_parkpositionsText(const fs::path& file) {
  const std::string text = readFile(file);
  const auto from = text.find("<parkpositions>");
  const auto to = text.find("</parkpositions>");
  return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

class StaticParkingE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The learned file is read back in the test's own process; its AUTO_RANGE
    // setting sets the range from the park airport's distance, which the run
    // services answer.
    test::installIdleServices();
    simPort = test::freeTcpPort();
    // RealTraffic on this PC, so the program serves its link and learns its edition.
    // Room for every learned stand use: with the fixture's 30 % (4 of its 14
    // stands) the program would pick at random among more uses than that.
    test::layOutKlax(dir.path(), simPort, {{"LOG", "true"}, {"CUSTOM_PARKING_PERCENTAGE", "60"}});
    test::writeFile(dir / "config" / "InsideSystems" / "RealTraffic.jar", "RealTraffic stand-in\n");
  }
  void TearDown() override { stopAll(); }
  void stopAll() {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (simulator) simulator->signal(SIGINT);
    realTraffic.reset();
    program.reset();
    simulator.reset();
  }
  fs::path work() const { return dir / "work"; }
  std::map<std::string, std::string> environment() const { return test::klaxEnvironment(dir.path()); }
  fs::path trace(int start) const { return dir / fmt::format("trace{}.jsonl", start); }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  // Sim-standin with the user parked at USER at Monday 08:05, the program,
  // and rt-standin replaying the capture from FROM_S at SPEED.
  void start(int number, const LatLon& user, double fromS, const std::string& speed) {
    test::writeKlaxScenario(dir / "scenario.json", user, MONDAY_0805);
    simulator = test::startKlaxSimulator(dir.path(), simPort, dir / "scenario.json", trace(number),
                                         dir / fmt::format("sim{}.out", number));
    ASSERT_NE(simulator, nullptr) << readFile(dir / fmt::format("sim{}.out", number));
    program = std::make_unique<ProgramRun>(std::vector<std::string>{test::programUnderTest()}, work(), environment(),
                                           dir / fmt::format("program{}.out", number));
    const fs::path capture = dir / fmt::format("capture{}.txt", number);
    test::writeCaptureStretch(capture, fromS, 1e9);
    realTraffic = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture.string(), "--speed", speed, "--edition",
                                 "professional", "--sim-time"},
        dir.path(), std::map<std::string, std::string>{}, dir / fmt::format("rt-standin{}.out", number));
  }
  // Ends the program (it saves the learned file as it closes) and the stand-ins.
  void finish() {
    program->signal(SIGINT);
    EXPECT_EQ(program->wait(30s), 0) << program->output();
    program.reset();
    stopAll();
  }

  test::TempDir dir;
  uint16_t simPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_F(StaticParkingE2e, LearnedStandUsesBecomeStaticAircraftAtTheSameTimeOfTheWeek) {
  // ---- First start: the user on S8, the capture from its 180th second, four times as fast.
  ASSERT_NO_FATAL_FAILURE(start(1, test::KLAX_S8.at, 180, "4"));
  ASSERT_TRUE(waitFor([&] { return test::restsOn(trace(1), "AAL566", test::KLAX_S4.at, 10.0); }, 270s)) << log();
  EXPECT_FALSE(test::findTraced(test::readCreatedObjects(trace(1)), "AAL566")->addedOnGround) << "it landed";
  EXPECT_FALSE(fs::exists(work() / learnedFile)) << "the learned file is written when the park airport closes";
  finish();
  EXPECT_NE(log().find("Mon Mar 04 08:0"), std::string::npos) << "the program's clock is the simulator's";
  EXPECT_NE(log().find("It is day 1 (Mon), 8.0 hours"), std::string::npos) << log();

  // The arrival of AAL566 on S4 and the aircraft standing at the start are
  // learned, at Monday's slot 16.
  ASSERT_TRUE(fs::exists(work() / learnedFile)) << log();
  const std::vector<FileUse> learned = lf_uses(work() / learnedFile);
  const auto learnedAt = [&](const std::string& stand, const std::string& callsign) -> const FileUse* {
    for (const FileUse& use : learned)
      if (use.stand == stand && use.callsign == callsign && !use.soft) return &use;
    return nullptr;
  };
  const FileUse* arrival = learnedAt("S4", "AAL566");
  ASSERT_NE(arrival, nullptr) << readFile(work() / learnedFile);
  EXPECT_EQ(arrival->registration, "N509AY");
  EXPECT_EQ(arrival->airline, "AAL");
  EXPECT_EQ(arrival->type, "A321");
  EXPECT_EQ(arrival->day, "1");
  EXPECT_EQ(arrival->hours, "16");
  EXPECT_NE(learnedAt("S10", "AAL1129"), nullptr) << "created parked where it stood";
  EXPECT_NE(learnedAt("S9", "AAL2532"), nullptr) << "created parked where it stood";
  for (const FileUse& use : learned) EXPECT_EQ(use.day, "1") << use.stand << " " << use.callsign;

  // Read back over the base file as the program reads it, the stands give the same learned file again.
  {
    test::ScopedCwd cwd(work());
    ParkAirportState state;
    state.currentParkAirport.code = "KLAX";
    ASSERT_EQ(gf_readApf("airports/my_thirdparty/KLAX.xml", state), "");
    ASSERT_TRUE(gf_learnedFileContent(state.parkStands, "KLAX", state.parkAirportInfo, state.handmadeAirport)
                    .gf_writeApf(dir / "read_back.xml", ApfWriteMode::learned));
  }
  EXPECT_EQ(lf_parkpositionsText(dir / "read_back.xml"), lf_parkpositionsText(work() / learnedFile));

  // ---- Second start at the same time of the week: the user on S4, where
  // AAL566 was learned; the live traffic from the capture's 1030th second,
  // when AAL566 and AAL2532 have left and AAL1129 still stands on S10.
  ASSERT_NO_FATAL_FAILURE(start(2, test::KLAX_S4.at, 1030, "1"));
  const auto staticOnS9 = [&] {
    const auto objects = test::readCreatedObjects(trace(2));
    const TracedObject* aircraft = test::findTraced(objects, "AAL2532*");
    return aircraft && test::gf_metresBetween(aircraft->addedAt, test::KLAX_S9.at) < 2.0;
  };
  ASSERT_TRUE(waitFor(staticOnS9, 150s)) << log();
  // The live aircraft standing on S10 is there too.
  ASSERT_TRUE(waitFor([&] { return test::findTraced(test::readCreatedObjects(trace(2)), "AAL1129") != nullptr; }, 60s))
      << log();
  std::this_thread::sleep_for(5s);
  finish();
  const std::string secondLog = log();
  EXPECT_NE(secondLog.find("Read from learned airport file: 'airports/learned/stock/KLAX.xml'"), std::string::npos);
  EXPECT_NE(secondLog.find("\nCUSTOM_PARKING_PERCENTAGE=60\n"), std::string::npos) << "every learned use has room";

  const auto objects = test::readCreatedObjects(trace(2));
  const TracedObject* holder = test::findTraced(objects, "AAL1129");
  ASSERT_NE(holder, nullptr);
  EXPECT_LT(test::gf_metresBetween(holder->addedAt, test::KLAX_S10.at), 2.0) << "created parked on S10";
  int statics = 0;
  for (const auto& entry : objects) {
    const TracedObject& aircraft = entry.second;
    if (!aircraft.isStatic()) continue;
    ++statics;
    const LatLon stand = aircraft.addedAt;
    // Each stands where its learned use stood, with the livery of its airline.
    const std::string callsign = aircraft.atcId.substr(0, aircraft.atcId.size() - 1);
    const FileUse* use = nullptr;
    for (const FileUse& u : learned)
      if (u.callsign == callsign && !u.soft) use = &u;
    ASSERT_NE(use, nullptr) << aircraft.atcId << " is no learned aircraft";
    EXPECT_EQ(aircraft.title, demoLiveries.at(use->airline)) << aircraft.atcId;
    EXPECT_GE(test::gf_metresBetween(stand, test::KLAX_S4.at), 10.0) << aircraft.atcId << " on the user's stand";
    // No live aircraft stands on its stand while it is there. A live aircraft
    // that is created parked where a static one stands (the feed had not
    // shown it yet when the static parking was chosen) takes the stand: the
    // static aircraft goes at once.
    for (const auto& other : objects) {
      const TracedObject& live = other.second;
      if (live.isStatic()) continue;
      const auto onStand = [&](double t, const LatLon& at) {
        return aircraft.existsAt(t + TAKE_OVER_S) && test::gf_metresBetween(at, stand) < 10.0;
      };
      EXPECT_FALSE(onStand(live.addedS, live.addedAt)) << live.atcId << " was created on the stand of " << aircraft.atcId;
      for (const test::TracedPosition& p : live.positions)
        EXPECT_FALSE(onStand(p.t, p.at)) << live.atcId << " stands on the stand of " << aircraft.atcId << " at " << p.t;
    }
  }
  EXPECT_GE(statics, 1);
  const TracedObject* s9 = test::findTraced(objects, "AAL2532*");
  ASSERT_NE(s9, nullptr);
  EXPECT_EQ(s9->title, "Demo Airbus A321 American Airlines") << "the A21N of AAL2532 as the installed AAL A321";
  EXPECT_EQ(test::findTraced(objects, "AAL566*"), nullptr) << "its stand is the user's now";
}

}  // namespace
}  // namespace qhv
