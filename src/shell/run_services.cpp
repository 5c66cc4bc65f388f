// The do-nothing defaults of the run services.
#include "shell/run_services.h"

namespace qhv {

namespace {

// Keeps one table of service pointers that starts out on the shared do-nothing objects, so callers
// can go through it without a null check. gf_services hands out the table itself by reference, so
// assigning to a member installs a service for every later caller, and gf_resetServices undoes all
// such assignments at once.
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

// Compares addresses, not behaviour: a replacement that overrides nothing still counts as
// installed.
std::vector<std::string> gf_servicesAtDefault() {
  const RunServices d = defaults();
  std::vector<std::string> names;
  if (installed.feed == d.feed) names.push_back("feed");
  if (installed.engine == d.engine) names.push_back("engine");
  if (installed.simLink == d.simLink) names.push_back("simLink");
  if (installed.liveries == d.liveries) names.push_back("liveries");
  if (installed.parking == d.parking) names.push_back("parking");
  if (installed.startup == d.startup) names.push_back("startup");
  return names;
}

}  // namespace qhv
