// The run's calls into the feed.
#include "feed/live_feed_service.h"

#include <cmath>
#include <cstdint>

#include "feed/feed_state.h"
#include "feed/realtraffic_link.h"
#include "foundation/parameter_catalogue.h"
#include "shell/run_state.h"

namespace qhv {

FeedSettings gf_programFeedSettings() {
  FeedSettings settings;
  settings.realTrafficOnThisPc = gf_run().realTrafficOnThisPc.load();
  settings.range_NM = [] { return rangeNm.load(); };
  settings.airborneOnly = [] { return AIRBORNE_ONLY.value.load(); };
  return settings;
}

LiveFeedService::LiveFeedService(SettingsSource SOURCE) : source_(std::move(SOURCE)) {}

FeedSettings LiveFeedService::settings() const { return source_ ? source_() : FeedSettings{}; }

void LiveFeedService::startLinkServer(const std::string& PORT_TEXT) { gf_startLinkServer(PORT_TEXT); }

void LiveFeedService::rtHandshake() { qhv::rtHandshake(); }

void LiveFeedService::sendSimTime(double UNIX_S) {
  // Beyond any simulator date; keeps the conversion defined.
  constexpr double LATEST_UNIX_S = 1e15;
  if (!std::isfinite(UNIX_S) || UNIX_S <= 0 || UNIX_S >= LATEST_UNIX_S) return;
  qhv::sendSimTime(static_cast<int64_t>(UNIX_S));
}

void LiveFeedService::sendUserPosition() { gf_sendUserPosition(); }

void LiveFeedService::startQnhReader() { gf_startQnhReader(settings()); }

void LiveFeedService::startTrafficReader() { gf_startTrafficReader(settings()); }

void LiveFeedService::stopReaders() { gf_stopReaders(); }

void LiveFeedService::joinReaders() { gf_joinReaders(); }

void LiveFeedService::closeLink() { gf_closeLink(); }

void LiveFeedService::setReferencePosition(double LATITUDE_DEG, double LONGITUDE_DEG) {
  gf_trafficReader().setReferencePosition({LATITUDE_DEG, LONGITUDE_DEG});
}

void LiveFeedService::setTrafficIntake(bool ENABLED) { gf_trafficQueue().setIntakeEnabled(ENABLED); }

void LiveFeedService::updateReaderLamps() { gf_updateReaderLamps(); }

void LiveFeedService::startCallsignCollection() {
  auto& reader = gf_trafficReader();
  reader.clearSeenCallsigns();
  reader.collectCallsigns = true;
}

void LiveFeedService::resetForRun() { gf_resetFeedForRun(); }

}  // namespace qhv
