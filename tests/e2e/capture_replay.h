// The whole program beside sim-standin and rt-standin on a cut of a real
// RealTraffic capture: the lines of chosen aircraft over chosen stretches of
// the capture, each stretch moved to the start of the cut with its own
// pace kept (the lines go out when rt-standin would have sent them in the
// whole capture), a simulator installation laid out for the cut by
// tools/replay/replay_setup.py, the stand file of the capture's airport
// (tests/fixtures/parking) so that it is the park airport, and sim-standin's
// trace read back per object.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv::test {

// The stretch [fromS, toS] of one aircraft's lines (by callsign), in seconds
// after the first line of the capture.
struct CaptureStretch {
  std::string callsign;
  double fromS = 0;
  double toS = 0;
};

// Writes the cut to path: the capture's first line (its weather message),
// then the stretches' lines, each at the time the whole capture sends it
// and with its report's own timestamp, both minus its stretch's start (so
// that a repeated report keeps the time of the report it repeats).
// Returns the cut's length in seconds.
inline double writeCaptureCut(const std::filesystem::path& capture, const std::filesystem::path& path,
                              const std::vector<CaptureStretch>& stretches) {
  std::istringstream lines(readFile(capture));
  std::string line;
  std::getline(lines, line);
  const std::string first = line;
  const double base = std::stod(first.substr(0, first.find(" : ")));
  struct CutLine {
    double sentS;    // when the whole capture sends it, after the stretch's start
    std::string datagram;
  };
  std::vector<CutLine> cut;
  double reached = 0;
  while (std::getline(lines, line)) {
    const auto separator = line.find(" : ");
    if (separator == std::string::npos) continue;
    const double epoch = std::stod(line.substr(0, separator));
    // rt-standin sends the lines in file order: a line older than one
    // before it goes out right after that one.
    reached = std::max(reached, epoch - base);
    const std::string datagram = line.substr(separator + 3);
    if (datagram.rfind("AITFC,", 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream parts(datagram);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    if (fields.size() < 14) continue;
    for (const CaptureStretch& s : stretches) {
      if (fields[9] != s.callsign || reached < s.fromS || reached > s.toS) continue;
      // The report's own timestamp moves with its line.
      std::string moved = datagram;
      if (fields.size() > 14 && !fields[14].empty()) {
        fields[14] = fmt::format("{:.0f}", std::stod(fields[14]) - s.fromS);
        moved = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) moved += "," + fields[i];
      }
      cut.push_back({reached - s.fromS, moved});
    }
  }
  std::stable_sort(cut.begin(), cut.end(), [](const CutLine& a, const CutLine& b) { return a.sentS < b.sentS; });
  std::string text = first + "\n";
  for (const CutLine& line : cut) text += fmt::format("{:.2f} : {}\n", base + line.sentS, line.datagram);
  writeFile(path, text);
  return cut.empty() ? 0.0 : cut.back().sentS;
}

// One position line of the trace.
struct TracePosition {
  double t = 0;
  double lat = 0, lon = 0, altFt = 0, headingDeg = 0, pitchDeg = 0, bankDeg = 0;
  bool onGround = false;
};

// One event the program sent to an object ("GEAR_SET", 0).
struct TraceEvent {
  double t = 0;
  std::string name;
  long long data = 0;
};

struct TraceObject {
  int id = 0;
  std::string atcId;
  std::string title;
  double addedT = 0;
  double removedT = -1;
  std::vector<TracePosition> positions;
  std::vector<TraceEvent> events;

  // The first event NAME (with DATA when given) at or after FROM_T; -1 when
  // there is none.
  double eventAt(const std::string& name, std::optional<long long> data = std::nullopt, double fromT = 0) const {
    for (const TraceEvent& e : events)
      if (e.t >= fromT && e.name == name && (!data || e.data == *data)) return e.t;
    return -1;
  }
};

// The objects the program created, by their ATC id (the last one when an
// ATC id was created twice), and the calls that asked for removals.
struct TraceRead {
  std::map<std::string, TraceObject> objects;
  double groundFt = 0;
};

inline TraceRead readTraceObjects(const std::filesystem::path& trace) {
  TraceRead read;
  std::map<int, TraceObject> byId;
  std::istringstream lines(fileExists(trace) ? readFile(trace) : std::string());
  std::string line;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const std::string kind = j.value("kind", "");
    const int id = j.value("id", 0);
    if (kind == "session") {
      read.groundFt = j.value("ground_ft", 0.0);
    } else if (kind == "change" && id >= 100) {
      const std::string what = j.value("what", "");
      if (what == "added") {
        TraceObject o;
        o.id = id;
        o.atcId = j.value("atc_id", "");
        o.title = j.value("title", "");
        o.addedT = j.value("t", 0.0);
        byId[id] = o;
      } else if (what == "removed" && byId.count(id)) {
        byId[id].removedT = j.value("t", 0.0);
      } else if (what == "event" && byId.count(id)) {
        const std::string detail = j.value("detail", "");
        const auto equals = detail.find('=');
        byId[id].events.push_back({j.value("t", 0.0), detail.substr(0, equals),
                                   equals == std::string::npos ? 0 : std::stoll(detail.substr(equals + 1))});
      }
    } else if (kind == "position" && byId.count(id)) {
      byId[id].positions.push_back({j.value("t", 0.0), j.value("lat", 0.0), j.value("lon", 0.0),
                                    j.value("alt_ft", 0.0), j.value("heading_deg", 0.0), j.value("pitch_deg", 0.0),
                                    j.value("bank_deg", 0.0), j.value("on_ground", false)});
    }
  }
  for (auto& [id, o] : byId) read.objects[o.atcId] = std::move(o);
  return read;
}

// The frames in which an object jumps beyond the motion's per-tick limits,
// as tools/replay/frame_jumps.py counts them for the replay figures: its
// JSON answer.
inline nlohmann::json frameJumps(const std::filesystem::path& trace, const std::filesystem::path& outputDir) {
  const auto out = outputDir / "frame_jumps.json";
  const std::string command = fmt::format("python3 '{}' '{}' --json > '{}'",
                                          (sourceDir() / "tools" / "replay" / "frame_jumps.py").string(),
                                          trace.string(), out.string());
  if (std::system(command.c_str()) != 0) return nlohmann::json{{"error", command}};
  return nlohmann::json::parse(readFile(out), nullptr, false);
}

// The program, sim-standin and rt-standin on a capture cut, laid out below a
// temporary folder as scripts/replay lays out its replays.
class CaptureReplay {
 public:
  explicit CaptureReplay(std::string airport) : airport_(std::move(airport)) {}
  // QHV_E2E_KEEP in the environment names a folder that receives the run's
  // folder (trace, log, capture cut) for a look after the test.
  ~CaptureReplay() {
    stop();
    if (const char* keep = std::getenv("QHV_E2E_KEEP"); keep && *keep) {
      std::error_code ec;
      std::filesystem::copy(dir(), std::filesystem::path(keep) / dir().filename(),
                            std::filesystem::copy_options::recursive, ec);
    }
  }
  CaptureReplay(const CaptureReplay&) = delete;
  CaptureReplay& operator=(const CaptureReplay&) = delete;

  std::filesystem::path dir() const { return dir_.path(); }
  std::filesystem::path trace() const { return dir_ / "trace.jsonl"; }
  std::filesystem::path work() const { return dir_ / "work"; }
  uint16_t controlPort() const { return controlPort_; }
  // The trace's time (seconds since sim-standin started) of AT, give or
  // take the stand-in's start-up.
  double traceTime(std::chrono::steady_clock::time_point at) const {
    return std::chrono::duration<double>(at - simulatorStart_).count();
  }
  std::string log() const { return fileExists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  // Lays out the folders for the cut at capture (replay_setup.py's
  // installation and scenario, the airport's stand file, parameters.xml
  // with PARAMETERS) and starts sim-standin and the program; SCENARIO_EDIT
  // may change the scenario first.
  void start(const std::filesystem::path& capture, const std::map<std::string, std::string>& parameters,
             const std::function<void(nlohmann::json&)>& scenarioEdit = {}) {
    namespace fs = std::filesystem;
    const std::string setup = fmt::format("python3 '{}' '{}' '{}' > '{}' 2>&1",
                                          (sourceDir() / "tools" / "replay" / "replay_setup.py").string(),
                                          capture.string(), dir().string(), (dir_ / "setup.out").string());
    ASSERT_EQ(std::system(setup.c_str()), 0) << readFile(dir_ / "setup.out");
    if (scenarioEdit) {
      auto scenario = nlohmann::json::parse(readFile(dir_ / "scenario.json"));
      scenarioEdit(scenario);
      writeFile(dir_ / "scenario.json", scenario.dump(2));
    }
    fs::create_directories(work() / "docs");
    fs::create_directories(work() / "airports" / "my_thirdparty");
    fs::copy(sourceDir() / "input", work() / "input", fs::copy_options::recursive);
    // replay_setup.py lays the stand fixture out too; the test needs it.
    fs::copy_file(sourceDir() / "tests" / "fixtures" / "parking" / (airport_ + ".xml"),
                  work() / "airports" / "my_thirdparty" / (airport_ + ".xml"), fs::copy_options::overwrite_existing);
    std::map<std::string, std::string> all{{"SCAN_AIRPORTS", "false"},
                                           {"AUTO_RANGE", "false"},
                                           {"RANGE", "40"},
                                           {"lfolder0", (dir_ / "install" / "SimObjects" / "Airplanes").string()}};
    for (const auto& [name, value] : parameters) all[name] = value;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n";
    for (const auto& [name, value] : all) xml += fmt::format("  <parameter name=\"{}\" value=\"{}\" />\n", name, value);
    writeFile(dir_ / "config" / "Quillhaven_P3D" / "parameters.xml", xml + "</parameters>\n");

    ProgramRun simSetup({QHV_SIM_STANDIN, "--install", (dir_ / "install").string(), "--setup"}, dir(), environment(),
                        dir_ / "sim-setup.out");
    ASSERT_EQ(simSetup.wait(std::chrono::seconds(20)), 0) << simSetup.output();
    // RealTraffic "runs on this PC": the run waits for its link.
    ProgramRun rtSetup({QHV_RT_STANDIN, "--setup"}, dir(), environment(), dir_ / "rt-setup.out");
    ASSERT_EQ(rtSetup.wait(std::chrono::seconds(20)), 0) << rtSetup.output();
    simulatorStart_ = std::chrono::steady_clock::now();
    simulator_ = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_SIM_STANDIN, "--install", (dir_ / "install").string(), "--scenario",
                                 (dir_ / "scenario.json").string(), "--port", "0", "--control-port", "0", "--trace",
                                 trace().string()},
        dir(), environment(), dir_ / "sim-standin.out");
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    const std::regex control(R"(control on 127\.0\.0\.1:(\d+))");
    std::smatch match;
    ASSERT_TRUE(waitFor([&] { return simulator_->output().find("control on") != std::string::npos; },
                        std::chrono::seconds(10)))
        << simulator_->output();
    const std::string out = simulator_->output();
    ASSERT_TRUE(std::regex_search(out, match, listening)) << out;
    const std::string simPort = match[1];
    ASSERT_TRUE(std::regex_search(out, match, control)) << out;
    controlPort_ = static_cast<uint16_t>(std::stoi(match[1]));
    writeFile(work() / "SimConnect.cfg",
              fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", simPort));
    program_ = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                            dir_ / "program.out");
    // The cut starts once the run waits for RealTraffic.
    ASSERT_TRUE(waitFor([&] { return log().find("Waiting for RealTraffic to connect") != std::string::npos; },
                        std::chrono::seconds(60)))
        << log() << program_->output();
    realTraffic_ = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--capture", capture.string(), "--speed", "1", "--qnh", "2992"},
        dir(), environment(), dir_ / "rt-standin.out");
  }

  // Waits for the cut to be sent and SETTLE more, then ends all three.
  void finish(std::chrono::seconds settle) {
    ASSERT_TRUE(realTraffic_);
    ASSERT_TRUE(realTraffic_->wait(std::chrono::seconds(600)).has_value()) << "rt-standin still sends";
    std::this_thread::sleep_for(settle);
    stop();
  }

  void stop() {
    if (realTraffic_) realTraffic_->signal(SIGINT);
    if (program_) {
      program_->signal(SIGINT);
      program_->wait(std::chrono::seconds(20));
    }
    if (simulator_) {
      simulator_->signal(SIGINT);
      simulator_->wait(std::chrono::seconds(10));
    }
    realTraffic_.reset();
    program_.reset();
    simulator_.reset();
  }

  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", ""},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"XDG_RUNTIME_DIR", dir_.path().string()}};
  }
  static std::string programPath() {
    const char* other = std::getenv("QHV_E2E_PROGRAM");
    return other && *other ? other : QHV_PROGRAM;
  }

 private:
  std::string airport_;
  TempDir dir_;
  uint16_t controlPort_ = 0;
  std::chrono::steady_clock::time_point simulatorStart_;
  std::unique_ptr<ProgramRun> simulator_;
  std::unique_ptr<ProgramRun> program_;
  std::unique_ptr<ProgramRun> realTraffic_;
};

}  // namespace qhv::test
