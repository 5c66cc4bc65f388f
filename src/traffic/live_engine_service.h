// The traffic engine as the shell's run loop and shutdown use it: the tick,
// the drain of simulator events while no flight runs, the reservation and
// reset of the engine's vectors, the removal rules and window requests the
// run loop carries out (callsign choices, blocked callsign, static twins and
// duplicates, parked nav lights), and the counts for the main window. Before
// each tick and each not-running step it also carries out the work other
// threads handed to the control thread (aircraft/handed_tasks.h). The
// program's wiring installs one in gf_services().engine.
#pragma once

#include "aircraft/traffic_state.h"
#include "shell/run_services.h"

namespace qhv {

class LiveEngineService : public EngineService {
 public:
  explicit LiveEngineService(TrafficState& traffic = gf_trafficState());

  void reserveTrafficVectors() override;
  void tick() override;
  void handleSimEvents() override;
  void resetTraffic() override;
  void clearGhostCallsigns() override;
  void removeAllStatic() override;
  void checkStaticTwin(uint32_t hexid) override;
  std::optional<uint32_t> nextTwinCheck() override;
  void clearReservedStand() override;
  void avoidCollisions() override;
  void limitLiveCount(int32_t maxLive) override;
  void fillCallsignChoice() override;
  void resetCallsignChoice() override;
  void removeBlockedCallsign(const std::string& callsign) override;
  void removeStaticDuplicate() override;
  void setParkedNavLights(bool on) override;
  int movingCount() const override;
  int parkedCount(double& averageHours) const override;
  int staticCount(double& averageHours) const override;
  int candidateCount() const override;

 private:
  TrafficState& traffic_;
};

}  // namespace qhv
