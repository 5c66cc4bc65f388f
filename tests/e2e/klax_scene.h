// The KLAX scene of the stand e2e tests: the stands of the KLAX capture
// fixture (tests/fixtures/parking/KLAX.xml) in a working folder, the user
// aircraft parked on one of them in sim-standin, a stretch of the KLAX
// capture for rt-standin, and what sim-standin's trace says each created
// object did: created where, as what, standing where, removed when.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "foundation/geometry.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv::test {

inline std::filesystem::path klaxCapture() {
  return sourceDir() / "data" / "realtraffic" / "KLAX_20200617_2152.txt";
}

// Stands of the fixture.
struct KlaxStand {
  const char* name;
  LatLon at;
};
inline constexpr KlaxStand KLAX_S4{"S4", {33.941650, -118.407400}};  // AAL566 (A321) parked here on arrival
inline constexpr KlaxStand KLAX_S8{"S8", {33.939900, -118.404200}};  // JBU688 stood here throughout
inline constexpr KlaxStand KLAX_S9{"S9", {33.939800, -118.407106}};  // AAL2532 stood here until it left
inline constexpr KlaxStand KLAX_S10{"S10", {33.939500, -118.407100}};  // AAL1129 (N147AA) stood here throughout

inline double gf_metresBetween(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * 1852.0; }

// The lines of the capture whose time lies FROM_S..TO_S seconds after its
// first line, written to PATH: a stretch of the same recorded traffic.
inline void writeCaptureStretch(const std::filesystem::path& path, double fromS, double toS) {
  std::ifstream in(klaxCapture());
  std::ofstream out(path, std::ios::binary);
  std::string line;
  std::optional<double> first;
  while (std::getline(in, line)) {
    const double epoch = std::stod(line.substr(0, line.find(' ')));
    if (!first) first = epoch;
    if (epoch - *first >= fromS && epoch - *first <= toS) out << line << '\n';
  }
}

// Sim-standin's scenario in PATH: the user aircraft parked at USER, at the
// simulator time ZULU when it is not empty.
inline void writeKlaxScenario(const std::filesystem::path& path, const LatLon& user, const std::string& zulu) {
  writeFile(path,
            fmt::format(R"({{"ground_elevation_ft": 125, "flight_running": true, {}
  "user": {{"title": "Demo Boeing 737-800 User", "atc_model": "B738", "atc_id": "N738QH",
            "lat": {}, "lon": {}, "heading_deg": 14, "on_ground": true, "ground_speed_kt": 0,
            "lights": 0, "static_cg_height_ft": 8.2, "static_pitch_deg": 0.3}},
  "background_ai": []}})",
                        zulu.empty() ? std::string() : fmt::format(R"("zulu": "{}",)", zulu), user.lat, user.lon));
}

// The working folder of writeDemoWorkingFolder with the KLAX fixture as a
// generated stand file.
inline void layOutKlax(const std::filesystem::path& root, uint16_t simPort,
                       const std::map<std::string, std::string>& parameters) {
  namespace fs = std::filesystem;
  writeDemoWorkingFolder(root, simPort, parameters);
  fs::create_directories(root / "work" / "airports" / "my_thirdparty");
  fs::copy_file(sourceDir() / "tests" / "fixtures" / "parking" / "KLAX.xml",
                root / "work" / "airports" / "my_thirdparty" / "KLAX.xml");
}

// The environment of the program and sim-standin below ROOT: no display,
// the per-user folders of the layout.
inline std::map<std::string, std::string> klaxEnvironment(const std::filesystem::path& root) {
  return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_RUNTIME_DIR", root.string()}};
}

// The program under test: QHV_E2E_PROGRAM in the environment names another build.
inline std::string programUnderTest() {
  const char* other = std::getenv("QHV_E2E_PROGRAM");
  return other && *other ? other : QHV_PROGRAM;
}

// Sim-standin serving the demo installation on SIM_PORT with the scenario
// and trace files, once it listens.
inline std::unique_ptr<ProgramRun> startKlaxSimulator(const std::filesystem::path& root, uint16_t simPort,
                                                      const std::filesystem::path& scenario,
                                                      const std::filesystem::path& trace,
                                                      const std::filesystem::path& output) {
  auto simulator = std::make_unique<ProgramRun>(
      std::vector<std::string>{QHV_SIM_STANDIN, "--install", demoInstall().string(), "--scenario", scenario.string(),
                               "--port", std::to_string(simPort), "--control-port", "0", "--trace", trace.string()},
      root, klaxEnvironment(root), output);
  using namespace std::chrono_literals;
  if (!waitFor([&] { return simulator->output().find("control on") != std::string::npos; }, 10s)) return nullptr;
  return simulator;
}

// One object the program created in the simulator, as the trace shows it.
struct TracedPosition {
  double t = 0;
  LatLon at;
  bool onGround = false;
};
struct TracedObject {
  int id = 0;
  std::string atcId;
  std::string title;
  double addedS = 0;
  double removedS = std::numeric_limits<double>::infinity();
  LatLon addedAt;
  bool addedOnGround = false;
  std::vector<TracedPosition> positions;  // the position updates applied to it

  bool isStatic() const { return !atcId.empty() && atcId.back() == '*'; }
  bool existsAt(double t) const { return t >= addedS && t <= removedS; }
  // Where it was at T: the last position update before T, else where it was created.
  LatLon at(double t) const {
    LatLon where = addedAt;
    for (const TracedPosition& p : positions) {
      if (p.t > t) break;
      where = p.at;
    }
    return where;
  }
  // Since when it rests within METRES of the point: the start of the last
  // run of its positions there; none when its last position is elsewhere.
  std::optional<double> restingWithinSince(const LatLon& point, double metres) const {
    std::optional<double> since;
    if (gf_metresBetween(addedAt, point) <= metres) since = addedS;
    for (const TracedPosition& p : positions) {
      if (gf_metresBetween(p.at, point) > metres) since.reset();
      else if (!since) since = p.t;
    }
    return since;
  }
  // The first time it was within METRES of the point; none when never.
  std::optional<double> firstWithin(const LatLon& point, double metres) const {
    if (gf_metresBetween(addedAt, point) <= metres) return addedS;
    for (const TracedPosition& p : positions)
      if (gf_metresBetween(p.at, point) <= metres) return p.t;
    return std::nullopt;
  }
};

// The objects created by the program (the user aircraft and the simulator's
// own traffic have ids below 100), by id.
inline std::map<int, TracedObject> readCreatedObjects(const std::filesystem::path& trace) {
  std::map<int, TracedObject> objects;
  if (!std::filesystem::exists(trace)) return objects;
  std::istringstream lines(readFile(trace));
  std::string line;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const int id = j.value("id", 0);
    if (id < 100) continue;
    const std::string kind = j.value("kind", "");
    const double t = j.value("t", 0.0);
    if (kind == "change" && j.value("what", "") == "added") {
      TracedObject& object = objects[id];
      object.id = id;
      object.atcId = j.value("atc_id", "");
      object.title = j.value("title", "");
      object.addedS = t;
      object.addedAt = {j.value("lat", 0.0), j.value("lon", 0.0)};
      object.addedOnGround = j.value("on_ground", false);
    } else if (kind == "change" && j.value("what", "") == "removed") {
      if (auto it = objects.find(id); it != objects.end()) it->second.removedS = t;
    } else if (kind == "position") {
      if (auto it = objects.find(id); it != objects.end())
        it->second.positions.push_back({t, {j.value("lat", 0.0), j.value("lon", 0.0)}, j.value("on_ground", false)});
    }
  }
  return objects;
}

// The time of the trace's last line: how far the simulator has got.
inline double traceEndS(const std::filesystem::path& trace) {
  if (!std::filesystem::exists(trace)) return 0;
  const std::string text = readFile(trace);
  const auto start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  const auto j = nlohmann::json::parse(text.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
  return j.is_object() ? j.value("t", 0.0) : 0.0;
}

// True when the object named ATC_ID has rested on the stand for FOR_S
// seconds of the simulator's time.
inline bool restsOn(const std::filesystem::path& trace, const std::string& atcId, const LatLon& stand, double forS) {
  const double end = traceEndS(trace);
  const auto objects = readCreatedObjects(trace);
  for (const auto& [id, object] : objects) {
    if (object.atcId != atcId) continue;
    const auto since = object.restingWithinSince(stand, 2.0);
    if (since && end - *since >= forS) return true;
  }
  return false;
}

// The first object with that ATC ID; nullptr when none.
inline const TracedObject* findTraced(const std::map<int, TracedObject>& objects, const std::string& atcId) {
  for (const auto& [id, object] : objects)
    if (object.atcId == atcId) return &object;
  return nullptr;
}

}  // namespace qhv::test
