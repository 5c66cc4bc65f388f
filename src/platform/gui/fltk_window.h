// The real main window on an X display, drawn with FLTK: a fixed-size window
// whose client area is painted by the shell's handler, with the controls on
// top. The close button raises "close requested" and leaves the window open;
// Escape does nothing; check boxes change only when the program ticks them.
// Create it on the thread that will call `run()`.
#pragma once

#include <memory>

#include "platform/gui/gui_window.h"

class Fl_Widget;
class Fl_Window;

namespace qhv::gui {

// Opens the X display for FLTK once (GUI thread). False when DISPLAY is
// unset or the connection fails; the process goes on either way.
bool gf_openDisplay();

class FltkWindow : public GuiWindow {
 public:
  // Throws std::runtime_error when the display cannot be opened or another
  // FltkWindow exists.
  explicit FltkWindow(WindowOptions optionsIn = {});
  ~FltkWindow() override;

  bool isHeadless() const override { return false; }

  // For tests on a display: the FLTK window, and the widget of a control
  // (null until the GUI loop has created it).
  Fl_Window* flWindow();
  Fl_Widget* widgetOf(ControlId id);

  struct Impl;

 protected:
  void wakeLoop() override;
  void showWindow() override;
  void waitForWork() override;
  void hideWindow() override;
  void syncControl(const ControlModel::State& state) override;
  void repaint(const Rect& area) override;
  void applyPosition(int x, int y) override;
  void applyAlwaysOnTop(bool on) override;
  void showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool messageBoxNeedsGuiThread() const override { return true; }
  void dismissModal() override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qhv::gui
