// The program's own main window under Xvfb: started in an empty working
// folder beside an installation but with no simulator running, its screenshot
// shows the five bands, the red Sim lamp, the idle RT lamp, the livery count
// and the green status band at their places.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "screen_capture.h"
#include "support/program_run.h"
#include "support/program_setup.h"
#include "support/testsupport.h"

namespace qhv::gui::test {
namespace {

constexpr Colour black{0, 0, 0};
constexpr Colour white{255, 255, 255};
constexpr Colour lime{50, 205, 50};
constexpr Colour red{255, 0, 0};
constexpr Colour lightBlue{153, 204, 255};

TEST(ProgramWindow, ScreenshotShowsTheBandsAtTheirPlaces) {
  if (!gf_haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!gf_haveProgram("xwd") || !gf_haveProgram("convert")) GTEST_SKIP() << "xwd or ImageMagick's convert is missing";
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute("program_window");
  fs::remove_all(root);
  // The window's saved position: the client area at (150, 60).
  const auto setup = qhv::test::gf_makeProgramSetup(root, {{"MAIN_WINDOW_X", "150"}, {"MAIN_WINDOW_Y", "60"}});
  std::ofstream(root / "start.sh") << "cd '" << setup.work.string() << "' && XDG_CONFIG_HOME='"
                                   << setup.config.string() << "' XDG_RUNTIME_DIR='" << root.string() << "' exec '"
                                   << QHV_PROGRAM << "'\n";

  std::string output;
  const auto shot = gf_takeScreenshot({"sh", (root / "start.sh").string()}, root / "never-written", 4,
                                      "program_window_screenshot", output);
  ASSERT_TRUE(shot) << output;
  std::cout << "screenshot: " << shot->png.string() << "\n";
  const int left = 150, top = 60;
  struct Probe {
    int x, y;
    Colour colour;
    const char* what;
  };
  const Probe probes[] = {
      {300, 15, black, "header"},          {300, 28, white, "white line under the header"},
      {300, 50, black, "info panel"},     {411, 100, red, "Sim lamp: no simulator"},
      {439, 100, black, "RT lamp: idle"},  {860, 137, lightBlue, "control panel"},
      {300, 140, black, "separator"},      {642, 250, black, "vertical separator"},
      {300, 392, white, "line at 392"},    {300, 420, black, "statistics band"},
      {860, 465, lime, "status band"},     {879, 475, lime, "status band's last pixel"},
  };
  for (const Probe& p : probes) {
    const Colour c = shot->image.at(left + p.x, top + p.y);
    EXPECT_EQ(c, p.colour) << p.what << " at (" << p.x << ", " << p.y << "): " << int(c.red) << "," << int(c.green)
                           << "," << int(c.blue);
  }
  // "# liveries: 2" in lime: the scan found the installation's two liveries.
  const int limePixels = shot->image.count({left + 5, top + 88, left + 130, top + 106}, [](Colour c) {
    return c.green > 150 && c.red < 120 && c.blue < 120;
  });
  EXPECT_GT(limePixels, 20);
  // The program saved its position on the way out.
  std::ifstream saved(setup.config / "Quillhaven_P3D" / "parameters.xml");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(R"(name="MAIN_WINDOW_X" value="150")"), std::string::npos) << text;
}

// The user ticks AEROWINX and STRAIGHT_PBS_ONLY in the real window: their
// labels turn yellow ("Aerowinx", yellow when on) and black ("Straight push
// backs only", grey while off) at once.
TEST(ProgramWindow, TickedBoxesRepaintTheirLabelsInTheirColours) {
  if (!gf_haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!gf_haveProgram("xwd") || !gf_haveProgram("convert")) GTEST_SKIP() << "xwd or ImageMagick's convert is missing";
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute("program_window_ticks");
  fs::remove_all(root);
  const int left = 150, top = 60;
  const auto setup = qhv::test::gf_makeProgramSetup(root, {{"MAIN_WINDOW_X", "150"}, {"MAIN_WINDOW_Y", "60"}});
  std::ofstream(root / "start.sh") << "cd '" << setup.work.string() << "' && XDG_CONFIG_HOME='"
                                   << setup.config.string() << "' XDG_RUNTIME_DIR='" << root.string() << "' exec '"
                                   << QHV_PROGRAM << "'\n";
  // The check boxes' middles: AEROWINX at (652, 203 + 2), STRAIGHT_PBS_ONLY at (652, 315 + 2), 12 x 12.
  const std::string clicks = std::string(QHV_GUI_XCLICK) + " " + std::to_string(left + 658) + "," +
                             std::to_string(top + 211) + " " + std::to_string(left + 658) + "," +
                             std::to_string(top + 323);
  std::string output;
  const auto shot = gf_takeScreenshot({"sh", (root / "start.sh").string()}, root / "never-written", 4,
                                      "program_window_ticks", output, clicks);
  ASSERT_TRUE(shot) << output;
  std::cout << "screenshot: " << shot->png.string() << "\n";
  const auto yellowish = [](Colour c) { return c.red > 200 && c.green > 200 && c.blue < 100; };
  const auto dark = [](Colour c) { return c.red + c.green + c.blue < 150; };
  const auto greyish = [](Colour c) { return c.red > 120 && c.red < 200 && c.red == c.green && c.green == c.blue; };
  const Rect aerowinx{left + 672, top + 203, left + 740, top + 219};
  const Rect straight{left + 672, top + 315, left + 840, top + 331};
  EXPECT_GT(shot->image.count(aerowinx, yellowish), 20) << "\"Aerowinx\" is not yellow";
  EXPECT_GT(shot->image.count(straight, dark), 40) << "\"Straight push backs only\" is not black";
  EXPECT_LT(shot->image.count(straight, greyish), 10) << "\"Straight push backs only\" is still grey";
  // Both settings were saved as ticked.
  std::ifstream saved(setup.config / "Quillhaven_P3D" / "parameters.xml");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(R"(name="AEROWINX" value="true")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(name="STRAIGHT_PBS_ONLY" value="true")"), std::string::npos) << text;
}

// The X server ends under the running program (the Xvfb of xvfb-run gone,
// Ctrl-C under xvfb-run): that is a close. The run ends in order, the log
// ends with its exit line and the time, and the exit status is 0.
TEST(ProgramWindow, LosingTheXServerClosesTheProgramInOrder) {
  if (!gf_haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  const fs::path root = fs::absolute("program_window_lost");
  fs::remove_all(root);
  const auto setup = qhv::test::gf_makeProgramSetup(root);
  qhv::test::ProgramRun server({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                               root, {}, root / "xvfb.txt");
  std::string display;
  ASSERT_TRUE(qhv::test::waitFor(
      [&] {
        const std::string out = server.output();
        const auto end = out.find('\n');
        if (end == std::string::npos) return false;
        display = ":" + out.substr(0, end);
        return true;
      },
      10s))
      << server.output();
  auto environment = setup.environment();
  environment["DISPLAY"] = display;
  qhv::test::ProgramRun program({QHV_PROGRAM}, setup.work, environment, root / "program.txt");
  const fs::path log = setup.work / "Log.txt";
  ASSERT_TRUE(qhv::test::waitFor(
      [&] { return fs::exists(log) && qhv::test::readFile(log).find("RealTraffic not detected at this PC") != std::string::npos; },
      15s))
      << program.output();
  server.signal(SIGTERM);
  const auto status = program.wait(20s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << program.output();
  EXPECT_EQ(*status, 0) << program.output();
  EXPECT_EQ(program.output().find("X I/O error"), std::string::npos) << program.output();
  EXPECT_EQ(program.output().find("terminate called"), std::string::npos) << program.output();
  const std::string text = qhv::test::readFile(log);
  EXPECT_NE(text.find("The X display was lost\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExiting: USER CLOSED SIM\n"), std::string::npos) << text;
  // The last line is the time the program ended, as after any close.
  const auto last = text.rfind('\n', text.size() - 2);
  EXPECT_TRUE(std::regex_search(text.substr(last), std::regex(R"(^\n[A-Z][a-z]{2} [A-Z][a-z]{2} +\d+ \d\d:\d\d:\d\d \d{4}\n$)")))
      << text.substr(last);
}

}  // namespace
}  // namespace qhv::gui::test
