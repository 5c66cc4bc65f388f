// The airports scan in the whole program: SCAN_AIRPORTS ticked and afolder0
// naming a user's add-on scenery with the real LEAR files. The start-up runs
// the scan, shows it on the status line, generates LEAR's stand file with its
// report and tblo.zip, and unticks SCAN_AIRPORTS in parameters.xml; the next
// start does not scan again and keeps the files.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "support/lear_scenery.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;

std::string lf_program() {
  if (const char* other = std::getenv("QHV_E2E_PROGRAM"); other && *other) return other;
  return QHV_PROGRAM;
}

TEST(AirportScanE2e, StartUpScansTheAddonSceneryAndUnticksTheSetting) {
  const fs::path root = fs::absolute("airport_scan_e2e");
  fs::remove_all(root);
  const fs::path addons = test::gf_layLearScenery(root);
  // The demo installation's liveries, no simulator running: the start-up
  // scans and then waits for it.
  test::writeDemoWorkingFolder(root, test::freeTcpPort(), {{"SCAN_AIRPORTS", "true"}, {"afolder0", addons.string()}});
  const fs::path work = root / "work";
  test::gf_writeAirportListWithLear(work / "input");
  const fs::path parameters = root / "config" / "Quillhaven_P3D" / "parameters.xml";
  const std::map<std::string, std::string> environment{
      {"DISPLAY", ""}, {"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_RUNTIME_DIR", root.string()}};

  {
    test::ProgramRun run({lf_program()}, work, environment, root / "first.txt");
    ASSERT_TRUE(test::waitFor([&] { return run.output().find("Airports scan: ") != std::string::npos; }, 30s))
        << run.output();
    // The status line: the scan, the folder with its files so far, the outcome.
    const std::string shown = run.output();
    EXPECT_NE(shown.find("Scanning for addon airports ..."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Scanning " + addons.string() + " for addon airports: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Airports scan: 0 airports linked, 1 stand file generated"), std::string::npos) << shown;
    ASSERT_TRUE(test::waitFor([&] { return readFile(parameters).find(R"("SCAN_AIRPORTS" value="false")") !=
                                           std::string::npos; },
                              10s))
        << readFile(parameters);
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(10s), 0);
  }

  EXPECT_TRUE(fs::is_regular_file(work / "airports" / "my_thirdparty" / "LEAR.xml"));
  EXPECT_TRUE(fs::is_empty(work / "airports" / "my_ORBX"));
  const std::string report = readFile(work / "output" / "info" / "AirportsScanLog.txt");
  EXPECT_NE(report.find("Generated LEAR.xml: 21 positions, of which 1 helipad\n"), std::string::npos) << report;
  EXPECT_NE(report.find("LEAV is not an airport supported by RealTraffic \n"), std::string::npos) << report;
  EXPECT_TRUE(fs::is_regular_file(work / "tblo" / "tblo.zip"));
  const std::string log = readFile(work / "Log.txt");
  EXPECT_NE(log.find("From parameter afolder0: " + addons.string()), std::string::npos);
  EXPECT_NE(log.find("LEAR copied to tblo/LEAR.xml"), std::string::npos) << log;
  EXPECT_NE(log.find("-------------------------- airports scan ends"), std::string::npos);

  // The next start leaves the scan's files alone.
  const auto stamp = fs::last_write_time(work / "airports" / "my_thirdparty" / "LEAR.xml");
  {
    test::ProgramRun run({lf_program()}, work, environment, root / "second.txt");
    ASSERT_TRUE(test::waitFor([&] { return readFile(work / "Log.txt").find("liveries") != std::string::npos; }, 20s));
    std::this_thread::sleep_for(1s);
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(10s), 0);
    EXPECT_EQ(run.output().find("Scanning for addon airports"), std::string::npos) << run.output();
  }
  EXPECT_EQ(fs::last_write_time(work / "airports" / "my_thirdparty" / "LEAR.xml"), stamp);
  EXPECT_EQ(readFile(work / "Log.txt").find("airports scan"), std::string::npos);
}

}  // namespace
}  // namespace qhv
