// The do-nothing defaults of the run services.
#include "shell/run_services.h"

namespace qhv {

namespace {

FeedService defaultFeed;
EngineService defaultEngine;
SimLinkService defaultSimLink;
LiveryService defaultLiveries;
ParkingService defaultParking;
StartupService defaultStartup;

RunServices defaults() {
  return {&defaultFeed, &defaultEngine, &defaultSimLink, &defaultLiveries, &defaultParking, &defaultStartup};
}

RunServices installed = defaults();

}  // namespace

RunServices& gf_services() { return installed; }
void gf_resetServices() { installed = defaults(); }

}  // namespace qhv
