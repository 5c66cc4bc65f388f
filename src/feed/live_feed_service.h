// The feed as the run loop and shutdown use it: the shell's FeedService
// carried out by the readers, the traffic queue and the RealTraffic link of
// this folder. The program's entry installs one; it reads the feed's
// settings from the program's settings whenever a reader starts.
#pragma once

#include <functional>
#include <string>

#include "feed/feed_settings.h"
#include "shell/run_services.h"

namespace qhv {

// The feed's settings from the program's settings: realTrafficOnThisPc of
// the run state, RANGE through the derived `rangeNm`, AIRBORNE_ONLY; the
// standard ports.
FeedSettings gf_programFeedSettings();

class LiveFeedService : public FeedService {
 public:
  using SettingsSource = std::function<FeedSettings()>;
  // source is asked for the settings whenever a reader starts.
  explicit LiveFeedService(SettingsSource source = gf_programFeedSettings);

  void startLinkServer(const std::string& portText) override;
  void rtHandshake() override;
  void sendSimTime(double unixS) override;
  void sendUserPosition() override;
  void startQnhReader() override;
  void startTrafficReader() override;
  void stopReaders() override;
  void joinReaders() override;
  void closeLink() override;
  void setReferencePosition(double latitudeDeg, double longitudeDeg) override;
  void setTrafficIntake(bool enabled) override;
  void updateReaderLamps() override;
  void startCallsignCollection() override;
  void resetForRun() override;

 private:
  FeedSettings settings() const;
  SettingsSource source_;
};

}  // namespace qhv
