// The main window without a display: the same controls, events and loop as
// the real window, with paints recorded as a display list instead of pixels.
// The program uses it when no display is available; unit tests use it to
// inject the user's actions and to look at what was painted.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/gui_window.h"

namespace qhv::gui {

// The width of one character of the headless window's text, in pixels.
inline constexpr int headlessCharWidth = 7;

struct DrawOp {
  enum class Kind { fill, line, text };
  Kind kind = Kind::fill;
  Rect rect;      // fill: the rectangle; text: the area the text covers
  Point from;     // line
  Point to;       // line (not drawn)
  std::string text;
  Colour colour;
};

// What one paint drew, in order.
struct DisplayList {
  std::vector<DrawOp> ops;
  Rect clip;  // the area that was being repainted

  // The colour of the last fill or line that covers p (text is ignored).
  std::optional<Colour> colourAt(Point p) const;
  // The first text op whose text is text / contains part; null when none.
  const DrawOp* findText(std::string_view text) const;
  const DrawOp* findTextContaining(std::string_view part) const;
  std::vector<std::string> texts() const;
};

struct RecordedMessageBox {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

class HeadlessWindow : public GuiWindow {
 public:
  // With echo, every message box is also written to standard error as one
  // line "<caption>: <text>".
  explicit HeadlessWindow(WindowOptions options = {}, bool echo = true);
  ~HeadlessWindow() override;

  bool isHeadless() const override { return true; }

  // Runs what is queued on the calling thread, which becomes the GUI thread:
  // for tests that drive the window without `run()`.
  void processPending();
  // Paints the whole client area now on the calling thread.
  DisplayList paintNow();

  // The user's actions, queued like real input and handled on the GUI
  // thread. A disabled or unknown control ignores them.
  void injectClick(ControlId id);
  void injectSelect(ControlId id, int index);
  // Typing: the edit field's text becomes text (no event, as with typing).
  void injectTyping(ControlId id, std::string text);
  void injectEnter(ControlId id);

  DisplayList lastPaint() const;
  int paintCount() const;
  std::vector<RecordedMessageBox> messageBoxes() const;

 protected:
  void wakeLoop() override;
  void showWindow() override;
  void waitForWork() override;
  void hideWindow() override {}
  // No screen: the place and the stacking stay what the window records.
  void applyPosition(int, int) override {}
  void applyAlwaysOnTop(bool) override {}
  void syncControl(const ControlModel::State& state) override { (void)state; }
  void repaint(const Rect& area) override;
  void showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool messageBoxNeedsGuiThread() const override { return false; }
  // Message boxes return at once here: nothing is ever modal.
  void dismissModal() override {}

 private:
  bool acceptsInput(ControlId id, ControlKind kind) const;
  DisplayList paintArea(const Rect& area);

  bool echo_;
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;

  mutable std::mutex recordMutex_;  // guards the three below
  DisplayList lastPaint_;
  int paintCount_ = 0;
  std::vector<RecordedMessageBox> boxes_;
};

}  // namespace qhv::gui
