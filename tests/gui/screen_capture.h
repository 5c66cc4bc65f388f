// Screenshots of a program's window under Xvfb for the GUI tests: run the
// program on a fresh virtual display, grab the screen with xwd, convert it
// with ImageMagick to PNG (kept for people) and PPM (read here), and look up
// pixel colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

namespace qhv::gui::test {

// True when name is an executable file in one of the PATH folders.
bool gf_haveProgram(const std::string& name);

// Runs arguments (no shell), collecting standard output and error into
// output; returns the exit code, -1 when the program could not run.
int gf_runProgram(const std::vector<std::string>& arguments, std::string& output);

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  Colour at(int x, int y) const;
  // How many pixels of area satisfy TEST.
  template <class TEST>
  int count(const Rect& area, TEST&& pixelTest) const {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (pixelTest(at(x, y))) ++n;
    return n;
  }
};

// Reads a binary PPM (P6, 8 bits a sample). Throws std::runtime_error.
ScreenImage gf_readPpm(const std::filesystem::path& path);

struct Screenshot {
  ScreenImage image;
  std::filesystem::path png;
  std::string readyText;  // what the program wrote into its ready file
  std::string output;     // what the run printed
};

// Runs program on a new 1280 x 800 x 24 Xvfb display (tests/gui/screenshot.sh)
// and grabs the screen once it wrote readyFile, or after timeoutS.
// base names the files written (base.xwd, base.png, base.ppm) in the working
// folder. BEFORE_GRAB, when not empty, is a shell command run on the same
// display just before the grab (clicks of the user). Nullopt when the run or
// the conversion failed (see `output`).
std::optional<Screenshot> gf_takeScreenshot(const std::vector<std::string>& program,
                                            const std::filesystem::path& readyFile, int timeoutS,
                                            const std::string& base, std::string& output,
                                            const std::string& beforeGrab = {});

}  // namespace qhv::gui::test
