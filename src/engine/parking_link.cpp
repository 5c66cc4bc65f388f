// The default parking link and its installation.
#include "engine/parking_link.h"

#include <atomic>

namespace qhv {

namespace {

ParkingLink defaultLink;
std::atomic<ParkingLink*> installedLink{&defaultLink};

}  // namespace

ParkingLink& gf_parkingLink() { return *installedLink.load(); }

void gf_setParkingLink(ParkingLink* link) { installedLink = link ? link : &defaultLink; }

}  // namespace qhv
