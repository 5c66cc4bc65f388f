// The small value types of the GUI layer: control ids and kinds, the
// description of one control, points, rectangles, colours, the two
// application messages and the message-box icons. Rectangles follow the
// system's convention: left and top inside, right and bottom just outside.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/message_box.h"

namespace qhv::gui {

// The 16-bit identifier of a control of the main window.
using ControlId = std::uint16_t;

enum class ControlKind { checkBox, dropDownList, editField, pushButton };

// What the shell asks for when it creates a control. A width or height of 0
// takes the kind's standard size (check box 12 x 12, edit field height 16,
// push button height 20, drop-down list height 22). `listHeight` is the height
// of a drop-down list's open list. `caption` is a push button's text.
struct ControlSpec {
  ControlId id = 0;
  ControlKind kind = ControlKind::pushButton;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int listHeight = 0;
  std::string caption;
  bool enabled = true;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // The smallest rectangle that holds both; an empty rectangle adds nothing.
  Rect united(const Rect& other) const {
    if (other.empty()) return *this;
    if (empty()) return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
  Rect intersected(const Rect& other) const {
    Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
    return r.empty() ? Rect{} : r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The two private messages of the main window.
enum class AppMessage {
  startRun = 1,    // WM_APP+1: start a new control thread
  endProgram = 2,  // WM_APP+2: save the window position and quit
};

// Message boxes take `qhv::MessageIcon` (platform/message_box.h).
// The caption of every message box.
inline constexpr const char* messageBoxCaption = "QLHV";

}  // namespace qhv::gui
