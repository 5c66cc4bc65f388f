// Live aircraft in the simulator end to end: the program, headless, beside
// sim-standin and rt-standin, with an installation and a capture made by the
// test: flights on straight tracks around the user aircraft, parked at Las
// Vegas. What the simulator got is read from sim-standin's trace.
// - A title the simulator refuses is remembered: the aircraft comes back with
//   another livery of its airline and type; the 20th refusal ends the run with
//   error 81.
// - MAX_LIVE_SEL caps the live aircraft: a newcomer nearer to the user than
//   the farthest one takes its place, one farther away never appears.
// - At the simulator's 1000-object limit the program says so and goes on: the
//   aircraft it has keep moving, and once the simulator has room again the
//   refused aircraft appears.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;
using test::waitFor;

// Where the demo scenario parks the user aircraft (data/demo/scenario.json).
constexpr double USER_LATITUDE_DEG = 36.0817;
constexpr double USER_LONGITUDE_DEG = -115.1352;
constexpr double M_PER_NM = 1852.0;
constexpr double M_PER_DEG = 60 * M_PER_NM;
constexpr double DEG_PER_RAD = 180 / M_PI;
// The capture's start: any epoch, rt-standin shifts it to now.
constexpr double CAPTURE_EPOCH_S = 1700000000;
// The program's readers start once RealTraffic has connected: the flights
// begin a little later.
constexpr double FIRST_REPORT_S = 6;
constexpr double REPORT_EVERY_S = 4;
// Slow enough that no report is thinned out (only faster ones are).
constexpr double FLIGHT_SPEED_KT = 110;

// One made-up flight: a straight track at constant speed and altitude,
// reported every REPORT_EVERY_S from startS to endS of the capture.
struct Flight {
  uint32_t hexid;
  std::string callsign;
  std::string type;
  std::string registration;
  double startS;
  double endS;
  double bearingDeg;  // of the first position, from the user
  double distanceNm;
  double trackDeg;
  double altitudeFt = 8000;
};

// The position distanceNm from the user on bearingDeg (flat earth: the
// flights stay within 30 nm).
std::pair<double, double> lf_from(double lat, double lon, double bearingDeg, double distanceNm) {
  const double northM = distanceNm * M_PER_NM * std::cos(bearingDeg / DEG_PER_RAD);
  const double eastM = distanceNm * M_PER_NM * std::sin(bearingDeg / DEG_PER_RAD);
  return {lat + northM / M_PER_DEG, lon + eastM / (M_PER_DEG * std::cos(lat / DEG_PER_RAD))};
}

double lf_distanceNm(double lat1, double lon1, double lat2, double lon2) {
  const double northM = (lat2 - lat1) * M_PER_DEG;
  const double eastM = (lon2 - lon1) * M_PER_DEG * std::cos(lat1 / DEG_PER_RAD);
  return std::hypot(northM, eastM) / M_PER_NM;
}

// A capture of the flights in the form rt-standin replays ("epoch : datagram"),
// in time order, with a weather line first.
std::string lf_capture(const std::vector<Flight>& flights) {
  std::multimap<double, std::string> lines;
  lines.emplace(0, R"({"ICAO": "KLAS", "QNH": "2992", "METAR": "KLAS", "NAME": "Las Vegas", "IATA": "LAS", "DISTNM": 0.0})");
  for (const Flight& f : flights) {
    const auto [lat0, lon0] = lf_from(USER_LATITUDE_DEG, USER_LONGITUDE_DEG, f.bearingDeg, f.distanceNm);
    for (double t = f.startS; t <= f.endS; t += REPORT_EVERY_S) {
      const double flownNm = FLIGHT_SPEED_KT * (t - f.startS) / 3600;
      const auto [lat, lon] = lf_from(lat0, lon0, f.trackDeg, flownNm);
      lines.emplace(t, fmt::format("AITFC,{},{:.5f},{:.5f},{:.0f},0,1,{:.0f},{:.0f},{},{},{},,,{:.0f}", f.hexid, lat, lon,
                                   f.altitudeFt, f.trackDeg, FLIGHT_SPEED_KT, f.callsign, f.type, f.registration,
                                   CAPTURE_EPOCH_S + t));
    }
  }
  std::string text;
  for (const auto& [t, datagram] : lines) text += fmt::format("{:.2f} : {}\n", CAPTURE_EPOCH_S + t, datagram);
  return text;
}

// An installed aircraft: one aircraft.cfg of one type with its liveries
// (title, airline; "ZZZ" is a generic livery), as an installer leaves it.
struct InstalledType {
  std::string type;
  std::vector<std::pair<std::string, std::string>> liveries;
};

void lf_install(const fs::path& airplanes, const std::vector<InstalledType>& types) {
  for (const InstalledType& t : types) {
    const fs::path folder = airplanes / ("E2e_" + t.type);
    std::string cfg;
    for (std::size_t i = 0; i < t.liveries.size(); ++i) {
      const auto& [title, airline] = t.liveries[i];
      cfg += fmt::format("[fltsim.{}]\ntitle={}\nsim=E2e_{}\nmodel=\ntexture={}\natc_parking_codes={}\nui_type={}\n"
                         "ui_variation={}\n\n",
                         i, title, t.type, i, airline, t.type, airline);
      test::writeFile(folder / fmt::format("texture.{}", i) / "texture.cfg", "");
    }
    cfg += fmt::format("[General]\natc_model={}\ncategory=airplane\n\n[contact_points]\nstatic_cg_height=8\n"
                       "static_pitch=0.5\n",
                       t.type);
    test::writeFile(folder / "aircraft.cfg", cfg);
    test::writeFile(folder / "model" / "model.cfg", "");
    test::writeFile(folder / ("E2e_" + t.type + ".air"), "");
  }
}

// One object the program created in the simulator, from the trace.
struct SimObjectSeen {
  int id = 0;
  std::string atcId;
  std::string title;
  double addedS = 0;
  double removedS = -1;  // -1: still there
  double lastPositionS = -1;
  double lat = 0, lon = 0;  // where it was created
};

struct TraceSeen {
  std::map<int, SimObjectSeen> objects;                  // created ones, by id
  std::vector<std::pair<std::string, double>> refused;  // creation titles refused, with the time
  std::size_t tooManyObjects = 0;
  int mostAtOnce = 0;
};

TraceSeen lf_readTrace(const fs::path& trace) {
  TraceSeen seen;
  if (!fs::exists(trace)) return seen;
  std::map<int, std::string> titleBySendId;
  std::istringstream lines(readFile(trace));
  int present = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const std::string kind = j.value("kind", "");
    const double t = j.value("t", 0.0);
    if (kind == "call" && j.value("op", "") == "AICreateNonATCAircraft") {
      titleBySendId[j.value("send_id", 0)] = j["args"].value("title", "");
    } else if (kind == "exception") {
      const std::string name = j.value("name", "");
      if (name == "CREATE_OBJECT_FAILED") seen.refused.emplace_back(titleBySendId[j.value("send_id", 0)], t);
      if (name == "TOO_MANY_OBJECTS") ++seen.tooManyObjects;
    } else if (kind == "change" && j.value("what", "") == "added" && j.value("id", 0) >= 100) {
      SimObjectSeen o;
      o.id = j.value("id", 0);
      o.atcId = j.value("atc_id", "");
      o.title = j.value("title", "");
      o.addedS = t;
      o.lat = j.value("lat", 0.0);
      o.lon = j.value("lon", 0.0);
      seen.objects[o.id] = o;
      seen.mostAtOnce = std::max(seen.mostAtOnce, ++present);
    } else if (kind == "change" && j.value("what", "") == "removed") {
      if (auto it = seen.objects.find(j.value("id", 0)); it != seen.objects.end() && it->second.removedS < 0) {
        it->second.removedS = t;
        --present;
      }
    } else if (kind == "position") {
      if (auto it = seen.objects.find(j.value("id", 0)); it != seen.objects.end()) it->second.lastPositionS = t;
    }
  }
  return seen;
}

std::vector<const SimObjectSeen*> lf_named(const TraceSeen& seen, const std::string& atcId) {
  std::vector<const SimObjectSeen*> out;
  for (const auto& [id, o] : seen.objects)
    if (o.atcId == atcId) out.push_back(&o);
  return out;
}

class LiveTrafficE2e : public ::testing::Test {
 protected:
  // The working folder with the test's own installation (registry entry and
  // lfolder0), the program's settings, the scenario and the capture.
  void layOut(const std::vector<InstalledType>& types, const std::vector<Flight>& flights,
              const std::map<std::string, std::string>& parameters, const std::string& faultsJson = "{}",
              const std::string& backgroundJson = "[]") {
    simPort = test::freeTcpPort();
    linkPort = test::freeTcpPort();
    std::map<std::string, std::string> all{{"AEROWINX", "false"},   {"LOG", "true"},
                                           {"AUTO_RANGE", "false"},  {"RANGE", "40"},
                                           {"RANDOM", "false"},      {"PORT_NUMBER", std::to_string(linkPort)},
                                           {"lfolder0", (install() / "SimObjects" / "Airplanes").string()}};
    for (const auto& [name, value] : parameters) all[name] = value;
    test::writeDemoWorkingFolder(dir.path(), simPort, all);
    test::writeFile(dir / "config" / "registry.ini",
                    fmt::format("[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath={}/\n", install().string()));
    lf_install(install() / "SimObjects" / "Airplanes", types);
    test::writeFile(dir / "scenario.json",
                    fmt::format(R"({{"ground_elevation_ft": 2181, "flight_running": true,
  "user": {{"title": "E2e Boeing 737-800 User", "atc_model": "B738", "atc_id": "N738QH",
            "lat": {}, "lon": {}, "heading_deg": 180, "on_ground": true, "ground_speed_kt": 0,
            "lights": 0, "static_cg_height_ft": 8.2, "static_pitch_deg": 0.3}},
  "background_ai": {}, "faults": {}}})",
                                USER_LATITUDE_DEG, USER_LONGITUDE_DEG, backgroundJson, faultsJson));
    test::writeFile(capture(), lf_capture(flights));
  }
  // The user aircraft's own model, so that the program knows the user.
  static InstalledType userAircraft() { return {"B738", {{"E2e Boeing 737-800 User", "ZZZ"}}}; }

  void TearDown() override {
    if (realTraffic) realTraffic->signal(SIGINT);
    if (program) program->signal(SIGINT);
    if (simulator) simulator->signal(SIGINT);
  }
  fs::path install() const { return dir / "install"; }
  fs::path work() const { return dir / "work"; }
  fs::path trace() const { return dir / "trace.jsonl"; }
  fs::path capture() const { return dir / "capture.txt"; }
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}, {"XDG_RUNTIME_DIR", dir.path().string()}};
  }
  static std::string programPath() {
    const char* other = std::getenv("QHV_E2E_PROGRAM");
    return other && *other ? other : QHV_PROGRAM;
  }
  // sim-standin, the program, and once the program waits for RealTraffic,
  // rt-standin replaying the capture at its own pace.
  void start() {
    ProgramRun setup({QHV_RT_STANDIN, "--setup"}, dir.path(), environment(), dir / "rt-setup.out");
    ASSERT_EQ(setup.wait(10s), 0) << setup.output();
    simulator = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_SIM_STANDIN, "--install", install().string(), "--scenario",
                                 (dir / "scenario.json").string(), "--port", std::to_string(simPort), "--control-port",
                                 "0", "--trace", trace().string()},
        dir.path(), environment(), dir / "sim.out");
    const std::regex controlLine(R"(control on 127\.0\.0\.1:(\d+))");
    ASSERT_TRUE(waitFor(
        [&] {
          std::smatch match;
          const std::string out = simulator->output();
          if (!std::regex_search(out, match, controlLine)) return false;
          controlPort = static_cast<uint16_t>(std::stoi(match[1]));
          return true;
        },
        10s))
        << simulator->output();
    program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                           dir / "program.out");
    ASSERT_TRUE(waitFor([&] { return log().find("Waiting for RealTraffic to connect") != std::string::npos; }, 60s))
        << program->output() << log();
    realTraffic = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture().string(), "--speed", "1", "--qnh", "2992",
                                 "--tcp-port", std::to_string(linkPort)},
        dir.path(), environment(), dir / "rt-standin.out");
  }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }
  // Waits for a line in the log; false after timeout.
  bool logHas(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor([&] { return log().find(text) != std::string::npos; }, timeout);
  }

  test::TempDir dir;
  uint16_t simPort = 0;
  uint16_t linkPort = 0;
  uint16_t controlPort = 0;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
  std::unique_ptr<ProgramRun> realTraffic;
};

TEST_F(LiveTrafficE2e, ARefusedTitleIsRememberedAnotherLiveryTriedAndThe20thRefusalIsError81) {
  // AAL1 flies first: of its airline's two B738 liveries the simulator
  // refuses the first. Later 19 private aircraft of 19 other types come, each
  // with its type's only, refused, generic livery.
  const std::vector<std::string> largeTypes{"A319", "A320", "A321", "B737", "B739", "B752", "B753",
                                            "E170", "E190", "CRJ2", "CRJ7", "CRJ9", "DH8D", "AT72",
                                            "MD82", "MD88", "B712", "B733", "B734"};
  std::vector<InstalledType> types{userAircraft(),
                                   {"B738", {{"E2e B738 AAL One", "AAL"}, {"E2e B738 AAL Two", "AAL"}}}};
  std::vector<std::string> refused{"E2e B738 AAL One"};
  std::vector<Flight> flights{{0xA10001, "AAL1", "B738", "N901AA", FIRST_REPORT_S, 170, 0, 12, 90}};
  for (std::size_t i = 0; i < largeTypes.size(); ++i) {
    const std::string title = fmt::format("E2e {} Generic", largeTypes[i]);
    types.push_back({largeTypes[i], {{title, "ZZZ"}}});
    refused.push_back(title);
    const std::string registration = fmt::format("N{}QT", 300 + i);
    flights.push_back({static_cast<uint32_t>(0xA20000 + i), registration, largeTypes[i], registration, 75, 170,
                       18.0 * static_cast<double>(i), 15, 0});
  }
  layOut(types, flights, {}, nlohmann::json{{"refuse_titles", refused}}.dump());
  ASSERT_NO_FATAL_FAILURE(start());

  // The refused title is remembered and AAL1 comes back with the other one.
  ASSERT_TRUE(logHas("AAL1 'E2e B738 AAL One' could not be created by your Sim!", 90s)) << log();
  ASSERT_TRUE(waitFor([&] { return !lf_named(lf_readTrace(trace()), "AAL1").empty(); }, 60s)) << log();
  auto seen = lf_readTrace(trace());
  const auto aal1 = lf_named(seen, "AAL1");
  ASSERT_EQ(aal1.size(), 1u);
  EXPECT_EQ(aal1[0]->title, "E2e B738 AAL Two");
  ASSERT_FALSE(seen.refused.empty());
  EXPECT_EQ(seen.refused[0].first, "E2e B738 AAL One");
  EXPECT_EQ(std::count_if(seen.refused.begin(), seen.refused.end(),
                          [](const auto& r) { return r.first == "E2e B738 AAL One"; }),
            1)
      << "never asked for again";

  // Nineteen more refusals: the 20th ends the run with error 81.
  const std::string error81 = "There are too many liveries that could not be created by P3D!";
  ASSERT_TRUE(logHas(fmt::format("===> Error 81, {}", error81), 90s)) << log();
  EXPECT_TRUE(waitFor([&] { return program->output().find(error81 + ", see Log.txt") != std::string::npos; }, 10s))
      << program->output();
  EXPECT_TRUE(waitFor([&] { return lf_readTrace(trace()).refused.size() >= 20; }, 10s));
  seen = lf_readTrace(trace());
  EXPECT_EQ(seen.refused.size(), 20u);
  std::set<std::string> refusedTitles;
  for (const auto& [title, t] : seen.refused) refusedTitles.insert(title);
  EXPECT_EQ(refusedTitles.size(), 20u) << "each title refused once";
  EXPECT_EQ(test::countOf(log(), "could not be created by your Sim!"), 20u);
  program->signal(SIGTERM);
  EXPECT_TRUE(program->wait(20s).has_value()) << program->output();
}

TEST_F(LiveTrafficE2e, MaxLiveSelCapsTheLiveAircraftAndANearerNewcomerReplacesTheFarthest) {
  // Ten aircraft from 15 to 24 nm, the limit; then one at 5 nm and one at
  // 30 nm. They fly across the line from the user, so the order of their
  // distances stays.
  std::vector<Flight> flights;
  for (uint32_t i = 0; i < 10; ++i) {
    const std::string callsign = fmt::format("AAL{}", 10 + i);
    flights.push_back({0xA30000 + i, callsign, "B738", fmt::format("N{}AB", 710 + i), FIRST_REPORT_S, 150,
                       36.0 * i, 15.0 + i, 36.0 * i + 90});
  }
  flights.push_back({0xA30100, "AAL99", "B738", "N799AB", 60, 150, 200, 5, 290});
  flights.push_back({0xA30101, "AAL98", "B738", "N798AB", 60, 150, 160, 30, 250});
  layOut({userAircraft(), {"B738", {{"E2e B738 AAL", "AAL"}}}}, flights, {{"MAX_LIVE_SEL", "10"}});
  ASSERT_NO_FATAL_FAILURE(start());

  ASSERT_TRUE(waitFor([&] { return !lf_named(lf_readTrace(trace()), "AAL99").empty(); }, 120s)) << log();
  // Beyond the farthest: never created while the other ten are there.
  std::this_thread::sleep_for(10s);
  const auto seen = lf_readTrace(trace());
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(lf_named(seen, fmt::format("AAL{}", 10 + i)).size(), 1u) << i;
  EXPECT_TRUE(lf_named(seen, "AAL98").empty()) << "farther than every live aircraft";
  // The farthest (AAL19, about 24 nm) made room for the newcomer.
  const auto farthest = lf_named(seen, "AAL19");
  ASSERT_EQ(farthest.size(), 1u);
  const SimObjectSeen& newcomer = *lf_named(seen, "AAL99").front();
  EXPECT_GE(farthest[0]->removedS, 0) << "AAL19 was removed";
  EXPECT_LE(farthest[0]->removedS, newcomer.addedS + 1);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_LT(lf_named(seen, fmt::format("AAL{}", 10 + i))[0]->removedS, 0) << i;
  EXPECT_LE(seen.mostAtOnce, 10) << "never more than MAX_LIVE_SEL live objects";
  EXPECT_NEAR(lf_distanceNm(USER_LATITUDE_DEG, USER_LONGITUDE_DEG, newcomer.lat, newcomer.lon), 5.3, 0.5);
}

TEST_F(LiveTrafficE2e, AtTheSimulatorsObjectLimitTheProgramSaysSoAndGoesOn) {
  // 996 background aircraft far away, the user: room for three more objects
  // of the 1000. Five aircraft come.
  nlohmann::json background = nlohmann::json::array();
  for (int i = 0; i < 996; ++i)
    background.push_back({{"title", "Background"}, {"atc_id", fmt::format("BG{}", i)}, {"atc_model", "A320"},
                          {"lat", 40.0 + 0.01 * (i / 40)}, {"lon", -100.0 + 0.01 * (i % 40)}, {"on_ground", true}});
  std::vector<Flight> flights;
  for (uint32_t i = 0; i < 5; ++i)
    flights.push_back({0xA40000 + i, fmt::format("AAL{}", 40 + i), "B738", fmt::format("N{}AC", 740 + i),
                       FIRST_REPORT_S + 2 * i, 200, 70.0 * i, 10, 70.0 * i + 90});
  layOut({userAircraft(), {"B738", {{"E2e B738 AAL", "AAL"}}}}, flights, {}, "{}", background.dump());
  ASSERT_NO_FATAL_FAILURE(start());

  ASSERT_TRUE(logHas("SimConnect: too many objects (max 1000)", 90s)) << log();
  ASSERT_TRUE(waitFor([&] { return lf_readTrace(trace()).objects.size() >= 3; }, 30s)) << log();
  // The program goes on: the three it has keep moving.
  std::this_thread::sleep_for(10s);
  auto seen = lf_readTrace(trace());
  ASSERT_EQ(seen.objects.size(), 3u);
  EXPECT_GE(seen.tooManyObjects, 2u);
  ASSERT_TRUE(program->running()) << program->output();
  const double lastPositionS = std::max_element(seen.objects.begin(), seen.objects.end(), [](const auto& a, const auto& b) {
                                 return a.second.lastPositionS < b.second.lastPositionS;
                               })->second.lastPositionS;
  for (const auto& [id, o] : seen.objects) {
    EXPECT_LT(o.removedS, 0) << o.atcId;
    EXPECT_GT(o.lastPositionS, lastPositionS - 2) << o.atcId << " is still moved";
  }
  EXPECT_EQ(log().find("could not be created by your Sim!"), std::string::npos) << "no livery is blamed";

  // The simulator makes room (it takes one of its own aircraft out): a
  // refused aircraft is created on its next try.
  EXPECT_EQ(test::sendControlLine(controlPort, R"({"cmd":"remove_object","id":100})"), R"({"ok":true})");
  EXPECT_EQ(test::sendControlLine(controlPort, R"({"cmd":"remove_object","id":101})"), R"({"ok":true})");
  ASSERT_TRUE(waitFor([&] { return lf_readTrace(trace()).objects.size() >= 5; }, 90s)) << log();
  seen = lf_readTrace(trace());
  std::set<std::string> names;
  for (const auto& [id, o] : seen.objects) names.insert(o.atcId);
  EXPECT_EQ(names, (std::set<std::string>{"AAL40", "AAL41", "AAL42", "AAL43", "AAL44"}));
  ASSERT_TRUE(program->running()) << program->output();
}

}  // namespace
}  // namespace qhv
