// The run's calls into the feed.
#include "feed/live_feed_service.h"

#include <cmath>
#include <cstdint>

#include "feed/feed_state.h"
#include "feed/realtraffic_link.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"

namespace qhv {

// The range and the airborne switch are passed as functions that load the atomics at each call, so
// a change reaches a running reader; realTrafficOnThisPc is loaded once, here.
FeedSettings gf_programFeedSettings() {
  FeedSettings settings;
  settings.realTrafficOnThisPc = gf_run().realTrafficOnThisPc.load();
  settings.range_NM = [] { return rangeNm.load(); };
  settings.airborneOnly = [] { return AIRBORNE_ONLY.value.load(); };
  return settings;
}

LiveFeedService::LiveFeedService(SettingsSource source) : source_(std::move(source)) {}

// An empty source gives the defaults of FeedSettings instead of a bad_function_call.
FeedSettings LiveFeedService::settings() const { return source_ ? source_() : FeedSettings{}; }

void LiveFeedService::startLinkServer(const std::string& portText) { gf_startLinkServer(portText); }

// The qhv:: prefix is needed: the plain name would find this member first and call itself without
// end.
void LiveFeedService::rtHandshake() { qhv::rtHandshake(); }

void LiveFeedService::sendSimTime(double unixS) {
  // Beyond any simulator date; keeps the conversion defined.
  constexpr double LATEST_UNIX_S = 1e15;
  // NaN and infinity are refused before the cast, which is undefined for values outside int64_t.
  // The upper limit also leaves room for the link's conversion to milliseconds: 1e15 * 1000 still
  // fits. Fractions are cut off, so 1700000000.9 is sent as second 1700000000.
  if (!std::isfinite(unixS) || unixS <= 0 || unixS >= LATEST_UNIX_S) return;
  qhv::sendSimTime(static_cast<int64_t>(unixS));
}

void LiveFeedService::sendUserPosition() { gf_sendUserPosition(); }

void LiveFeedService::startQnhReader() { gf_startQnhReader(settings()); }

void LiveFeedService::startTrafficReader() { gf_startTrafficReader(settings()); }

void LiveFeedService::stopReaders() { gf_stopReaders(); }

void LiveFeedService::joinReaders() { gf_joinReaders(); }

void LiveFeedService::closeLink() { gf_closeLink(); }

void LiveFeedService::setReferencePosition(double latitudeDeg, double longitudeDeg) {
  gf_trafficReader().setReferencePosition({latitudeDeg, longitudeDeg});
}

// This is the same queue that gf_trafficReader was built on.
void LiveFeedService::setTrafficIntake(bool enabled) { gf_trafficQueue().setIntakeEnabled(enabled); }

void LiveFeedService::updateReaderLamps() { gf_updateReaderLamps(); }

void LiveFeedService::startCallsignCollection() {
  auto& reader = gf_trafficReader();
  // Emptied before the flag goes on, so that the clearing cannot drop a callsign collected after
  // the start.
  reader.clearSeenCallsigns();
  reader.collectCallsigns = true;
}

void LiveFeedService::resetForRun() { gf_resetFeedForRun(); }

}  // namespace qhv
