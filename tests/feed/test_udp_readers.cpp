// The UDP readers on real loopback sockets: datagrams reach the handlers,
// oversized ones and handler failures are dropped without ending the reader,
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

// A reader that keeps what it was handed; a datagram "throw" makes its
// handler fail.
class RecordingReader : public UdpReader {
 public:
  RecordingReader() : UdpReader("Test Reader") {}
  std::vector<std::string> handled() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }

 protected:
  void onDatagram() override {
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

TEST(UdpReaders, HandsOnDatagramsAndDropsOversizedOnesWithoutEnding) {
  test::FlagReset flags;
  test::LogCapture log;
  RecordingReader reader;
  ReaderThread thread(reader);
  test::UdpSender sender;

  sender.send(thread.port(), "first");
  sender.send(thread.port(), std::string(UdpReader::BUFFER_BYTES, 'x'));
  sender.send(thread.port(), std::string(20000, 'y'));
  sender.send(thread.port(), "throw");
  sender.send(thread.port(), std::string(UdpReader::BUFFER_BYTES - 1, 'z'));
  sender.send(thread.port(), "last");
  ASSERT_TRUE(waitUntil([&] { return reader.handled().size() == 3; }));

  const auto handled = reader.handled();
  EXPECT_EQ(handled[0], "first");
  EXPECT_EQ(handled[1], std::string(UdpReader::BUFFER_BYTES - 1, 'z'));
  EXPECT_EQ(handled[2], "last");
  // The two oversized datagrams are not counted; the failing one is.
  EXPECT_EQ(reader.datagramCount.load(), 4);
  const std::string text = log.text();
  EXPECT_NE(text.find("buffer overrun: 16384 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("buffer overrun: 20000 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Test Reader: datagram dropped: handler failed\n"), std::string::npos) << text;
  EXPECT_FALSE(stopRequested.load());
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
  test::FlagReset flags;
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
  test::FlagReset flags;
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
  test::FlagReset flags;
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
  const std::string expected =
      "The QNH Reader has stopped with error: bind to stream socket failed, error: 98 Address already in use";
  EXPECT_EQ(gf_statusSnapshot().statusText, expected);
  const std::string text = log.text();
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_NE(text.find("          QNH Reader disconnected\n"), std::string::npos) << text;
}

TEST(UdpReaders, LampsTurnYellowWithoutDatagramsAndGreenOnceWhenTheyCome) {
  test::FlagReset flags;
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
  test::FlagReset flags;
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
