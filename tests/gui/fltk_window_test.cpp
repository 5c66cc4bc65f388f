// The real window on an X display: a screenshot of the demo window under Xvfb
// must show the band colours at their places, and the window's own checks
// (test_gui_live) must pass on a virtual display. Both are skipped where
// xvfb-run is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "screen_capture.h"

namespace qhv::gui::test {
namespace {

// Runs two child programs on a virtual X display and turns what they leave behind into test
// results. The first test starts the demo at a known position, then looks up pixels of the
// captured image at client coordinates shifted by that position. The second judges a test program
// by its exit code alone and shows its output only on failure.
constexpr Colour black{0, 0, 0};
constexpr Colour white{255, 255, 255};
constexpr Colour lime{50, 205, 50};
constexpr Colour yellow{255, 255, 0};
constexpr Colour lightBlue{153, 204, 255};

// The casts to int make the channels print as numbers, since a stream writes a byte-sized type as
// a character.
std::string lf_colourText(Colour c) {
  std::ostringstream out;
  out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
  return out.str();
}

TEST(RealWindow, AScreenshotShowsTheBandsLampsLinesAndControlsAtTheirPlaces) {
  if (!gf_haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!gf_haveProgram("xwd") || !gf_haveProgram("convert")) GTEST_SKIP() << "xwd or ImageMagick's convert is missing";
  std::string output;
  // The ready file's name is given twice, to the demo and to the capture helper, and the two must
  // agree.
  const auto shot = gf_takeScreenshot({QHV_GUI_DEMO, "--x", "200", "--y", "100", "--ready", "gui_demo_ready.txt"},
                                      "gui_demo_ready.txt", 20, "gui_demo_screenshot", output);
  ASSERT_TRUE(shot) << output;
  std::cout << "screenshot: " << shot->png.string() << "\n";
  // The probes add a fixed origin, so a window at another place stops the test here instead of
  // failing every probe.
  ASSERT_EQ(shot->readyText, "200 100 880 476") << "the window's client area on the screen";
  // 200 + 880 = 1080 and 100 + 476 = 576, so the image holds the whole client area and no probe
  // reads outside it.
  ASSERT_GE(shot->image.width, 1080);
  ASSERT_GE(shot->image.height, 576);

  // Must equal the --x and --y values passed to the demo.
  const int left = 200, top = 100;
  struct Probe {
    int x, y;
    Colour colour;
    const char* what;
  };
  // Positions are client coordinates: the last pixel, 879, 475, is read at 1079, 575 in the image.
  // Neighbouring probes pin an edge to the pixel, such as light blue in row 112 and white in row
  // 113.
  const Probe probes[] = {
      {300, 15, black, "header"},
      {300, 28, white, "white line under the header"},
      {300, 100, black, "info panel"},
      {411, 100, yellow, "Sim lamp"},
      {439, 100, lime, "RT lamp"},
      {425, 100, black, "line between the lamps"},
      {300, 112, lightBlue, "control panel's first row"},
      {300, 113, white, "white line in the control panel"},
      {860, 137, lightBlue, "control panel"},
      {300, 140, black, "separator at 140"},
      {600, 168, black, "separator at 168"},
      {700, 168, lightBlue, "separator at 168 ends at 642"},
      {642, 250, black, "vertical separator"},
      {300, 392, white, "white line at 392"},
      {300, 420, black, "statistics band"},
      {300, 449, white, "white line at 449"},
      {700, 465, lime, "status band"},
      {879, 475, lime, "status band's last pixel"},
      {6, 150, white, "ticked check box, inside"},
      {456, 155, white, "unticked check box, inside"},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(shot->image.at(left + p.x, top + p.y), p.colour)
        << p.what << " at (" << p.x << ", " << p.y << "): " << lf_colourText(shot->image.at(left + p.x, top + p.y));

  // Lime sums to 305 and light blue to 612, so neither counts as dark.
  const auto dark = [](Colour c) { return c.red + c.green + c.blue < 150; };
  EXPECT_GT(shot->image.count({left + 7, top + 151, left + 15, top + 159}, dark), 4) << "the tick of the ticked box";
  EXPECT_EQ(shot->image.count({left + 452, top + 151, left + 460, top + 159}, dark), 0) << "the unticked box";
  // Ranges instead of exact colours also count text pixels blended with the background. Lime fails
  // here on its red of 50.
  const auto yellowish = [](Colour c) { return c.red > 200 && c.green > 200 && c.blue < 100; };
  EXPECT_GT(shot->image.count({left + 3, top + 455, left + 300, top + 471}, yellowish), 30) << "the status text";
  const auto limeish = [](Colour c) { return c.red < 120 && c.green > 150 && c.blue < 120; };
  EXPECT_GT(shot->image.count({left + 3, top + 7, left + 120, top + 23}, limeish), 30) << "the version text";
  // The edit field, the list box and the buttons are drawn over the panel.
  EXPECT_NE(shot->image.at(left + 300, top + 127), lightBlue) << "install path field";
  EXPECT_NE(shot->image.at(left + 230, top + 209), lightBlue) << "matching depth list";
  EXPECT_NE(shot->image.at(left + 616, top + 185), lightBlue) << "tblo button";
}

TEST(RealWindow, PassesItsBehaviourChecksOnAVirtualDisplay) {
  if (!gf_haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  std::string output;
  // Under the sanitizers the font library's caches, kept until the end, are not leaks of ours.
  const std::string leakOptions = std::string("LSAN_OPTIONS=suppressions=") + QHV_GUI_TEST_SOURCE + "/lsan_fonts.supp";
  // The -a option lets xvfb-run pick a free display number, so parallel runs do not collide.
  const int code = gf_runProgram(
      {"env", leakOptions, "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", QHV_GUI_LIVE_TESTS}, output);
  EXPECT_EQ(code, 0) << output;
}

}  // namespace
}  // namespace qhv::gui::test
