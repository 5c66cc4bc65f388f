// What the engine and the simulator link need from the stands and static
// parking, which sit above them: stand names, the user's reserved stand, the
// static allocation the tick paces, and the parking's share of the run reset.
// The parking installs an implementation (gf_setParkingLink); until it does,
// the defaults answer: no stands, no candidates, nothing to reset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/geometry.h"

namespace qhv {

class ParkingLink {
 public:
  virtual ~ParkingLink() = default;
  // The name of the stand with this number at the park airport, if any.
  virtual std::optional<std::string> standName(int32_t standNumber) const {
    (void)standNumber;
    return std::nullopt;
  }
  // The name of the stand at position; empty when the position is on none.
  virtual std::string standNameAt(const LatLon& position) const {
    (void)position;
    return {};
  }
  // The user aircraft stands on standName: when the first airport of the
  // park-airport list is the current park airport and its reserved stand
  // differs, the stand is reserved and my_park_airports.txt rewritten.
  virtual void reserveUserStand(const std::string& standName) { (void)standName; }
  // Stands chosen for static aircraft are waiting (`parkCandidates`).
  virtual bool hasParkCandidates() const { return false; }
  // Turns one chosen stand into a static aircraft and its creation request.
  virtual void allocateStatic() {}
  // Once per process: room for the stands, candidates and work lists.
  virtual void reserveVectors() {}
  // Before every run: the park airport, its stand-file header, the stands,
  // the candidates, the recent hexid slots, the learned-update count and the
  // park-airport texts of the main window back to their start.
  virtual void resetForRun() {}
};

ParkingLink& gf_parkingLink();
// Installs link (nullptr: the defaults again); it must outlive its
// installation.
void gf_setParkingLink(ParkingLink* link);

}  // namespace qhv
