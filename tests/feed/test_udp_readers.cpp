// The UDP readers on real loopback sockets: datagrams up to the largest UDP
// payload reach the handlers, handler failures are dropped without ending
// the reader, a burst held up by a busy reader is kept whole by the receive
// buffer and what the system drops beyond it is counted in the log,
// a remote RealTraffic's repeats are dropped, the stop flag ends a reader
// within about a second, a port in use ends the run with "READER ERROR", and
// the reader lamps follow the datagram counts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "feed/feed_state.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_reader.h"
#include "feed_test_support.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

size_t lf_countOf(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A reader that keeps what it was handed; a datagram "throw" makes its
// handler fail.
class RecordingReader : public UdpReader {
 public:
  RecordingReader() : UdpReader("Test Reader", "test datagrams") {}
  // Held by a test: the handler waits.
  std::mutex gate;
  std::vector<std::string> handled() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }

 protected:
  void onDatagram() override {
    std::lock_guard held(gate);
    if (datagram == "throw") throw std::runtime_error("handler failed");
    // The buffer holds a zero byte after the datagram.
    if (datagram.data()[datagram.size()] != '\0') throw std::logic_error("no terminating zero");
    std::lock_guard lock(mutex_);
    handled_.emplace_back(datagram);
  }
  void onStopped() override { gf_log("Test Reader has stopped"); }
  void onBound() override {}

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> handled_;
};

// Runs reader on an ephemeral loopback port on a thread of its own.
class ReaderThread {
 public:
  explicit ReaderThread(UdpReader& reader, bool onThisPc = true) : reader_(reader) {
    reader_.stop = false;
    thread_ = std::thread([this, onThisPc] { reader_.run(0, onThisPc); });
    EXPECT_TRUE(waitUntil([&] { return reader_.boundPort() != 0; }));
  }
  ~ReaderThread() { stopAndJoin(); }
  uint16_t port() const { return reader_.boundPort(); }
  std::chrono::milliseconds stopAndJoin() {
    const auto start = std::chrono::steady_clock::now();
    reader_.stop = true;
    if (thread_.joinable()) thread_.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

 private:
  UdpReader& reader_;
  std::thread thread_;
};

TEST(UdpReaders, HandsOnDatagramsUpToTheLargestUdpPayloadAndSurvivesHandlerFailures) {
  test::LogCapture log;
  RecordingReader reader;
  ReaderThread thread(reader);
  test::UdpSender sender;

  const std::string sixteenKiB(16384, 'x');
  const std::string largest(UdpReader::MAX_DATAGRAM_BYTES, 'y');
  for (const std::string& datagram : {std::string("first"), sixteenKiB, largest, std::string("throw"), std::string("last")})
    sender.send(thread.port(), datagram);
  ASSERT_TRUE(waitUntil([&] { return reader.handled().size() == 4; }));
  EXPECT_EQ(reader.handled(), (std::vector<std::string>{"first", sixteenKiB, largest, "last"}));
  EXPECT_EQ(reader.datagramCount.load(), 5);
  thread.stopAndJoin();

  // Nothing longer arrives over UDP; handed in directly it is dropped
  // uncounted.
  reader.deliver(std::string(UdpReader::SLOT_BYTES, 'z'));
  EXPECT_EQ(reader.datagramCount.load(), 5);
  const std::string text = log.text();
  EXPECT_NE(text.find("buffer overrun: 65508 bytes\n"), std::string::npos) << text;
  EXPECT_EQ(lf_countOf(text, "buffer overrun"), 1u) << text;
  EXPECT_NE(text.find("Test Reader: datagram dropped: handler failed\n"), std::string::npos) << text;
  EXPECT_FALSE(stopRequested.load());
}

// The reader's thread held up in its handler (the engine holding the traffic
// queue's lock, a busy machine) while RealTraffic sends a burst back to back:
// the socket's buffer holds the whole burst and every line becomes a report.
TEST(UdpReaders, ABurstOf2000LinesWhileTheReaderIsHeldUpLosesNone) {
  test::LogCapture log;
  test::TestHooks hooks;
  constexpr int BURST = 2000;
  TrafficQueue queue(BURST * 2);
  TrafficReader reader(queue);
  FeedSettings settings;
  settings.range_NM = [] { return 40.0; };
  reader.configure(settings);
  reader.setReferencePosition({36.08, -115.15});
  queue.setIntakeEnabled(true);
  ReaderThread thread(reader);
  if (reader.receiveBufferBytes() < UdpReader::RECEIVE_BUFFER_BYTES)
    GTEST_SKIP() << "the system granted a receive buffer of " << reader.receiveBufferBytes() << " bytes only";

  test::UdpSender sender;
  {
    std::unique_lock hold(queue.mutex());
    for (int i = 0; i < BURST; ++i)
      sender.send(thread.port(), test::TrafficLine().set(1, std::to_string(20000 + i)).set(9, fmt::format("T{}", i)).text());
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(waitUntil([&] { return queue.size() == BURST; }, 10s)) << queue.size() << " reports";
  EXPECT_EQ(reader.datagramCount.load(), BURST);
  thread.stopAndJoin();
  EXPECT_EQ(reader.systemDrops(), 0u);
  EXPECT_FALSE(log.contains("dropped by the system")) << log.text();
}

// Beyond what the buffer holds, the system drops datagrams; the reader counts
// them into one log line.
TEST(UdpReaders, DatagramsTheSystemDropsAreCountedIntoOneLogLine) {
  test::LogCapture log;
  RecordingReader reader;
  ReaderThread thread(reader);
  constexpr size_t SENT = 400;  // of 60000 bytes: about 24 MB
  test::UdpSender sender;
  {
    std::unique_lock hold(reader.gate);
    for (size_t i = 0; i < SENT; ++i) sender.send(thread.port(), std::string(60000, static_cast<char>('a' + i % 26)));
  }
  ASSERT_TRUE(waitUntil([&] { return reader.handled().size() + reader.systemDrops() == SENT; }, 10s))
      << reader.handled().size() << " handled, " << reader.systemDrops() << " dropped";
  thread.stopAndJoin();
  const uint64_t dropped = reader.systemDrops();
  EXPECT_GT(dropped, 0u);
  const std::string text = log.text();
  EXPECT_EQ(lf_countOf(text, "dropped by the system"), 1u) << text;
  EXPECT_NE(
      text.find(fmt::format("Test Reader: {} datagrams dropped by the system in the last minute (receive buffer full)\n", dropped)),
      std::string::npos)
      << text;
}

TEST(UdpReaders, DropsRepeatsOnlyFromARemoteRealTraffic) {
  RecordingReader remote;
  for (const char* datagram : {"a", "a", "b", "a"}) remote.deliver(datagram, false);
  EXPECT_EQ(remote.handled(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(remote.datagramCount.load(), 4);

  RecordingReader local;
  for (const char* datagram : {"a", "a"}) local.deliver(datagram, true);
  EXPECT_EQ(local.handled().size(), 2u);
}

TEST(UdpReaders, StopFlagEndsTheReaderWithinASecond) {
  test::LogCapture log;
  TrafficQueue queue;
  TrafficReader reader(queue);
  ReaderThread thread(reader);
  EXPECT_EQ(gf_display().trafficLamp.load(), lampGreen);
  EXPECT_EQ(gf_display().qnhLamp.load(), lampGreen);
  std::this_thread::sleep_for(100ms);
  EXPECT_LT(thread.stopAndJoin(), 1500ms);
  EXPECT_EQ(reader.boundPort(), 0);
  EXPECT_EQ(gf_display().trafficLamp.load(), lampHidden);
  const std::string text = log.text();
  EXPECT_NE(text.find("          Traffic Reader connected\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Traffic Reader has stopped\n          Traffic Reader disconnected\n"), std::string::npos) << text;
}

TEST(UdpReaders, QnhReaderLogsItsStopAndKeepsItsLamp) {
  test::LogCapture log;
  QnhReader reader;
  {
    ReaderThread thread(reader);
    EXPECT_EQ(gf_display().qnhLamp.load(), lampGreen);
    test::UdpSender().send(thread.port(), R"({"QNH": "2992"})");
    ASSERT_TRUE(waitUntil([&] { return reader.qnhValue.load() == 1013; }));
    EXPECT_LT(thread.stopAndJoin(), 1500ms);
  }
  EXPECT_EQ(gf_display().qnhLamp.load(), lampGreen);
  EXPECT_NE(log.text().find("QNH Reader has stopped\n          QNH Reader disconnected\n"), std::string::npos);
}

TEST(UdpReaders, PortInUseEndsTheRunWithReaderError) {
  test::LogCapture log;
  Socket holder = Socket::open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const auto address = test::loopbackAddress(0);
  ASSERT_EQ(::bind(holder.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(holder.fd(), reinterpret_cast<sockaddr*>(&bound), &length);

  QnhReader reader;
  reader.run(ntohs(bound.sin_port), true);  // returns at once

  EXPECT_TRUE(stopRequested.load());
  EXPECT_EQ(exitReason.load(), ExitReason::readerError);
  EXPECT_EQ(restartDelay.load(), 15);
  const uint16_t port = ntohs(bound.sin_port);
  const std::string expected = fmt::format(
      "The QNH Reader has stopped with error: bind to UDP port {} failed, error: 98 Address already in use; another "
      "program receives on UDP port {}: close it",
      port, port);
  EXPECT_EQ(gf_statusSnapshot().statusText, expected);
  const std::string text = log.text();
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_NE(text.find("          QNH Reader disconnected\n"), std::string::npos) << text;
}

TEST(UdpReaders, LampsTurnYellowWithoutDatagramsAndGreenOnceWhenTheyCome) {
  resetFeedState();
  auto& display = gf_display();
  auto& traffic = gf_trafficReader();
  auto& qnhReader = gf_qnhReader();
  traffic.lampCount = traffic.datagramCount.load();

  display.trafficLamp = lampGreen;
  gf_updateReaderLamps();  // without the link indicator: nothing
  EXPECT_EQ(display.trafficLamp.load(), lampGreen);

  display.linkIndicator = true;
  for (int i = 0; i < 2; ++i) {
    gf_updateReaderLamps();
    EXPECT_EQ(display.trafficLamp.load(), lampYellow);
    EXPECT_EQ(display.qnhLamp.load(), lampYellow);
  }
  traffic.datagramCount += 3;
  qnhReader.datagramCount += 1;
  gf_updateReaderLamps();
  EXPECT_EQ(display.trafficLamp.load(), lampGreen);
  EXPECT_EQ(display.qnhLamp.load(), lampGreen);

  // Still arriving: the latch is set, the lamp is left alone.
  display.trafficLamp = lampHidden;
  traffic.datagramCount += 1;
  gf_updateReaderLamps();
  EXPECT_EQ(display.trafficLamp.load(), lampHidden);
  EXPECT_EQ(display.qnhLamp.load(), lampYellow);  // nothing new from the QNH Reader
}

TEST(UdpReaders, RunStartsAndJoinsTheReaderThreads) {
  test::LogCapture log;
  FeedSettings settings;
  settings.trafficPort = 0;
  settings.qnhPort = 0;
  gf_startQnhReader(settings);
  gf_startTrafficReader(settings);
  EXPECT_TRUE(gf_readerThreadsRunning());
  ASSERT_TRUE(waitUntil([] { return gf_trafficReader().boundPort() != 0 && gf_qnhReader().boundPort() != 0; }));

  test::UdpSender().send(gf_qnhReader().boundPort(), R"({"QNH": 1021})");
  ASSERT_TRUE(waitUntil([] { return qnh.load() == 1021; }));

  const auto start = std::chrono::steady_clock::now();
  gf_stopReaders();
  gf_joinReaders();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(gf_readerThreadsRunning());
  EXPECT_EQ(gf_trafficReader().boundPort(), 0);

  // The next run's reset clears the stop flags; a new start works again.
  gf_resetFeedForRun();
  EXPECT_EQ(qnh.load(), 1013);
  EXPECT_EQ(gf_qnhReader().qnhValue.load(), 1013);
  gf_startQnhReader(settings);
  ASSERT_TRUE(waitUntil([] { return gf_qnhReader().boundPort() != 0; }));
  gf_stopReaders();
  gf_joinReaders();
}

}  // namespace
}  // namespace qhv
