// The park airport as the program runs it: the shell's parking service (the
// park-airport list at start-up, the 16-second check, the "Re-read" request,
// the end of a run) and the stand questions of the engine and the simulator
// link, all on the program's one park-airport state.
#pragma once

#include <optional>
#include <string>

#include "parking/park_airports.h"
#include "shell/run_services.h"

namespace qhv {

class ParkAirportService final : public ParkingService {
 public:
  // ParkingService
  void readMyParkAirports() override;
  void updateStaticParking(bool showStatus) override;
  std::optional<std::string> checkReservedStand(bool apply) override;
  bool parkAirportSet() const override;
  bool parkAirportHasStands() const override;
  void clearParkAirport() override;
  void touchParkAirport(const std::string& code, const LatLon& position) override;
  double firstParkAirportDistance_NM(double latitudeDeg, double longitudeDeg) const override;
  void adjustParking() override;

 private:
  static ParkAirportSteps steps();
};

// The user aircraft stands on STAND_NAME: when the first airport of the
// park-airport list is the current park airport and its reserved stand
// differs, the stand is reserved and my_park_airports.txt rewritten.
void gf_reserveUserStand(const std::string& standName);
// The parking's share of the run reset: the recent hexid slots, the
// learned-update count and the park-airport texts of the main window.
void gf_resetParkingForRun();

}  // namespace qhv
