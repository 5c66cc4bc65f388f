// The park airport as the program runs it: the shell's parking service (the
// park-airport list at start-up, the 16-second check, the "Re-read" request,
// the end of a run) and the stand questions of the engine and the simulator
// link, all on the program's one park-airport state.
#pragma once

#include <optional>
#include <string>

#include "engine/parking_link.h"
#include "parking/park_airports.h"
#include "shell/run_services.h"

namespace qhv {

class ParkAirportService final : public ParkingService, public ParkingLink {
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

  // ParkingLink
  std::optional<std::string> standName(int32_t standNumber) const override;
  std::string standNameAt(const LatLon& position) const override;
  void reserveUserStand(const std::string& standName) override;
  void resetForRun() override;

 private:
  static ParkAirportSteps steps();
};

}  // namespace qhv
