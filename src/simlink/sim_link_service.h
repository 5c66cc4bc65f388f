// The simulator link as the shell's run loop and shutdown use it: the
// SimClient thread of each run, the work queues, the user aircraft's requests
// and the link's share of the run reset. Its constructor installs the
// SimConnect calls on the program's connection (the one seam that tests
// replace); the program's wiring installs one in gf_services().simLink.
#pragma once

#include <thread>

#include "shell/run_services.h"
#include "simlink/sim_connection.h"

namespace qhv {

class SimLinkRunService : public SimLinkService {
 public:
  // Installs the SimConnect calls on the program's connection for the engine.
  SimLinkRunService();
  // Stops and joins a SimClient thread that still runs; uninstalls the calls.
  ~SimLinkRunService() override;
  SimLinkRunService(const SimLinkRunService&) = delete;
  SimLinkRunService& operator=(const SimLinkRunService&) = delete;

  void initQueues(int p3dVersion) override;
  // The SimClient thread of the previous run is asked to stop and joined first.
  void start() override;
  void requestStop() override;
  // Joins the SimClient thread, then carries out what it handed to the
  // control thread on its way out.
  void join() override;
  bool requestUserOnGroundEverySecond() override;
  void requestUserAircraft() override;
  void requestUserTitleAndModel() override;
  void clearPositionBuffers() override;
  void clearLiveryCache() override;
  void removeFlightPlanFolder() override;
  void createFlightPlanFolder() override;
  void logNoMatchList() override;
  // Also empties the hexid livery cache and the no-match list.
  void resetForRun() override;

 private:
  LiveSimConnectCalls calls_;
  std::jthread simClient_;
};

}  // namespace qhv
