// The backend-independent helpers of the canvas: the UTF-8 check that keeps
// undecodable texts off the screen, and the pixel walk of a 1-pixel line that
// both backends share so that they draw the same pixels.
#include "platform/gui/canvas.h"

#include <cstdlib>
#include <exception>

#include "platform/utf_convert.h"

namespace qhv::gui {

bool gf_isValidUtf8(std::string_view TEXT) {
  try {
    utf8_to_wide(TEXT);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::size_t gf_utf8Length(std::string_view TEXT) {
  std::size_t count = 0;
  for (const char c : TEXT)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

void gf_linePixels(Point FROM, Point TO, const std::function<void(Point)>& PIXEL) {
  const int dx = std::abs(TO.x - FROM.x);
  const int dy = -std::abs(TO.y - FROM.y);
  const int stepX = FROM.x < TO.x ? 1 : -1;
  const int stepY = FROM.y < TO.y ? 1 : -1;
  int error = dx + dy;
  Point p = FROM;
  while (p != TO) {
    PIXEL(p);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      p.x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      p.y += stepY;
    }
  }
}

}  // namespace qhv::gui
