// Process entry of Quillhaven_P3D: answers --help and --version, installs
// the subsystems' implementations of the shell's run services, then runs the
// program.
#include <algorithm>
#include <cstdio>

#include "engine/live_engine_service.h"
#include "feed/feed_hooks.h"
#include "feed/live_feed_service.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/livery_service.h"
#include "parking/park_airport_service.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "refdata/database_aircraft_types.h"
#include "scanner/airport_scan.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "shell/install_path.h"
#include "shell/run_services.h"
#include "shell/self_update.h"
#include "liveries/creation_failures.h"
#include "simlink/sim_link_service.h"

namespace qhv {
namespace {

// The start-up work that the shell's later Parts, the reference data and the
// scanner do for the control thread.
class ProgramStartup final : public StartupService {
 public:
  bool checkVersions() override { return gf_checkVersions(); }
  void readDbase() override { gf_readDbase(lf_key()); }
  void readAirports() override { gf_readAirports(lf_key()); }
  void detectInstallPath() override { qhv::detectInstallPath(); }
  void scanAirports() override { gf_scanAirports(); }
  std::optional<LatLon> airportPosition(const std::string& code) const override {
    if (const Airport* airport = gf_findAirport(code)) return airport->position();
    return std::nullopt;
  }

 private:
  static DataFileKey lf_key() { return gf_parseDataFileKey(DATA_FILE_KEY.value.get()); }
};

}  // namespace
}  // namespace qhv

int main(int argc, char** argv) {
  using namespace qhv;
  if (const auto answer = gf_answerCommandLine({argv + std::min(argc, 1), argv + argc})) {
    std::fputs(answer->toStdout.c_str(), stdout);
    std::fputs(answer->toStderr.c_str(), stderr);
    return answer->exitCode;
  }
  static ProgramStartup startup;
  static LiveFeedService feed;
  static InstalledLiveryService liveries(gf_failedLiveryLines);
  static LiveEngineService engine;
  // Its constructor installs the SimConnect calls that the engine makes.
  static SimLinkRunService simLink;
  static SimLinkFeedHooks feedHooks;
  static DatabaseAircraftTypes aircraftTypes;
  static ParkAirportService parking;
  auto& services = gf_services();
  services.parking = &parking;
  gf_setParkingLink(&parking);
  services.startup = &startup;
  services.feed = &feed;
  services.liveries = &liveries;
  services.engine = &engine;
  services.simLink = &simLink;
  gf_setFeedHooks(&feedHooks);
  gf_setAircraftTypes(&aircraftTypes);
  return wWinMain();
}
