// The drawing surface that the window hands to its painter: filled
// rectangles, 1-pixel lines, text at a top-left point in a colour, and text
// widths, all in client coordinates. Text is drawn with a transparent
// background in the window's one text font. The painter may draw everything;
// the backend clips to the area being repainted.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

namespace qhv::gui {

// The height of a line of text in the window's font, in pixels (both
// backends): texts on rows 28 pixels apart never touch.
inline constexpr int textLineHeight = 16;

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void fillRect(const Rect& rect, Colour colour) = 0;
  // A solid 1-pixel line from from towards to; to itself is not drawn (the
  // system's line drawing), so (0, 28)-(880, 28) covers x = 0..879.
  virtual void line(Point from, Point to, Colour colour) = 0;
  // Draws utf8 with the top-left corner of its first character cell at
  // topLeft. A text that is not valid UTF-8 is not drawn: false
  // (`utf8_to_wide`, platform/utf_convert.h, tells why).
  virtual bool text(Point topLeft, std::string_view utf8, Colour colour) = 0;
  // The width in pixels that `text` would cover; 0 for invalid UTF-8.
  virtual int textWidth(std::string_view utf8) = 0;
  // The area being repainted (the whole client area for a full paint).
  virtual Rect clip() const = 0;
};

// True when text is valid UTF-8 (the rule of `utf8_to_wide`).
bool gf_isValidUtf8(std::string_view text);

// The number of code points of valid UTF-8 text.
std::size_t gf_utf8Length(std::string_view text);

// Calls pixel for every pixel of the line from-to as `Canvas::line` draws it
// (Bresenham, end point excluded).
void gf_linePixels(Point from, Point to, const std::function<void(Point)>& pixel);

}  // namespace qhv::gui
