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

// Sets the stop flag itself, so the join also ends when resetFeedState has cleared the flag since
// gf_stopReaders. The caller holds threadMutex for the whole wait, and the call must not come from
// the reader thread, which cannot join itself.
void lf_stopAndJoin(UdpReader& reader, std::thread& thread) {
  if (!thread.joinable()) return;
  reader.stop = true;
  thread.join();
}

// Works on the change since the last check, and the latch keeps a steady stream from repainting
// the panel. With counts 5, 5, 8, 12 the second check sets yellow and clears the latch, the third
// sets green, and the fourth changes nothing.
void lf_updateLamp(UdpReader& reader, std::atomic<int>& lamp, std::atomic<bool>& latch) {
  const int32_t count = reader.datagramCount.load();
  const int32_t previous = reader.lampCount.exchange(count);
  if (count == previous) {
    lamp = lampYellow;
    gf_invalidateBand(Band::infoPanel);
    latch = false;
  } else if (!latch.exchange(true)) {
    lamp = lampGreen;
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

void gf_runTrafficReader(uint16_t port, bool realtrafficOnThisPc) { gf_trafficReader().run(port, realtrafficOnThisPc); }

void gf_runQnhReader(uint16_t port, bool realtrafficOnThisPc) { gf_qnhReader().run(port, realtrafficOnThisPc); }

void gf_startQnhReader(const FeedSettings& settings) {
  std::lock_guard lock(threadMutex);
  lf_stopAndJoin(gf_qnhReader(), qnhThread);
  // Cleared only after the old thread has been joined; any earlier and that thread could miss its
  // stop and the join would hang.
  gf_qnhReader().stop = false;
  qnhThread = std::thread(gf_runQnhReader, settings.qnhPort, settings.realTrafficOnThisPc);
}

void gf_startTrafficReader(const FeedSettings& settings) {
  std::lock_guard lock(threadMutex);
  lf_stopAndJoin(gf_trafficReader(), trafficThread);
  gf_trafficReader().stop = false;
  // The settings go in while no reader thread of this module runs, so the new thread sees them
  // complete from its first line.
  gf_trafficReader().configure(settings);
  trafficThread = std::thread(gf_runTrafficReader, settings.trafficPort, settings.realTrafficOnThisPc);
}

// Takes no lock, so the flags can be set even while another call holds threadMutex during a join.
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

// The link calls this when RealTraffic is awaited or lost. It restores the reader's own qnhValue
// but leaves the engine's qnh alone, so the engine keeps its last pressure until a new message
// arrives or gf_resetFeedForRun runs.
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
