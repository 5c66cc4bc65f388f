// The backend-independent helpers of the canvas: the UTF-8 check that keeps
// undecodable texts off the screen, and the pixel walk of a 1-pixel line that
// both backends share so that they draw the same pixels.
#include "platform/gui/canvas.h"

#include <cstdlib>
#include <exception>

#include "platform/utf_convert.h"

namespace qhv::gui {

bool gf_isValidUtf8(std::string_view text) {
  try {
    utf8_to_wide(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::size_t gf_utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

void gf_linePixels(Point from, Point to, const std::function<void(Point)>& pixel) {
  const int dx = std::abs(to.x - from.x);
  const int dy = -std::abs(to.y - from.y);
  const int stepX = from.x < to.x ? 1 : -1;
  const int stepY = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  Point p = from;
  while (p != to) {
    pixel(p);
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
