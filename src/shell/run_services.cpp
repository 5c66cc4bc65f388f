// The installed run services.
#include "shell/run_services.h"

namespace qhv {

namespace {

RunServices installed;

}  // namespace

RunServices& gf_services() { return installed; }
void gf_resetServices() { installed = RunServices{}; }

std::vector<std::string> gf_servicesMissing() {
  std::vector<std::string> names;
  if (installed.feed == nullptr) names.push_back("feed");
  if (installed.engine == nullptr) names.push_back("engine");
  if (installed.simLink == nullptr) names.push_back("simLink");
  if (installed.liveries == nullptr) names.push_back("liveries");
  if (installed.parking == nullptr) names.push_back("parking");
  if (installed.startup == nullptr) names.push_back("startup");
  return names;
}

}  // namespace qhv
