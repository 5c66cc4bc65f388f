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

// True when NAME is an executable file in one of the PATH folders.
bool gf_haveProgram(const std::string& NAME);

// Runs ARGUMENTS (no shell), collecting standard output and error into
// OUTPUT; returns the exit code, -1 when the program could not run.
int gf_runProgram(const std::vector<std::string>& ARGUMENTS, std::string& OUTPUT);

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  Colour at(int X, int Y) const;
  // How many pixels of AREA satisfy TEST.
  template <class TEST>
  int count(const Rect& AREA, TEST&& PIXEL_TEST) const {
    int n = 0;
    for (int y = AREA.top; y < AREA.bottom; ++y)
      for (int x = AREA.left; x < AREA.right; ++x)
        if (PIXEL_TEST(at(x, y))) ++n;
    return n;
  }
};

// Reads a binary PPM (P6, 8 bits a sample). Throws std::runtime_error.
ScreenImage gf_readPpm(const std::filesystem::path& PATH);

struct Screenshot {
  ScreenImage image;
  std::filesystem::path png;
  std::string readyText;  // what the program wrote into its ready file
  std::string output;     // what the run printed
};

// Runs PROGRAM on a new 1280 x 800 x 24 Xvfb display (tests/gui/screenshot.sh)
// and grabs the screen once it wrote READY_FILE, or after TIMEOUT_S.
// BASE names the files written (BASE.xwd, BASE.png, BASE.ppm) in the working
// folder. Nullopt when the run or the conversion failed (see `output`).
std::optional<Screenshot> gf_takeScreenshot(const std::vector<std::string>& PROGRAM,
                                            const std::filesystem::path& READY_FILE, int TIMEOUT_S,
                                            const std::string& BASE, std::string& OUTPUT);

}  // namespace qhv::gui::test
