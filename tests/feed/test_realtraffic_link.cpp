// The RealTraffic TCP link against a client that plays RealTraffic: the
// handshake and the version reply of both editions, replies that are not
// JSON, the Qs121 and Qs123 lines, "exit" at shutdown, a RealTraffic that goes
// away and comes back, and waits that end on the stop flags.
#include <gtest/gtest.h>

#include <thread>

#include "feed/feed_state.h"
#include "feed/realtraffic_link.h"
#include "feed_test_support.h"
#include "shell/run_state.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::TcpPeer;

// The values are picked to be easy to recognise in the Qs121 line: pitch 0.01 rad goes out as
// 1000, bank -0.02 as -2000, 3500 ft as 3500000, 250 kt as 250000, and 50 and 8 degrees as
// 0.872665 and 0.139626 rad.
UserSample lf_sample() {
  UserSample sample;
  sample.pitch_RAD = 0.01;
  sample.bank_RAD = -0.02;
  sample.heading_RAD = 1.5;
  sample.altitude_FT = 3500;
  sample.groundSpeed_KT = 250;
  sample.latitude_DEG = 50;
  sample.longitude_DEG = 8;
  return sample;
}

// Gives each test its own server on a port the system picks. The log and the hooks are declared
// before the link, so they outlive it and a line written while the link closes still finds its
// file.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    // Port "0" asks the system for a free port; listenPort() tells which one it became.
    link.startServer("0");
    port = link.listenPort();
  }
  ~LinkTest() override { link.close(); }

  // RealTraffic connects and answers the version request with reply.
  std::unique_ptr<TcpPeer> handshakeWith(const std::string& reply) {
    // The peer may connect before handshake() accepts, because the system queues connections on a
    // listening socket.
    auto peer = std::make_unique<TcpPeer>(port);
    EXPECT_TRUE(peer->valid());
    // handshake() blocks this thread until the reply is in, so the peer has to answer from a
    // second one. An empty reply sends nothing. The join below ends the thread before the
    // references it captured go out of scope.
    std::thread answer([&] {
      EXPECT_EQ(peer->receive(), "Qs999=version\r\n");
      if (!reply.empty()) peer->send(reply);
    });
    link.handshake();
    answer.join();
    return peer;
  }

  test::LogCapture log;
  test::TestHooks hooks;
  RealTrafficLink link;
  uint16_t port = 0;
};

TEST_F(LinkTest, HandshakeAsksForTheVersionAndTakesTheProfessionalEdition) {
  // Set beforehand, so that the false checked below shows the handshake cleared it.
  gf_run().inStartUp = true;
  auto peer = handshakeWith(R"({"level": 2, "version": "9.0.1"})");
  EXPECT_TRUE(link.linkConnected.load());
  EXPECT_TRUE(rtProfessional.load());
  EXPECT_EQ(gf_display().text(DisplayText::rtEditionText), "RT prof edition: 9.0.1");
  EXPECT_TRUE(gf_display().linkIndicator.load());
  EXPECT_FALSE(gf_run().inStartUp.load());
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
  const std::string text = log.text();
  EXPECT_NE(text.find("Waiting for RealTraffic to connect to Quillhaven_P3D ...\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RealTraffic connected\n"), std::string::npos) << text;
}

TEST_F(LinkTest, ReplyWithoutJsonCountsAsNoReplyAndTheStandardEdition) {
  // Starts from the opposite value, so that the false below can only come from the failed reply.
  // The link itself stays connected without a version.
  rtProfessional = true;
  auto peer = handshakeWith("RealTraffic 9");
  EXPECT_TRUE(link.linkConnected.load());
  EXPECT_FALSE(rtProfessional.load());
  EXPECT_TRUE(log.contains("No RealTraffic version received?\n"));
}

TEST(LinkVersion, ReadsTheEditionFromTheReply) {
  test::LogCapture log;
  RealTrafficLink link;
  struct Case {
    const char* reply;
    bool professional;
    const char* editionText;  // nullptr: "No RealTraffic version received?"
  };
  // Three outcomes are told apart. A JSON object sets the edition, and a member of the wrong type,
  // such as "2" as text or 9 as a number, counts as absent. JSON that is no object empties the
  // text. An empty or cut-off reply leaves the status message instead.
  const std::vector<Case> cases = {
      {R"({"level": 2, "version": "9.0.1"})", true, "RT prof edition: 9.0.1"},
      {R"({"level": 1})", false, "RT stnd edition: "},
      {R"({"version": "8.0.230"})", false, "RT stnd edition: 8.0.230"},
      {R"({"level": "2", "version": 9})", false, "RT stnd edition: "},
      {R"([2, "9.0.1"])", false, ""},
      {"", false, nullptr},
      {"{\"level\": 2", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Edition and text begin with values the case does not expect, so a call that writes nothing
    // fails, also where the expected text is empty.
    rtProfessional = !c.professional;
    gf_display().setText(DisplayText::rtEditionText, "before");
    gf_clearStatus();
    link.parseRtVersion(c.reply);
    EXPECT_EQ(rtProfessional.load(), c.professional);
    if (c.editionText) {
      EXPECT_EQ(gf_display().text(DisplayText::rtEditionText), c.editionText);
    } else {
      EXPECT_EQ(gf_statusSnapshot().statusText, "No RealTraffic version received?");
    }
  }
}

TEST(LinkLines, UserPositionLineHasIntegersWhereTheExampleHasThem) {
  // Whole numbers appear without decimals although they are scaled.
  EXPECT_EQ(gf_userPositionLine(lf_sample()), "Qs121=1000;-2000;1.500000;3500000;250000;0.872665;0.139626\r\n");
  UserSample odd = lf_sample();
  // Speed keeps a fraction after scaling, 250.0625 * 1000 = 250062.5, while altitude is rounded to
  // a whole number, -12.3456 * 1000 = -12345.6 to -12346.
  odd.groundSpeed_KT = 250.0625;
  odd.altitude_FT = -12.3456;
  odd.latitude_DEG = -33.9;
  EXPECT_EQ(gf_userPositionLine(odd), "Qs121=1000;-2000;1.500000;-12346;250062.5;-0.591667;0.139626\r\n");
}

TEST_F(LinkTest, SendsPositionAndSimTimeWhileConnectedAndExitAtShutdown) {
  auto peer = handshakeWith(R"({"level": 2, "version": "9.0.1"})");
  link.sendUserPosition(lf_sample());
  EXPECT_EQ(peer->receive(), "Qs121=1000;-2000;1.500000;3500000;250000;0.872665;0.139626\r\n");

  // Times of zero or below send nothing. receive() returns the oldest pending line, so a line for
  // 0 or -5 would turn up here in place of the one for 1700000000 s, which goes out in
  // milliseconds.
  link.sendSimTime(0);
  link.sendSimTime(-5);
  link.sendSimTime(1700000000);
  EXPECT_EQ(peer->receive(), "Qs123=1700000000000\r\n");

  // A position this close to 0/0 counts as no position, even though neither value is exactly zero.
  UserSample nowhere = lf_sample();
  nowhere.latitude_DEG = 0.00005;
  nowhere.longitude_DEG = -0.0001;
  link.sendUserPosition(nowhere);
  link.close();
  EXPECT_EQ(peer->receive(), "exit\r\n");  // nothing was sent for 0/0
  // Reading without a line end goes on until the other side closes, and this is what sets
  // closedByPeer() for the next check.
  EXPECT_EQ(peer->receive(500ms, false), "");
  EXPECT_TRUE(peer->closedByPeer());
  EXPECT_FALSE(link.serverExists());
}

TEST_F(LinkTest, RealTrafficGoneWithdrawsTheAircraftAndComesBackWithoutNewHandshake) {
  auto peer = handshakeWith(R"({"level": 1, "version": "8.0.230"})");
  // Any value but 0 will do; the loss of the link has to set it back.
  lastTrafficTimestamp = 1700000000;
  peer->close();

  // The first send after the close may still be taken by the system.
  for (int i = 0; i < 20 && link.linkConnected.load(); ++i) {
    link.sendUserPosition(lf_sample());
    // Gives the system time to report the closed connection, so that a later send fails.
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(link.linkConnected.load());
  EXPECT_EQ(hooks.withdrawals(), 1);
  EXPECT_FALSE(gf_display().linkIndicator.load());
  EXPECT_EQ(lastTrafficTimestamp.load(), 0);
  EXPECT_NE(gf_statusSnapshot().statusText.find(" RealTraffic gone? Wait for RealTraffic to re-connect ..."),
            std::string::npos);
  EXPECT_TRUE(log.contains("RealTraffic client socket closed\n"));

  // While RealTraffic stays away the call returns at once.
  const auto start = std::chrono::steady_clock::now();
  // No peer is connecting now, so the call must look for one without blocking.
  link.sendUserPosition(lf_sample());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

  TcpPeer back(port);
  // There is no separate reconnect call: sendUserPosition() itself takes the waiting connection,
  // so it is repeated until the link is up.
  ASSERT_TRUE(test::waitUntil([&] {
    link.sendUserPosition(lf_sample());
    return link.linkConnected.load();
  }));
  EXPECT_TRUE(gf_display().linkIndicator.load());
  EXPECT_TRUE(log.contains(" RealTraffic re-connected\n"));
  link.sendUserPosition(lf_sample());
  // The first line the new peer gets is a position and not "Qs999=version", which shows that no
  // second handshake took place.
  EXPECT_EQ(back.receive(), "Qs121=1000;-2000;1.500000;3500000;250000;0.872665;0.139626\r\n");
  EXPECT_EQ(hooks.withdrawals(), 1);
}

TEST_F(LinkTest, NoComebackOnceTheRunIsEnding) {
  auto peer = handshakeWith("{}");
  peer->close();
  // Both are set before the loss is noticed, because the link decides at that moment whether to
  // withdraw the aircraft and wait for a comeback.
  closeRequested = true;
  exitReason = ExitReason::userClosedSim;
  for (int i = 0; i < 20 && link.linkConnected.load(); ++i) link.sendUserPosition(lf_sample());
  ASSERT_FALSE(link.linkConnected.load());
  EXPECT_EQ(hooks.withdrawals(), 0);  // the window is closing: nothing to withdraw
  // The connection waits in the system's queue, so a link still willing to reconnect would find it
  // in the next call.
  TcpPeer back(port);
  std::this_thread::sleep_for(50ms);
  link.sendUserPosition(lf_sample());
  EXPECT_FALSE(link.linkConnected.load());
}

TEST_F(LinkTest, WaitForRealTrafficEndsWhenTheWindowCloses) {
  std::thread closer([] {
    std::this_thread::sleep_for(200ms);
    closeRequested = true;
  });
  // No peer connects in this test, so only the flag set after 200 ms can end the wait; the bound
  // leaves 1.3 s to notice it.
  const auto start = std::chrono::steady_clock::now();
  link.handshake();
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(link.linkConnected.load());
  EXPECT_FALSE(gf_display().linkIndicator.load());
}

TEST_F(LinkTest, SilentRealTrafficCostsTheVersionWaitOnlyUntilTheStop) {
  // Connected before the handshake, so the time measured is the wait for the version and not the
  // wait for a connection.
  TcpPeer peer(port);
  std::thread stopper([] {
    std::this_thread::sleep_for(300ms);
    stopRequested = true;
  });
  const auto start = std::chrono::steady_clock::now();
  link.handshake();  // connected, but no reply comes
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(rtProfessional.load());
}

TEST_F(LinkTest, ListensOnlyOn127001) {
  TcpPeer other(port, "127.0.0.2");
  EXPECT_FALSE(other.valid());
  TcpPeer local(port);
  EXPECT_TRUE(local.valid());
}

TEST_F(LinkTest, NoServerMeansNothingIsSentAndNothingWaited) {
  // The fixture started a server; closing it gives the state in which both calls have to return at
  // once.
  link.close();
  const auto start = std::chrono::steady_clock::now();
  link.handshake();
  link.sendUserPosition(lf_sample());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(gf_display().linkIndicator.load());
  EXPECT_FALSE(log.contains("Waiting for RealTraffic"));
}

TEST(LinkServer, SetUpFailuresNameTheStep) {
  RealTrafficLink first;
  first.startServer("0");
  const std::string port = std::to_string(first.listenPort());
  RealTrafficLink second;
  try {
    // The first server still holds the port. Error 98 is EADDRINUSE on Linux, and the system's own
    // words follow the number.
    second.startServer(port);
    FAIL() << "the second server must not bind";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Bind failed at port " + port + " with error 98 Address already in use");
  }
  try {
    second.startServer("port");
    FAIL() << "a port text that is not a number must fail";
  } catch (const std::runtime_error& error) {
    // Only the beginning is compared, since the number and text after it come from the system's
    // resolver.
    EXPECT_EQ(std::string(error.what()).rfind("getaddrinfo failed with error ", 0), 0u) << error.what();
  }
  // A failed set-up leaves no half-open server behind, at whichever step it stopped.
  EXPECT_FALSE(second.serverExists());
}

}  // namespace
}  // namespace qhv
