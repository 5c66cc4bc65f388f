// The program's wiring and its folders: the entry installs the program's own
// implementation of every run service and the SimConnect calls on the
// program's connection, and no source folder includes a folder above it in
// the layer order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <type_traits>

#include "app/program_wiring.h"
#include "feed/live_feed_service.h"
#include "liveries/livery_service.h"
#include "parking/park_airport_service.h"
#include "shell/run_services.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_link_service.h"
#include "traffic/live_engine_service.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

// Every method of the run services is pure: a program service that leaves
// one out is abstract, and this does not build.
static_assert(!std::is_abstract_v<LiveFeedService>);
static_assert(!std::is_abstract_v<LiveEngineService>);
static_assert(!std::is_abstract_v<SimLinkRunService>);
static_assert(!std::is_abstract_v<InstalledLiveryService>);
static_assert(!std::is_abstract_v<ParkAirportService>);
static_assert(!std::is_abstract_v<ProgramStartup>);

TEST(ProgramWiring, TheEntryInstallsTheProgramsOwnServicesAndSimulatorCalls) {
  gf_resetServices();
  gf_setSimConnectCalls(nullptr);
  ASSERT_EQ(gf_servicesMissing().size(), 6u);
  gf_installProgramServices();
  EXPECT_TRUE(gf_servicesMissing().empty()) << ::testing::PrintToString(gf_servicesMissing());
  const RunServices& s = gf_services();
  EXPECT_NE(dynamic_cast<LiveFeedService*>(s.feed), nullptr);
  EXPECT_NE(dynamic_cast<LiveEngineService*>(s.engine), nullptr);
  EXPECT_NE(dynamic_cast<SimLinkRunService*>(s.simLink), nullptr);
  EXPECT_NE(dynamic_cast<InstalledLiveryService*>(s.liveries), nullptr);
  EXPECT_NE(dynamic_cast<ParkAirportService*>(s.parking), nullptr);
  EXPECT_NE(dynamic_cast<ProgramStartup*>(s.startup), nullptr);
  EXPECT_TRUE(gf_simConnectCallsInstalled());
  gf_resetServices();
}

// The folders of src/ from the bottom up, as the README's layout gives them.
const std::vector<std::string> layerOrder{"platform", "foundation", "simconnect", "shell",   "aircraft",
                                          "feed",     "refdata",    "liveries",   "removal", "parking",
                                          "simlink",  "traffic",    "scanner",    "app"};

TEST(ProgramWiring, NoFolderIncludesAFolderAboveIt) {
  std::map<std::string, std::size_t> level;
  for (std::size_t i = 0; i < layerOrder.size(); ++i) level[layerOrder[i]] = i;
  const fs::path src = fs::path(QHV_SOURCE_ROOT) / "src";
  const std::regex include(R"(^\s*#include\s+"([a-z_]+)/)");
  std::vector<std::string> upward;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) continue;
    const std::string folder = relative.begin()->string();
    ASSERT_TRUE(level.contains(folder)) << folder << " is not in the layer order";
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1];
      if (!level.contains(target)) continue;
      if (level[target] > level[folder]) upward.push_back(relative.string() + " includes " + target + "/");
    }
  }
  EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

}  // namespace
}  // namespace qhv
