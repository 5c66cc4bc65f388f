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
#include "shell/self_update.h"
#include "simlink/sim_link_service.h"
#include "traffic/live_engine_service.h"

namespace qhv {

namespace {

// Parses the parameter at each call and keeps no copy, so each data-file reader uses the value
// held at that moment.
DataFileKey lf_key() { return gf_parseDataFileKey(DATA_FILE_KEY.value.get()); }

}  // namespace

bool ProgramStartup::checkVersions() { return gf_checkVersions(); }
void ProgramStartup::readDbase() { gf_readDbase(lf_key()); }
void ProgramStartup::readAirports() { gf_readAirports(lf_key()); }
// The qualifier is needed: the bare name would find this member first and call itself without end.
void ProgramStartup::detectInstallPath() { qhv::detectInstallPath(); }
void ProgramStartup::scanAirports() { gf_scanAirports(); }

std::optional<LatLon> ProgramStartup::airportPosition(const std::string& code) const {
  if (const Airport* airport = gf_findAirport(code)) return airport->position();
  return std::nullopt;
}

// The services are static because gf_services() keeps plain pointers to them after this function
// returns. They are built on the first call, in the order written; a later call only stores the
// same addresses again.
void gf_installProgramServices() {
  static ProgramStartup startup;
  static LiveFeedService feed;
  static InstalledLiveryService liveries(gf_failedLiveryLines);
  static LiveEngineService engine;
  // Its constructor installs the SimConnect calls on the program's connection.
  static SimLinkRunService simLink;
  static ParkAirportService parking;
  // Matched by position, in an order that differs from the declarations above.
  gf_services() = RunServices{&feed, &engine, &simLink, &liveries, &parking, &startup};
}

}  // namespace qhv
