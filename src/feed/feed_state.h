// The feed's process-wide state: the one Traffic Reader and the one QNH
// Reader (every run reuses them), their threads, the reader lamps of the info
// panel and the reset between connections and runs. The run starts each
// reader on a thread of its own and, at shutdown, sets their stop flags and
// joins them: a reader never outlives its run.
#pragma once

#include <cstdint>

#include "feed/feed_settings.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_reader.h"

namespace qhv {

TrafficReader& gf_trafficReader();
QnhReader& gf_qnhReader();

// The thread entries: each runs its reader on port until its stop flag is set
// or its socket fails. realtrafficOnThisPc chooses the bind address.
void gf_runTrafficReader(uint16_t port, bool realtrafficOnThisPc = true);
void gf_runQnhReader(uint16_t port, bool realtrafficOnThisPc = true);

// Start a reader thread with the settings' port and bind address (the Traffic
// Reader also takes the settings' range and airborne rules). A thread of the
// previous run that is still there is stopped and joined first.
void gf_startQnhReader(const FeedSettings& settings);
void gf_startTrafficReader(const FeedSettings& settings);
// Sets both readers' stop flags; each ends within about a second.
void gf_stopReaders();
// Waits for both reader threads to end (after gf_stopReaders).
void gf_joinReaders();
// True while a reader thread has been started and not yet joined.
bool gf_readerThreadsRunning();

// Compares each reader's datagram count with the previous check and sets its
// lamp: yellow when nothing arrived, green (once) when datagrams arrive.
// Does nothing unless `linkIndicator` is set.
void gf_updateReaderLamps();

// Between RealTraffic connections and before a restart: last traffic time 0,
// seen callsigns emptied, stop flags cleared, QNH back to 1013, the QNH
// Reader's counts 0, the lamp latches set.
void resetFeedState();
// The feed's share of the run reset: resetFeedState, the program's QNH back
// to 1013 and both lamps hidden.
void gf_resetFeedForRun();

}  // namespace qhv
