// The program's own main window under Xvfb: started in an empty working
// folder with no simulator, its screenshot shows the five bands, the red Sim
// lamp, the idle RT lamp and the green status band at their places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "screen_capture.h"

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
  fs::create_directories(root / "work" / "docs");
  fs::create_directories(root / "config");
  fs::copy(QHV_SOURCE_DIR "/input", root / "work" / "input", fs::copy_options::recursive);
  fs::create_directories(root / "Prepar3D v5");
  std::ofstream(root / "config" / "registry.ini") << "[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath="
                                                  << (root / "Prepar3D v5").string() << "/\n";
  // The program's saved position: the client area at (150, 60).
  std::ofstream(root / "start.sh") << "cd '" << (root / "work").string() << "' && XDG_CONFIG_HOME='"
                                   << (root / "config").string() << "' XDG_RUNTIME_DIR='" << root.string()
                                   << "' exec '" << QHV_PROGRAM << "'\n";
  fs::create_directories(root / "config" / "Quillhaven_P3D");
  std::ofstream(root / "config" / "Quillhaven_P3D" / "parameters.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n"
         "  <parameter name=\"MAIN_WINDOW_X\" value=\"150\" />\n"
         "  <parameter name=\"MAIN_WINDOW_Y\" value=\"60\" />\n</parameters>\n";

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
  // The status text is written in yellow at the left of the status band.
  const int yellowPixels = shot->image.count({left + 3, top + 452, left + 400, top + 472}, [](Colour C) {
    return C.red > 200 && C.green > 200 && C.blue < 80;
  });
  EXPECT_GT(yellowPixels, 20);
  // The program saved its position on the way out.
  std::ifstream saved(root / "config" / "Quillhaven_P3D" / "parameters.xml");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(R"(name="MAIN_WINDOW_X" value="150")"), std::string::npos) << text;
}

}  // namespace
}  // namespace qhv::gui::test
