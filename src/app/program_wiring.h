// The program's wiring: the subsystems' implementations of the shell's run
// services (start-up work, feed, engine, simulator link, liveries, parking)
// and the SimConnect calls on the program's one connection, installed once
// before the program runs. The process entry calls it; a test checks that
// each service it installs is the program's own.
#pragma once

#include <optional>
#include <string>

#include "foundation/geometry.h"
#include "shell/run_services.h"

namespace qhv {

// The start-up work of the control thread: the version check and data-file
// updates with the self-update, the aircraft database and the airport list,
// the Prepar3D install-path detection and the airport scan.
class ProgramStartup final : public StartupService {
 public:
  bool checkVersions() override;
  void readDbase() override;
  void readAirports() override;
  void detectInstallPath() override;
  void scanAirports() override;
  std::optional<LatLon> airportPosition(const std::string& code) const override;
};

void gf_installProgramServices();

}  // namespace qhv
