// The program's wiring of the run services.
#include "app/program_wiring.h"

#include "foundation/data_file_decrypt.h"
#include "foundation/parameter_catalogue.h"
#include "feed/live_feed_service.h"
#include "liveries/creation_failures.h"
#include "liveries/livery_service.h"
#include "parking/park_airport_service.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "scanner/airport_scan.h"
#include "shell/install_path.h"
#include "shell/run_services.h"
#include "shell/self_update.h"
#include "simlink/sim_link_service.h"
#include "traffic/live_engine_service.h"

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

void gf_installProgramServices() {
  static ProgramStartup startup;
  static LiveFeedService feed;
  static InstalledLiveryService liveries(gf_failedLiveryLines);
  static LiveEngineService engine;
  // Its constructor installs the SimConnect calls on the program's connection.
  static SimLinkRunService simLink;
  static ParkAirportService parking;
  auto& services = gf_services();
  services.parking = &parking;
  services.startup = &startup;
  services.feed = &feed;
  services.liveries = &liveries;
  services.engine = &engine;
  services.simLink = &simLink;
}

}  // namespace qhv
