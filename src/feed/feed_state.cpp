// The reader singletons, their threads, the lamps and the feed reset.
#include "feed/feed_state.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/traffic_time.h"
#include "shell/display_values.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Set while the lamp was last set to green by gf_updateReaderLamps.
std::atomic<bool> trafficLampLatch{true};
std::atomic<bool> qnhLampLatch{true};

// The reader threads; started and joined by the control thread.
std::mutex threadMutex;
std::thread trafficThread;
std::thread qnhThread;

void lf_stopAndJoin(UdpReader& READER, std::thread& THREAD) {
  if (!THREAD.joinable()) return;
  READER.stop = true;
  THREAD.join();
}

void lf_updateLamp(UdpReader& READER, std::atomic<int>& LAMP, std::atomic<bool>& LATCH) {
  const int32_t count = READER.datagramCount.load();
  const int32_t previous = READER.lampCount.exchange(count);
  if (count == previous) {
    LAMP = lampYellow;
    gf_invalidateBand(Band::infoPanel);
    LATCH = false;
  } else if (!LATCH.exchange(true)) {
    LAMP = lampGreen;
    gf_invalidateBand(Band::infoPanel);
  }
}

}  // namespace

TrafficReader& gf_trafficReader() {
  static TrafficReader reader(gf_trafficQueue());
  return reader;
}

QnhReader& gf_qnhReader() {
  static QnhReader reader;
  return reader;
}

void gf_runTrafficReader(uint16_t PORT, bool REALTRAFFIC_ON_THIS_PC) { gf_trafficReader().run(PORT, REALTRAFFIC_ON_THIS_PC); }

void gf_runQnhReader(uint16_t PORT, bool REALTRAFFIC_ON_THIS_PC) { gf_qnhReader().run(PORT, REALTRAFFIC_ON_THIS_PC); }

void gf_startQnhReader(const FeedSettings& SETTINGS) {
  std::lock_guard lock(threadMutex);
  lf_stopAndJoin(gf_qnhReader(), qnhThread);
  gf_qnhReader().stop = false;
  qnhThread = std::thread(gf_runQnhReader, SETTINGS.qnhPort, SETTINGS.realTrafficOnThisPc);
}

void gf_startTrafficReader(const FeedSettings& SETTINGS) {
  std::lock_guard lock(threadMutex);
  lf_stopAndJoin(gf_trafficReader(), trafficThread);
  gf_trafficReader().stop = false;
  gf_trafficReader().configure(SETTINGS);
  trafficThread = std::thread(gf_runTrafficReader, SETTINGS.trafficPort, SETTINGS.realTrafficOnThisPc);
}

void gf_stopReaders() {
  gf_qnhReader().stop = true;
  gf_trafficReader().stop = true;
}

void gf_joinReaders() {
  std::lock_guard lock(threadMutex);
  lf_stopAndJoin(gf_qnhReader(), qnhThread);
  lf_stopAndJoin(gf_trafficReader(), trafficThread);
}

bool gf_readerThreadsRunning() {
  std::lock_guard lock(threadMutex);
  return qnhThread.joinable() || trafficThread.joinable();
}

void gf_updateReaderLamps() {
  auto& display = gf_display();
  if (!display.linkIndicator) return;
  lf_updateLamp(gf_qnhReader(), display.qnhLamp, qnhLampLatch);
  lf_updateLamp(gf_trafficReader(), display.trafficLamp, trafficLampLatch);
}

void resetFeedState() {
  auto& traffic = gf_trafficReader();
  auto& qnhReader = gf_qnhReader();
  lastTrafficTimestamp = 0;
  traffic.clearSeenCallsigns();
  traffic.stop = false;
  trafficLampLatch = true;
  qnhReader.qnhValue = STANDARD_QNH_HPA;
  qnhReader.stop = false;
  qnhReader.datagramCount = 0;
  qnhReader.lampCount = 0;
  qnhLampLatch = true;
}

void gf_resetFeedForRun() {
  resetFeedState();
  qnh = STANDARD_QNH_HPA;
  gf_trafficReader().collectCallsigns = false;
  auto& display = gf_display();
  display.trafficLamp = lampHidden;
  display.qnhLamp = lampHidden;
  gf_invalidateBand(Band::infoPanel);
}

}  // namespace qhv
