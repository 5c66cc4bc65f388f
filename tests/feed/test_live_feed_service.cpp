// The feed through the service the run loop calls: the link, both readers
// and the queue in the order of a run, from the handshake to "exit", the
// joined readers and the reset for the next run; and the feed's settings as
// read from the program's settings.
#include <gtest/gtest.h>

#include "feed/feed_state.h"
#include "feed/live_feed_service.h"
#include "feed/realtraffic_link.h"
#include "feed_test_support.h"
#include "foundation/parameter_catalogue.h"
#include "link_client.h"
#include "shell/run_state.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;

TEST(LiveFeedService, CarriesARunFromHandshakeToExit) {
  test::LogCapture log;
  test::TestHooks hooks;
  hooks.setUserPosition(36.08, -115.15);
  LiveFeedService feed([] {
    FeedSettings settings;
    settings.trafficPort = 0;
    settings.qnhPort = 0;
    return settings;
  });

  feed.startLinkServer("0");
  standin::LinkClient realTraffic(gf_realTrafficLink().listenPort(), standin::Edition::professional);
  realTraffic.start();
  feed.rtHandshake();
  ASSERT_TRUE(rtProfessional.load());
  feed.sendSimTime(1700000000.75);

  feed.setTrafficIntake(false);
  feed.startQnhReader();
  feed.startTrafficReader();
  ASSERT_TRUE(test::waitUntil([] { return gf_trafficReader().boundPort() != 0 && gf_qnhReader().boundPort() != 0; }));
  feed.sendUserPosition();
  feed.setReferencePosition(36.08, -115.15);
  feed.setTrafficIntake(true);
  feed.startCallsignCollection();

  test::UdpSender sender;
  sender.send(gf_trafficReader().boundPort(), test::TrafficLine().text());
  sender.send(gf_qnhReader().boundPort(), R"({"QNH": 1009})");
  ASSERT_TRUE(test::waitUntil([] { return gf_trafficQueue().size() == 1 && qnh.load() == 1009; }));
  EXPECT_TRUE(gf_trafficReader().sawCallsign("UAL310"));
  EXPECT_EQ(lastTrafficTimestamp.load(), 1700000000.5);

  feed.updateReaderLamps();  // both counted datagrams: green
  EXPECT_EQ(gf_display().trafficLamp.load(), lampGreen);
  EXPECT_EQ(gf_display().qnhLamp.load(), lampGreen);
  feed.updateReaderLamps();  // nothing new since: yellow
  EXPECT_EQ(gf_display().trafficLamp.load(), lampYellow);

  // Shutdown, in the order of the closing down.
  feed.setTrafficIntake(false);
  feed.stopReaders();
  feed.closeLink();
  feed.joinReaders();
  EXPECT_FALSE(gf_readerThreadsRunning());
  ASSERT_TRUE(test::waitUntil([&] { return realTraffic.lines().size() == 4; }));
  EXPECT_EQ(realTraffic.lines(), (std::vector<std::string>{"Qs999=version", "Qs123=1700000000000",
                                                           "Qs121=0;0;0.000000;0;0;0.629715;-2.009747", "exit"}));
  realTraffic.stop();

  feed.resetForRun();
  EXPECT_EQ(qnh.load(), 1013);
  EXPECT_EQ(gf_display().trafficLamp.load(), lampHidden);
  EXPECT_FALSE(gf_trafficReader().sawCallsign("UAL310"));
  EXPECT_FALSE(gf_trafficReader().collectCallsigns.load());
  EXPECT_EQ(lastTrafficTimestamp.load(), 0);
  gf_trafficQueue().clear();
}

TEST(LiveFeedService, ReadsTheFeedSettingsFromTheProgramsSettings) {
  const bool airborneBefore = AIRBORNE_ONLY.value;
  const double rangeBefore = rangeNm;
  const bool onThisPcBefore = gf_run().realTrafficOnThisPc;
  gf_run().realTrafficOnThisPc = false;
  const FeedSettings settings = gf_programFeedSettings();
  EXPECT_FALSE(settings.realTrafficOnThisPc);
  EXPECT_EQ(settings.trafficPort, 49005);
  EXPECT_EQ(settings.qnhPort, 49004);
  // The range and the switch are read when used, not when copied.
  AIRBORNE_ONLY.value = true;
  rangeNm = 12;
  EXPECT_TRUE(settings.airborneOnly());
  EXPECT_EQ(settings.range_NM(), 12);
  AIRBORNE_ONLY.value = airborneBefore;
  rangeNm = rangeBefore;
  gf_run().realTrafficOnThisPc = onThisPcBefore;
}

}  // namespace
}  // namespace qhv
