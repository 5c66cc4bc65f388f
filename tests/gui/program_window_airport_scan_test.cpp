// The program's main window after an airports scan at start-up, under Xvfb:
// with SCAN_AIRPORTS ticked and afolder0 naming the real LEAR scenery, the
// info panel's thirdparty count turns from the yellow "# thirdp: ..." to the
// lime count of the new files, the mail hint for tblo.zip shows in red, and
// the scan's check box is cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "e2e/e2e_support.h"
#include "screen_capture.h"
#include "support/lear_scenery.h"

namespace qhv::gui::test {
namespace {

namespace fs = std::filesystem;

bool lf_lime(Colour c) { return c.green > 150 && c.red < 120 && c.blue < 120; }
bool lf_yellow(Colour c) { return c.red > 200 && c.green > 200 && c.blue < 100; }
bool lf_red(Colour c) { return c.red > 200 && c.green < 80 && c.blue < 80; }

TEST(ProgramWindowAirportScan, TheInfoPanelCountsTheGeneratedFiles) {
  if (!gf_haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!gf_haveProgram("xwd") || !gf_haveProgram("convert")) GTEST_SKIP() << "xwd or ImageMagick's convert is missing";
  const fs::path root = fs::absolute("scan_window");
  fs::remove_all(root);
  const fs::path addons = qhv::test::gf_layLearScenery(root);
  // No simulator listens on the port: the window waits for it after the scans.
  qhv::test::writeDemoWorkingFolder(root, qhv::test::freeTcpPort(),
                                    {{"SCAN_AIRPORTS", "true"},
                                     {"afolder0", addons.string()},
                                     {"MAIN_WINDOW_X", "150"},
                                     {"MAIN_WINDOW_Y", "60"}});
  qhv::test::gf_writeAirportListWithLear(root / "work" / "input");
  std::ofstream(root / "start.sh") << "cd '" << (root / "work").string() << "' && XDG_CONFIG_HOME='"
                                   << (root / "config").string() << "' XDG_RUNTIME_DIR='" << root.string() << "' exec '"
                                   << QHV_PROGRAM << "'\n";

  std::string output;
  // The start-up makes the flight-plan folder right after it counted the files.
  const auto shot = gf_takeScreenshot({"sh", (root / "start.sh").string()},
                                      root / "config" / "Quillhaven_P3D" / "orig_dest", 20,
                                      "program_window_airport_scan", output);
  ASSERT_TRUE(shot) << output;
  std::cout << "screenshot: " << shot->png.string() << "\n";
  ASSERT_TRUE(fs::is_regular_file(root / "work" / "airports" / "my_thirdparty" / "LEAR.xml"));

  const int left = 150, top = 60;
  // "# thirdp: 1" at (278, 91) in lime, no longer the yellow "...".
  const Rect thirdp{left + 278, top + 88, left + 400, top + 106};
  EXPECT_GT(shot->image.count(thirdp, lf_lime), 20);
  EXPECT_EQ(shot->image.count(thirdp, lf_yellow), 0);
  // No simaddon airport: "# simaddon: ..." stays yellow.
  EXPECT_GT(shot->image.count({left + 141, top + 88, left + 270, top + 106}, lf_yellow), 20);
  // The red request to send tblo.zip on the scan's row (175).
  EXPECT_GT(shot->image.count({left + 323, top + 172, left + 640, top + 198}, lf_red), 20);
}

}  // namespace
}  // namespace qhv::gui::test
