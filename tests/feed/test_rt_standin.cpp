// The RealTraffic stand-in: capture lines and their conversion to the
// program's traffic line, a replay through real sockets into the readers,
// the link client against the program's link server, the command line, and
// the executable with --setup and a recorded link.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "capture.h"
#include "feed/qnh_reader.h"
#include "feed/realtraffic_link.h"
#include "feed/traffic_reader.h"
#include "feed_test_support.h"
#include "link_client.h"
#include "replay.h"
#include "sim_clock.h"
#include "standin.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using namespace qhv::standin;

std::filesystem::path lf_fixture() { return test::sourceDir() / "tests/fixtures/feed/klas_two_bursts.txt"; }

// Keeps empty fields, the last one included: n separators give n + 1 parts, so "a,,b," gives four.
// The check of the field count relies on this.
std::vector<std::string> lf_split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

TEST(RtStandinCapture, ParsesCaptureLines) {
  // The time before " : " becomes the epoch and the rest the datagram. The carriage return at the
  // end is dropped, but the last comma stays, because it marks an empty field.
  const auto traffic = gf_parseCaptureLine("1551819399.66 : AITFC,531931910,36.0804,-115.1388,0,0,1,345,0,,E75S,N605CZ,LAS,\r");
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->epoch_S, 1551819399.66);
  EXPECT_EQ(traffic->datagram, "AITFC,531931910,36.0804,-115.1388,0,0,1,345,0,,E75S,N605CZ,LAS,");
  EXPECT_FALSE(traffic->weather);
  const auto weather = gf_parseCaptureLine(R"(1606629159.00 : {"ICAO": "KDTW","QNH": "3007"})");
  ASSERT_TRUE(weather);
  EXPECT_TRUE(weather->weather);
  // Refused are a line without a time, a time that is not a number, and a time with nothing after
  // it.
  EXPECT_FALSE(gf_parseCaptureLine("AITFC,1,2,3"));
  EXPECT_FALSE(gf_parseCaptureLine("soon : AITFC,1,2,3"));
  EXPECT_FALSE(gf_parseCaptureLine("1551819399.66 : "));
  // The 204 traffic and 2 weather lines that the replay test counts again.
  EXPECT_EQ(gf_readCapture(lf_fixture()).size(), 206u);
}

TEST(RtStandinCapture, ConvertsTrafficLinesToTheProgramsLayout) {
  struct Case {
    const char* datagram;
    const char* expected;
  };
  // Counted from 0, field 14 takes the time passed in. Shorter lines are filled up to the full
  // count with empty fields, except 20 and 23, which become -1. In the long line those two keep
  // their 300 and 5, and only field 14 changes.
  const std::vector<Case> cases = {
      // 14 fields, no timestamp of its own.
      {"AITFC,531839343,36.3928,-114.1278,38000,0,1,202,411,BAW283,B744,G-BYGF,LHR,LAX",
       "AITFC,531839343,36.3928,-114.1278,38000,0,1,202,411,BAW283,B744,G-BYGF,LHR,LAX,1700000000.25,,,,,,-1,,,-1,,,,,"},
      // 15 fields: the timestamp is replaced.
      {"AITFC,12586476,42.3841,-85.6567,2800,0,1,289,127,CFFHB,UH1,C-FFHB,,,1606629159",
       "AITFC,12586476,42.3841,-85.6567,2800,0,1,289,127,CFFHB,UH1,C-FFHB,,,1700000000.25,,,,,,-1,,,-1,,,,,"},
      // A line in the program's layout keeps its fields.
      {"RTTFC,11223344,36.1,-115.1,8000,512,1,90,250,UAL310,B738,N76517,ORD,LAS,1600000000,,,adsb_icao,,,300,,,5,,91,,,A3",
       "RTTFC,11223344,36.1,-115.1,8000,512,1,90,250,UAL310,B738,N76517,ORD,LAS,1700000000.25,,,adsb_icao,,,300,,,5,,91,,,A3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    const std::string line = gf_trafficLineFor(c.datagram, 1700000000.25);
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(lf_split(line, ',').size(), TRAFFIC_LINE_FIELDS);
  }
}

// A report keeps its own time against its line's time: one recorded 16 s
// before its line goes out with a timestamp 16 s (at speed 4: 4 s) before the
// sending, and a report repeated 2 s later keeps the time of the first.
TEST(RtStandinReplay, ReportsKeepTheirOwnTimeAgainstTheirLinesTime) {
  struct Case {
    const char* name;
    const char* line;
    double speed;
    double expectedS;
  };
  // An arbitrary sending time; the cases give their results relative to it.
  const double sent = 1700000100.0;
  const Case cases[] = {
      {"no timestamp of its own", "1592423568.00 : AITFC,1,33.9,-118.4,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL", 1, sent},
      {"recorded 16 s before its line", "1592423568.00 : AITFC,1,33.9,-118.4,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL,1592423552",
       1, sent - 16},
      {"the same at speed 4", "1592423568.00 : AITFC,1,33.9,-118.4,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL,1592423552", 4,
       sent - 4},
      {"a repeat 2 s on", "1592423570.00 : AITFC,1,33.9,-118.4,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL,1592423552", 1,
       sent - 18},
      {"the program's layout", "1600000010.00 : RTTFC,2,36.1,-115.1,8000,512,1,90,250,UAL310,B738,N76517,ORD,LAS,1600000000",
       1, sent - 10},
      {"a timestamp that is no number", "1592423568.00 : AITFC,1,33.9,-118.4,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL,x", 1,
       sent},
      {"weather", R"(1592423568.00 : {"ICAO": "KLAX", "QNH": "2996"})", 1, sent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = gf_parseCaptureLine(c.line);
    ASSERT_TRUE(line);
    // The result is the sending time less the report's age divided by the speed. The repeat has an
    // age of 1592423570 - 1592423552 = 18 s; sent 2 s after the first, it yields the same time as
    // the first with its 16 s. A report without a usable time of its own gets the sending time.
    EXPECT_DOUBLE_EQ(gf_reportTimeFor(*line, sent, c.speed), c.expectedS);
  }
}

TEST(RtStandinOptions, ReadsTheCommandLine) {
  const auto options = gf_parseOptions({"--capture", "c.txt", "--speed", "4", "--loop", "--tcp-port", "10800",
                                        "--edition", "professional", "--record", "r.txt", "--traffic-port", "5000",
                                        "--weather-port", "5001", "--qnh", "2992", "--udp-host", "127.0.0.2"});
  EXPECT_EQ(options.capture, "c.txt");
  EXPECT_EQ(options.replay.speed, 4);
  EXPECT_TRUE(options.replay.loop);
  EXPECT_EQ(options.tcpPort, 10800);
  EXPECT_EQ(options.edition, Edition::professional);
  EXPECT_EQ(options.record, "r.txt");
  EXPECT_EQ(options.replay.trafficPort, 5000);
  EXPECT_EQ(options.replay.weatherPort, 5001);
  EXPECT_EQ(options.replay.qnh, 2992);
  EXPECT_EQ(options.replay.udpHost, "127.0.0.2");
  // The port is optional, and an empty one means that no link is served.
  EXPECT_FALSE(gf_parseOptions({"--capture", "c.txt", "--no-link"}).tcpPort);
  // The simulator's time is accepted only with the professional edition and with the link, over
  // which the program reports it; the last two wrong command lines below each break one of these
  // conditions.
  EXPECT_TRUE(gf_parseOptions({"--capture", "c.txt", "--edition", "professional", "--sim-time"}).simTime);
  EXPECT_TRUE(gf_parseOptions({"--setup"}).setup);

  // Each list is refused for one reason, such as a missing value, a speed of 0, a port above 65535
  // or a host outside loopback.
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {}, {"--capture"}, {"--capture", "c", "--speed", "0"}, {"--capture", "c", "--speed", "fast"},
           {"--capture", "c", "--tcp-port", "70000"}, {"--capture", "c", "--edition", "gold"},
           {"--capture", "c", "--udp-host", "192.168.1.10"}, {"--capture", "c", "--bogus"},
           {"--capture", "c", "--sim-time"}, {"--capture", "c", "--edition", "professional", "--sim-time", "--no-link"}}) {
    EXPECT_THROW(gf_parseOptions(wrong), std::invalid_argument) << ::testing::PrintToString(wrong);
  }
}

// Readers of the program on ephemeral ports, as the run would start them.
class ReplayTarget {
 public:
  // The readers are set up completely before their threads start, so a thread never meets
  // half-made settings. Port 0 lets the system choose, and the constructor returns only when both
  // ports are known, because the tests pass them on at once.
  ReplayTarget() : traffic(queue) {
    FeedSettings settings;
    traffic.configure(settings);
    traffic.setReferencePosition({36.08, -115.15});
    traffic.setParkAirport(ParkAirportPoint{{36.08, -115.15}, 2181});
    traffic.setReferenceElevation(2181.0);
    queue.setIntakeEnabled(true);
    trafficThread = std::thread([this] { traffic.run(0, true); });
    qnhThread = std::thread([this] { weather.run(0, true); });
    EXPECT_TRUE(test::waitUntil([&] { return traffic.boundPort() != 0 && weather.boundPort() != 0; }));
  }
  // Both readers are told to stop before either is joined, so they wind down side by side. The
  // joins must come before the members go: a thread destroyed while joinable ends the process, and
  // the traffic reader still uses the queue.
  ~ReplayTarget() {
    traffic.stop = true;
    weather.stop = true;
    trafficThread.join();
    qnhThread.join();
  }
  // How many reports the capture's traffic lines give when handed to a
  // reader with the same settings directly.
  size_t expectedReports(const std::vector<CaptureLine>& lines) {
    // A second reader with its own queue gets the lines without socket or thread, so its count is
    // what should arrive when no datagram is lost. Position, park airport and elevation have to
    // match those of the constructor; change them in both places.
    TrafficQueue directQueue;
    TrafficReader direct(directQueue);
    direct.setReferencePosition(traffic.referencePosition());
    direct.setParkAirport(ParkAirportPoint{{36.08, -115.15}, 2181});
    direct.setReferenceElevation(2181.0);
    directQueue.setIntakeEnabled(true);
    for (const auto& line : lines)
      if (!line.weather) direct.deliver(gf_trafficLineFor(line.datagram, 1700000000));
    return directQueue.size();
  }

  // Declared before the reader that is constructed with it, so it exists first and is destroyed
  // last.
  TrafficQueue queue;
  TrafficReader traffic;
  QnhReader weather;
  std::thread trafficThread;
  std::thread qnhThread;
};

TEST(RtStandinReplay, ReplaysACaptureIntoTheReaders) {
  ReplayTarget target;
  const auto lines = gf_readCapture(lf_fixture());
  const size_t expected = target.expectedReports(lines);
  // Guards the comparison below: if the reader dropped nearly every line, equal counts would prove
  // little.
  ASSERT_GT(expected, 20u);

  ReplayOptions options;
  options.trafficPort = target.traffic.boundPort();
  options.weatherPort = target.weather.boundPort();
  options.speed = 10;
  std::atomic<bool> stop{false};
  // The timestamps in the reports are wall-clock time, so their bounds need the system clock; the
  // duration is taken from the steady clock, which does not jump.
  const double start_S = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto steadyStart = std::chrono::steady_clock::now();
  const auto counts = gf_replayCapture(lines, options, stop);
  const auto took = std::chrono::steady_clock::now() - steadyStart;

  EXPECT_EQ(counts.traffic, 204u);
  EXPECT_EQ(counts.weather, 2u);
  EXPECT_EQ(counts.passes, 1u);
  // Ten capture seconds at ten times the pace.
  EXPECT_GT(took, 900ms);
  EXPECT_LT(took, 3s);
  // The replay returns when the last datagram is sent, not when it is read, so the queue may still
  // be filling.
  ASSERT_TRUE(test::waitUntil([&] { return target.queue.size() == expected; })) << target.queue.size();
  EXPECT_TRUE(test::waitUntil([&] { return qnh.load() == 1019; }));
  // Timestamps are shifted to the time of sending.
  target.queue.take(expected, [&](TrafficReport&& report) {
    // Half a second of slack below; the upper limit matches the 3 s the replay may take.
    EXPECT_GE(report.timestamp, start_S - 0.5);
    EXPECT_LE(report.timestamp, start_S + 3);
  });
}

// The professional edition replays the traffic of the simulator's time that
// the program reports: nothing is sent before the first report, and every
// line is stamped with the simulator's time of its sending.
TEST(RtStandinReplay, WithTheSimulatorsTimeTheTrafficWaitsForItAndCarriesIt) {
  // The clock knows no time until it has taken a valid Qs123 line, so at() is empty at first.
  SimClock clock;
  EXPECT_FALSE(clock.at(100.0));
  for (const char* wrong : {"Qs121=0;0;0.000000;0;0;0.629715;-2.009747", "Qs123=", "Qs123=12x", "Qs123=-5", "exit"})
    EXPECT_FALSE(clock.take(wrong, 100.0)) << wrong;
  // Refused lines must not start the clock, not even a Qs123 with a negative or a half-numeric
  // value.
  EXPECT_FALSE(clock.at(100.0));

  ReplayTarget target;
  const auto lines = gf_readCapture(lf_fixture());
  const size_t expected = target.expectedReports(lines);
  ReplayOptions options;
  options.trafficPort = target.traffic.boundPort();
  options.weatherPort = target.weather.boundPort();
  options.speed = 10;
  options.simClock = &clock;
  std::atomic<bool> stop{false};
  // Runs in its own thread because the call blocks until the clock has a time, which this thread
  // supplies further down.
  std::thread replay([&] { gf_replayCapture(lines, options, stop); });
  // At speed 10 this covers about five seconds of the capture, enough for traffic to show up if
  // the replay did not wait.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(target.queue.size(), 0u) << "no traffic before the simulator's time is known";

  const double wallS = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double simS = 1709539500;  // Mon Mar 04 2024 08:05 UTC
  // Pairs the simulator's time, sent in milliseconds, with the wall-clock time of its arrival.
  // From then on it advances with the wall clock: 10 s later at() gives 1709539510.
  ASSERT_TRUE(clock.take("Qs123=1709539500000", wallS));
  EXPECT_DOUBLE_EQ(*clock.at(wallS + 10), simS + 10);
  replay.join();
  ASSERT_TRUE(test::waitUntil([&] { return target.queue.size() == expected; })) << target.queue.size();
  target.queue.take(expected, [&](TrafficReport&& report) {
    // The stamps must lie near the simulator's time and not near the wall clock, which shows whose
    // time the lines carry.
    EXPECT_GE(report.timestamp, simS - 0.5);
    EXPECT_LE(report.timestamp, simS + 3);
  });
}

TEST(RtStandinReplay, OffsetsKeepThePaceAndSkipTheGapsBetweenRecordingSessions) {
  struct Case {
    const char* what;
    std::vector<double> epochs;
    double speed;
    std::vector<double> offsets;
  };
  // An offset is the capture time since the start divided by the speed, and never below 0: epoch
  // 90 after a start at 100 gives 0. A large jump either way starts a new session, which goes on
  // from the offset reached. Epochs 32500, 32501, 100, 102 therefore give 0, 1, 1, 3, and the hour
  // between 105 and 3705 vanishes.
  const Case cases[] = {
      {"in order", {100, 101, 103}, 1, {0, 1, 3}},
      {"at twice the pace", {100, 101, 103}, 2, {0, 0.5, 1.5}},
      {"a little older: its own offset, at once when past", {100, 110, 104, 111}, 1, {0, 10, 4, 11}},
      {"older than the start: at once", {100, 90, 101}, 1, {0, 0, 1}},
      // A real capture begins with lines of a session nine hours later.
      {"a session nine hours back", {32500, 32501, 100, 102}, 1, {0, 1, 1, 3}},
      {"a session an hour on", {100, 105, 3705, 3706}, 1, {0, 5, 5, 6}},
  };
  for (const Case& c : cases) {
    std::vector<CaptureLine> lines;
    // Only the epoch matters for the offsets; the datagram is a filler.
    for (const double e : c.epochs) lines.push_back({e, "AITFC", false});
    EXPECT_EQ(gf_replayOffsets(lines, c.speed), c.offsets) << c.what;
  }
}

TEST(RtStandinReplay, RefusesHostsBeyondThisMachine) {
  ReplayOptions options;
  options.udpHost = "10.0.0.1";
  std::atomic<bool> stop{false};
  // The replay checks the host itself, apart from the command line, and refuses it even with no
  // line to send. The exception differs too: runtime_error here, invalid_argument from the
  // options.
  EXPECT_THROW(gf_replayCapture({}, options, stop), std::runtime_error);
}

TEST(RtStandinLink, AnswersTheVersionRequestAndRecordsEveryLine) {
  test::TempDir dir;
  RealTrafficLink link;
  link.startServer("0");
  // The stand-in starts before the program listens on the port it retries.
  LinkClient client(link.listenPort(), Edition::professional, dir / "record.txt");
  client.start();
  link.handshake();
  EXPECT_TRUE(rtProfessional.load());
  EXPECT_EQ(gf_display().text(DisplayText::rtEditionText), "RT prof edition: 9.0.1");
  UserSample sample;
  // Everything else stays at its default, which gives the zeros in the expected line; 36.08 and
  // -115.15 degrees become 0.629715 and -2.009747 rad.
  sample.latitude_DEG = 36.08;
  sample.longitude_DEG = -115.15;
  link.sendUserPosition(sample);
  link.sendSimTime(1700000000);
  link.close();
  // The client reads on its own, so stopping it before the fourth line is in could lose the
  // "exit".
  ASSERT_TRUE(test::waitUntil([&] { return client.lines().size() == 4; }));
  client.stop();
  const std::vector<std::string> expected = {"Qs999=version", "Qs121=0;0;0.000000;0;0;0.629715;-2.009747",
                                             "Qs123=1700000000000", "exit"};
  EXPECT_EQ(client.lines(), expected);
  // In the record each line ends in a plain line feed, without the carriage return used on the
  // link.
  EXPECT_EQ(test::readFile(dir / "record.txt"),
            "Qs999=version\nQs121=0;0;0.000000;0;0;0.629715;-2.009747\nQs123=1700000000000\nexit\n");
}

// Runs the rt-standin executable with args; returns its pid.
pid_t lf_spawnStandin(const std::vector<std::string>& args) {
  const std::string program = (test::binaryDir() / "tools/rt-standin/rt-standin").string();
  // The pointers refer to the strings in program and args, which stay alive until the fork.
  // execv() wants non-const pointers but does not change the text.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The argument list is finished before the fork because reader threads may be running: in the
  // child of a threaded process only async-signal-safe calls such as execv() and _exit() are
  // allowed. Exit code 127 then means the program could not be started.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code of pid, or -1 when it has not ended within timeout (then
// it is ended).
int lf_waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  int status = 0;
  // WNOHANG makes waitpid() return at once, so the wait can keep its deadline; the call that
  // returns pid also collects the child and fills status.
  const bool ended = test::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  // A child that overstays is killed and then collected, so that it neither runs on into later
  // tests nor stays a zombie.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  // Death by a signal gives -1 as well, so a 0 proves an orderly end.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RtStandinProgram, SetupCreatesTheMarkerTheProgramLooksFor) {
  test::TempDir dir;
  // Has to be set before the program is started, since the child inherits the environment as it is
  // at the fork. It points the set-up at the temp folder.
  test::ScopedEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  const pid_t pid = lf_spawnStandin({"--setup"});
  EXPECT_EQ(lf_waitForExit(pid, 10s), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "InsideSystems/RealTraffic.jar"));
}

TEST(RtStandinProgram, ReplaysAndServesTheLinkUntilStopped) {
  test::TempDir dir;
  ReplayTarget target;
  RealTrafficLink link;
  link.startServer("0");
  // With --loop the program goes on until it is stopped. No edition is given, so the checks below
  // expect the standard one with version 8.0.230.
  const pid_t pid = lf_spawnStandin({"--capture", lf_fixture().string(), "--speed", "20", "--loop", "--traffic-port",
                                     std::to_string(target.traffic.boundPort()), "--weather-port",
                                     std::to_string(target.weather.boundPort()), "--tcp-port",
                                     std::to_string(link.listenPort()), "--record", (dir / "record.txt").string()});
  // Returns once the program has connected and answered, so it also serves as the wait for its
  // start.
  link.handshake();
  EXPECT_TRUE(link.linkConnected.load());
  EXPECT_FALSE(rtProfessional.load());
  EXPECT_EQ(gf_display().text(DisplayText::rtEditionText), "RT stnd edition: 8.0.230");
  EXPECT_TRUE(test::waitUntil([&] { return target.queue.size() > 20; }));
  link.close();
  // The record holds just these two lines because this test sends neither position nor time.
  // Waiting for "exit" here ensures that it was written before the signal ends the program.
  EXPECT_TRUE(test::waitUntil([&] { return test::readFile(dir / "record.txt") == "Qs999=version\nexit\n"; }));
  ::kill(pid, SIGTERM);
  // Code 0 shows that the program handles SIGTERM and ends by itself; the signal's default action
  // would give -1.
  EXPECT_EQ(lf_waitForExit(pid, 5s), 0);
}

TEST(RtStandinProgram, WrongCommandLineShowsTheUsage) {
  // The option lacks its value. Code 2 stands for a wrong command line and differs from the 127 of
  // a program that did not start.
  const pid_t pid = lf_spawnStandin({"--speed"});
  EXPECT_EQ(lf_waitForExit(pid, 5s), 2);
}

}  // namespace
}  // namespace qhv
