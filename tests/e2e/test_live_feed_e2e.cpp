// The live traffic feed end to end: the program, headless, with the simulator
// stand-in and the RealTraffic stand-in replaying the Las Vegas capture. The
// program detects RealTraffic, takes its link, starts both readers, gets the
// traffic lines and the QNH, sends the user's position every 100 ticks and
// "exit" when it closes. A second case replays the same capture into the
// program's own readers in this process, where the traffic queue can be
// looked at, and follows the reports into it burst by burst at the capture's
// pace. Both run on a machine that spinning threads keep busy, and lose no
// datagram.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capture.h"
#include "feed/feed_settings.h"
#include "feed/feed_state.h"
#include "feed/live_feed_service.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_queue.h"
#include "feed/traffic_reader.h"
#include "foundation/log.h"
#include "shell/display_values.h"
#include "e2e_support.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ProgramRun;
using test::readFile;
using test::waitFor;

// The capture's pace is sped up this much: a burst of lines every second.
constexpr double REPLAY_SPEED = 10;
// Where the demo scenario parks the user aircraft (data/demo/scenario.json).
constexpr double USER_LATITUDE_DEG = 36.0817;
constexpr double USER_LONGITUDE_DEG = -115.1352;
// The range the program's auto range takes for a user on the ground.
constexpr double GROUND_RANGE_NM = 10;

fs::path lf_capture() { return test::sourceDir() / "data" / "realtraffic" / "KLAS_20190305_2056Z.txt"; }

// True when nothing on this machine holds UDP port on 127.0.0.1.
bool lf_udpPortFree(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

std::vector<std::string> lf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The calls of one operation in the simulator stand-in's trace.
std::size_t lf_callCount(const fs::path& trace, const std::string& op) {
  std::size_t n = 0;
  for (const auto& line : lf_lines(readFile(trace))) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("kind", "") == "call" && j.value("op", "") == op) ++n;
  }
  return n;
}

bool lf_startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Follows a file that another process appends lines to, and notes when each
// complete line was first seen.
class LineWatch {
 public:
  explicit LineWatch(fs::path path) : path_(std::move(path)) {}
  void poll() {
    if (!fs::exists(path_)) return;
    const std::string text = readFile(path_);
    const auto end = text.rfind('\n');
    if (end == std::string::npos) return;
    const auto lines = lf_lines(text.substr(0, end + 1));
    for (std::size_t i = seen_.size(); i < lines.size(); ++i) seen_.push_back({lines[i], Clock::now()});
  }
  bool waitForCount(const std::string& prefix, std::size_t n, std::chrono::milliseconds timeout) {
    return waitFor(
        [&] {
          poll();
          return count(prefix) >= n;
        },
        timeout);
  }
  std::size_t count(const std::string& prefix) const {
    return static_cast<std::size_t>(
        std::count_if(seen_.begin(), seen_.end(), [&](const auto& l) { return lf_startsWith(l.first, prefix); }));
  }
  std::vector<std::pair<std::string, Clock::time_point>> seen(const std::string& prefix) const {
    std::vector<std::pair<std::string, Clock::time_point>> out;
    for (const auto& line : seen_)
      if (lf_startsWith(line.first, prefix)) out.push_back(line);
    return out;
  }

 private:
  fs::path path_;
  std::vector<std::pair<std::string, Clock::time_point>> seen_;
};

class LiveFeedE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link on a port of its own (RealTraffic's default port may be taken
    // on this machine).
    linkPort = test::freeTcpPort();
    simPort = test::freeTcpPort();
    test::writeDemoWorkingFolder(dir.path(), simPort,
                                 {{"AEROWINX", "false"}, {"LOG", "true"}, {"PORT_NUMBER", std::to_string(linkPort)}});
  }
  fs::path work() const { return dir / "work"; }
  fs::path record() const { return dir / "record.txt"; }
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}, {"XDG_RUNTIME_DIR", dir.path().string()}};
  }
  static std::string programPath() {
    const char* other = std::getenv("QHV_E2E_PROGRAM");
    return other && *other ? other : QHV_PROGRAM;
  }
  void startRealTraffic() {
    realTraffic = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_RT_STANDIN, "--setup", "--capture", lf_capture().string(), "--speed",
                                 fmt::format("{}", REPLAY_SPEED), "--loop", "--qnh", "2992", "--tcp-port",
                                 std::to_string(linkPort), "--record", record().string()},
        dir.path(), environment(), dir / "rt-standin.out");
    // The marker must be there before the program looks for it.
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "config" / "InsideSystems" / "RealTraffic.jar"); }, 10s))
        << realTraffic->output();
  }
  void startSimulator() {
    const fs::path demo = test::sourceDir() / "data" / "demo";
    simulator = std::make_unique<ProgramRun>(
        std::vector<std::string>{QHV_SIM_STANDIN, "--install", (demo / "install").string(), "--scenario",
                                 (demo / "scenario.json").string(), "--port", std::to_string(simPort),
                                 "--control-port", "0", "--trace", (dir / "sim.jsonl").string()},
        dir.path(), environment(), dir / "sim.out");
    ASSERT_TRUE(waitFor([&] { return simulator->output().find("listening on 127.0.0.1:") != std::string::npos; }, 10s))
        << simulator->output();
  }
  void startProgram() {
    program = std::make_unique<ProgramRun>(std::vector<std::string>{programPath()}, work(), environment(),
                                           dir / "program.out");
  }
  std::string log() const { return fs::exists(work() / "Log.txt") ? readFile(work() / "Log.txt") : std::string(); }

  test::TempDir dir;
  uint16_t simPort = 0;
  uint16_t linkPort = 0;
  std::unique_ptr<ProgramRun> realTraffic;
  std::unique_ptr<ProgramRun> simulator;
  std::unique_ptr<ProgramRun> program;
};

// The Qs121 line of the demo user, parked level: heading 180 degrees, 2181 ft
// of ground plus 8.2 ft of CG height, no ground speed, KLAS in radians.
constexpr std::string_view userPositionLine = "Qs121=0;0;3.141593;2189200;0;0.629744;-2.009488";

TEST_F(LiveFeedE2e, ReplayReachesTheReadersAndTheLinkCarriesThePositionEvery100TicksAndExit) {
  // The readers' ports are fixed: another run of the program on this machine
  // must have ended first.
  ASSERT_TRUE(waitFor([] { return lf_udpPortFree(TRAFFIC_PORT) && lf_udpPortFree(QNH_PORT); }, 90s))
      << "another process holds UDP port " << TRAFFIC_PORT << " or " << QNH_PORT;
  const test::BusyMachine busy;
  ASSERT_NO_FATAL_FAILURE(startRealTraffic());
  ASSERT_NO_FATAL_FAILURE(startSimulator());
  startProgram();

  // The link: the version request once, then the user's position.
  LineWatch link(record());
  ASSERT_TRUE(link.waitForCount("Qs999=version", 1, 30s)) << program->output() << realTraffic->output();
  // The first position goes at the readers' start, the rest from the tick.
  ASSERT_TRUE(link.waitForCount("Qs121=", 7, 40s)) << program->output() << log();

  // The program's status line went from the wait for RealTraffic on; no
  // reader stopped.
  const std::string out = program->output();
  EXPECT_NE(out.find("Waiting for RealTraffic to connect to Quillhaven_P3D ...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("has stopped with error"), std::string::npos) << out;
  EXPECT_EQ(out.find("No RealTraffic version received?"), std::string::npos) << out;

  // Every 100 ticks: a 10 ms tick makes that one second.
  const auto positions = link.seen("Qs121=");
  for (std::size_t i = 2; i < positions.size(); ++i) {
    const double gap_S = std::chrono::duration<double>(positions[i].second - positions[i - 1].second).count();
    EXPECT_GT(gap_S, 0.8) << i;
    EXPECT_LT(gap_S, 1.3) << i;
  }
  for (const auto& position : positions) EXPECT_EQ(position.first, userPositionLine);

  // Closing: "exit" ends the link, after the last position.
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(15s), 0) << program->output();
  ASSERT_TRUE(link.waitForCount("exit", 1, 5s)) << readFile(record());
  realTraffic->signal(SIGTERM);
  EXPECT_EQ(realTraffic->wait(10s), 0);
  simulator->signal(SIGTERM);
  EXPECT_TRUE(simulator->wait(10s).has_value());

  const auto recorded = lf_lines(readFile(record()));
  ASSERT_GE(recorded.size(), 3u);
  // The tick sends the position on the ticks it asks the simulator for the
  // aircraft nearby, every 100 ticks; the run's start sends one more.
  const auto fromTick = static_cast<long>(test::countOf(readFile(record()), "Qs121=")) - 1;
  // Each time both the aircraft and the helicopters nearby.
  const auto nearby = static_cast<long>(lf_callCount(dir / "sim.jsonl", "RequestDataOnSimObjectType")) / 2;
  EXPECT_GE(nearby, 5);
  EXPECT_LE(std::abs(fromTick - nearby), 1) << fromTick << " positions from the tick, " << nearby << " nearby requests";
  EXPECT_EQ(recorded.front(), "Qs999=version");
  EXPECT_EQ(recorded.back(), "exit");
  EXPECT_EQ(test::countOf(readFile(record()), "Qs999=version"), 1u);
  // A standard edition gets no simulator time.
  EXPECT_EQ(test::countOf(readFile(record()), "Qs123="), 0u);
  for (std::size_t i = 1; i + 1 < recorded.size(); ++i) EXPECT_TRUE(lf_startsWith(recorded[i], "Qs121=")) << recorded[i];

  // The stand-in sent traffic and weather all along.
  const std::regex sent(R"(rt-standin: (\d+) traffic and (\d+) weather datagrams sent)");
  std::smatch counts;
  const std::string standinOut = realTraffic->output();
  ASSERT_TRUE(std::regex_search(standinOut, counts, sent)) << standinOut;
  EXPECT_GT(std::stoul(counts[1]), 200u);
  EXPECT_GT(std::stoul(counts[2]), 1u);

  // What the log tells of the readers: both bound (each sets its lamp green
  // then), the traffic lines came within the first-traffic wait, none was
  // unreadable or dropped, the QNH datagrams were read, and both readers
  // stopped at the end.
  const std::string finalLog = log();
  EXPECT_NE(finalLog.find("\nRealTraffic connected\n"), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("QNH Reader connected\n"), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("Traffic Reader connected\n"), std::string::npos) << finalLog;
  for (const char* fault : {"No traffic in this region?", "exception in processLineSub", "datagram dropped",
                            "buffer overrun", "dropped by the system", "trafficQueue is full", "no QNH", "QNH string parse error", "Exception ",
                            "has stopped with error", "RealTraffic gone?"})
    EXPECT_EQ(finalLog.find(fault), std::string::npos) << fault << "\n" << finalLog;
  const auto exiting = finalLog.find("Exiting: ");
  ASSERT_NE(exiting, std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("Traffic Reader has stopped\n", exiting), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("QNH Reader has stopped\n", exiting), std::string::npos) << finalLog;
  EXPECT_NE(finalLog.find("Traffic Reader disconnected\n", exiting), std::string::npos) << finalLog;
}

// One burst of the capture: RealTraffic sends its lines in bursts about ten
// seconds apart.
struct Burst {
  double start_S = 0;        // capture seconds after the capture's first line
  double end_S = 0;          // the burst's last line
  std::size_t reports = 0;   // reports of the capture up to the burst's end
};

// The feed's settings as the run sets them for the demo user: the readers on
// free ports, the auto range of a user on the ground, no airborne-only rule.
FeedSettings lf_demoSettings() {
  FeedSettings settings;
  settings.trafficPort = 0;
  settings.qnhPort = 0;
  settings.range_NM = [] { return GROUND_RANGE_NM; };
  return settings;
}

// The capture's bursts with the reports a reader of these settings makes of
// them, line by line.
std::vector<Burst> lf_bursts(const std::vector<standin::CaptureLine>& lines) {
  constexpr double BURST_GAP_S = 1;
  TrafficQueue queue;
  TrafficReader direct(queue);
  direct.configure(lf_demoSettings());
  direct.setReferencePosition({USER_LATITUDE_DEG, USER_LONGITUDE_DEG});
  queue.setIntakeEnabled(true);
  std::vector<Burst> bursts;
  const double first_S = lines.front().epoch_S;
  double previous_S = -1e9;
  for (const auto& line : lines) {
    if (line.weather) continue;
    const double offset_S = line.epoch_S - first_S;
    if (offset_S - previous_S > BURST_GAP_S) bursts.push_back({offset_S, offset_S, 0});
    previous_S = offset_S;
    direct.deliver(standin::gf_trafficLineFor(line.datagram, 1700000000));
    bursts.back().end_S = offset_S;
    bursts.back().reports = queue.size();
  }
  return bursts;
}

// The queue's size, seen every 5 ms, with the time of each change.
class QueueWatch {
 public:
  QueueWatch() : thread_([this] { run(); }) {}
  ~QueueWatch() {
    stop_ = true;
    thread_.join();
  }
  // The size at when (the last change before it).
  std::size_t sizeAt(Clock::time_point when) const {
    std::lock_guard lock(mutex_);
    std::size_t size = 0;
    for (const auto& [time, n] : changes_)
      if (time <= when) size = n;
    return size;
  }
  std::optional<Clock::time_point> firstReport() const {
    std::lock_guard lock(mutex_);
    if (changes_.empty()) return std::nullopt;
    return changes_.front().first;
  }

 private:
  void run() {
    std::size_t last = 0;
    while (!stop_) {
      const std::size_t size = gf_trafficQueue().size();
      if (size != last) {
        std::lock_guard lock(mutex_);
        changes_.emplace_back(Clock::now(), size);
        last = size;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::size_t>> changes_;
  std::thread thread_;
};

// The readers as the run starts them, with the stand-in replaying to their
// ports: the lamps go yellow while nothing comes and green with the first
// datagrams, the QNH shows, and the reports reach the traffic queue burst by
// burst, each when the capture's pace makes it due.
TEST(LiveFeedReplay, ReportsReachTheTrafficQueueAtTheCapturesPace) {
  test::TempDir dir;
  gf_openLogAt(dir / "Log.txt");
  const auto lines = standin::gf_readCapture(lf_capture());
  const auto bursts = lf_bursts(lines);
  ASSERT_GT(bursts.size(), 10u);
  ASSERT_GT(bursts[5].reports, bursts[0].reports);

  LiveFeedService feed(lf_demoSettings);
  feed.setTrafficIntake(false);
  feed.resetForRun();
  feed.startQnhReader();
  feed.startTrafficReader();
  // Each reader logs that it is connected once it has set its lamp.
  const auto logText = [&] {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  };
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string text = logText();
        return text.find("QNH Reader connected") != std::string::npos &&
               text.find("Traffic Reader connected") != std::string::npos;
      },
      5s));
  feed.setReferencePosition(USER_LATITUDE_DEG, USER_LONGITUDE_DEG);
  feed.setTrafficIntake(true);
  auto& display = gf_display();
  display.linkIndicator = true;
  EXPECT_EQ(display.trafficLamp.load(), lampGreen);
  feed.updateReaderLamps();  // nothing has come yet
  EXPECT_EQ(display.trafficLamp.load(), lampYellow);
  EXPECT_EQ(display.qnhLamp.load(), lampYellow);
  EXPECT_EQ(display.qnhShown.load(), 0);

  // The machine is busy while the capture is replayed, and the readers lose
  // no datagram.
  const test::BusyMachine busy;
  const int32_t trafficBefore = gf_trafficReader().datagramCount.load();
  QueueWatch queue;
  ProgramRun realTraffic({QHV_RT_STANDIN, "--capture", lf_capture().string(), "--speed", fmt::format("{}", REPLAY_SPEED),
                          "--no-link", "--qnh", "2992", "--traffic-port", std::to_string(gf_trafficReader().boundPort()),
                          "--weather-port", std::to_string(gf_qnhReader().boundPort())},
                         dir.path(), {}, dir / "rt-standin.out");
  // 2992 hundredths of an inch of mercury are 1013 hPa.
  EXPECT_TRUE(waitFor([&] { return display.qnhShown.load() == 1013; }, 5s));
  EXPECT_EQ(display.qnhLamp.load(), lampGreen);
  EXPECT_EQ(qnh.load(), 1013);
  ASSERT_TRUE(waitFor([&] { return queue.firstReport().has_value(); }, 5s));
  feed.updateReaderLamps();
  EXPECT_EQ(display.trafficLamp.load(), lampGreen);
  EXPECT_EQ(display.qnhLamp.load(), lampGreen);

  // Eight bursts: about 80 capture seconds, 8 s at the replay's speed. The
  // first report is due at the start of the capture (its first burst lasts a
  // few hundredths of a second). Each burst's reports are all in the queue
  // within 0.2 s of its time, and none of the next burst comes earlier than
  // 0.2 s before the next one's: the queue follows the capture's pace, and
  // holds every report the capture's lines give.
  constexpr std::size_t WATCHED_BURSTS = 8;
  constexpr auto MARGIN = 200ms;
  const Clock::time_point start = *queue.firstReport();
  const auto due = [&](double captureS) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(captureS / REPLAY_SPEED));
  };
  std::this_thread::sleep_until(due(bursts[WATCHED_BURSTS].start_S));
  for (std::size_t k = 0; k < WATCHED_BURSTS; ++k) {
    EXPECT_EQ(queue.sizeAt(due(bursts[k].end_S) + MARGIN), bursts[k].reports)
        << "burst " << k << " at capture second " << bursts[k].start_S;
    EXPECT_EQ(queue.sizeAt(due(bursts[k + 1].start_S) - MARGIN), bursts[k].reports)
        << "before burst " << k + 1 << " at capture second " << bursts[k + 1].start_S;
  }

  realTraffic.signal(SIGTERM);
  EXPECT_EQ(realTraffic.wait(5s), 0);
  const std::regex sent(R"(rt-standin: (\d+) traffic and (\d+) weather datagrams sent)");
  std::smatch counts;
  const std::string standinOut = realTraffic.output();
  ASSERT_TRUE(std::regex_search(standinOut, counts, sent)) << standinOut;
  EXPECT_TRUE(waitFor(
      [&] { return gf_trafficReader().datagramCount.load() - trafficBefore == static_cast<int32_t>(std::stoul(counts[1])); },
      2s))
      << gf_trafficReader().datagramCount.load() - trafficBefore << " of " << counts[1] << " traffic datagrams received";
  EXPECT_EQ(gf_trafficReader().systemDrops(), 0u);
  EXPECT_EQ(gf_qnhReader().systemDrops(), 0u);
  feed.setTrafficIntake(false);
  feed.stopReaders();
  feed.joinReaders();
  EXPECT_EQ(gf_trafficQueue().droppedCount(), 0u);
  gf_trafficQueue().clear();
  feed.resetForRun();
  const std::string finalLog = logText();
  gf_closeLog();
  for (const char* fault : {"exception in processLineSub", "datagram dropped", "buffer overrun", "dropped by the system",
                            "no QNH", "Exception "})
    EXPECT_EQ(finalLog.find(fault), std::string::npos) << fault << "\n" << finalLog;
}

}  // namespace
}  // namespace qhv
