// The main window as the shell sees it, whatever draws it: the controls by
// id, the events that reach the shell's handler on the GUI thread, thread-safe
// invalidation and posting of the two application messages, quit, message
// boxes and the window's place on the screen. Two backends implement it: the
// real window (fltk_window.h) and a headless one (headless_window.h).
//
// Threads: the GUI thread is the one that calls `run()`. Every other call is
// safe from any thread and never waits for the GUI thread: reads are answered
// from the control model, changes are recorded there and reach the widgets
// through the GUI loop, in order. The window object must outlive every thread
// that calls it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/gui/canvas.h"
#include "platform/gui/control_model.h"
#include "platform/gui/gui_types.h"

namespace qhv::gui {

// What the shell does with the window's events. Every call arrives on the
// GUI thread. An exception that escapes a call goes to `onError`.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // Paint the window (all of it; the canvas clips to the damaged area).
  virtual void onPaint(Canvas& canvas) = 0;
  // A push button or a check box was clicked. Check boxes are not ticked by
  // the click: the handler decides with `setChecked`.
  virtual void onClicked(ControlId id) = 0;
  // The user chose an entry of a drop-down list (the model holds it already).
  virtual void onSelectionChanged(ControlId id) = 0;
  // Enter was pressed in an edit field (the model holds its text already);
  // the key itself goes nowhere else.
  virtual void onEnter(ControlId id) = 0;
  // The user closed the window (or `requestClose` was called). The window
  // stays open; it ends only with `quit`.
  virtual void onCloseRequested() = 0;
  virtual void onAppMessage(AppMessage message) = 0;
  // An exception escaped one of the calls above; the default writes what to
  // standard error.
  virtual void onError(std::string_view what);
  // The display went away (the X server ended): nothing can be shown or
  // clicked any more and the GUI loop cannot go on. The handler ends the
  // program in order from here (other threads may still use the window's
  // calls; nothing reaches the screen); when it returns, the process ends at
  // once with the code it returned. The default writes a line to standard
  // error and returns 1.
  virtual int onDisplayLost();
};

struct WindowOptions {
  std::string title = "Quillhaven_P3D";
  int clientWidth = 880;
  int clientHeight = 476;
  int x = 400;  // screen position of the window's top-left corner
  int y = 20;
};

class GuiWindow {
 public:
  virtual ~GuiWindow();
  GuiWindow(const GuiWindow&) = delete;
  GuiWindow& operator=(const GuiWindow&) = delete;

  // Installs the handler (null: none); set it before `run()`. It must
  // outlive the loop.
  void setHandler(WindowHandler* handler);

  // ---- controls (any thread) ----
  // Throws std::invalid_argument when the id is taken.
  void createControl(const ControlSpec& spec);
  bool hasControl(ControlId id) const;
  // The setters return false when there is no such control or it does not
  // take the change (see ControlModel).
  bool enable(ControlId id, bool enabled = true);
  bool setChecked(ControlId id, bool checked);
  bool setItems(ControlId id, std::vector<std::string> items);
  bool selectItem(ControlId id, std::optional<int> index);
  bool setText(ControlId id, std::string text);
  std::optional<bool> isEnabled(ControlId id) const;
  std::optional<bool> isChecked(ControlId id) const;
  std::optional<std::vector<std::string>> items(ControlId id) const;
  std::optional<int> selectedItem(ControlId id) const;
  std::optional<int> findItem(ControlId id, std::string_view prefix, int after = -1) const;
  std::optional<std::string> text(ControlId id) const;

  // ---- window (any thread) ----
  // Have rect (client coordinates) repainted; requests that arrive before the
  // GUI loop gets to them are joined into one repaint.
  void invalidate(const Rect& rect);
  void invalidateAll();
  // Delivered to `onAppMessage` on the GUI thread, in the order posted.
  // Dropped once `quit` was called.
  void post(AppMessage message);
  // Delivers `onCloseRequested` on the GUI thread, as the close button does,
  // then closes an open message box or list (a close ends the program, so
  // nothing waits for a click any more).
  void requestClose();
  // Ends `run()` with code once the current event is handled. The first
  // code wins.
  void quit(int code);
  // A message box, captioned "QLHV" unless told otherwise. Returns when the
  // user dismissed it; the real window shows it on the GUI thread while the
  // caller waits (the GUI loop goes on), and returns at once once the loop
  // has ended.
  void messageBox(std::string text, MessageIcon icon, std::string caption = messageBoxCaption);
  // The window's client area on the screen.
  Rect screenRect() const;
  void setPosition(int x, int y);
  void setAlwaysOnTop(bool on);
  bool alwaysOnTop() const { return alwaysOnTop_.load(); }
  Rect clientRect() const { return {0, 0, options_.clientWidth, options_.clientHeight}; }
  const WindowOptions& options() const { return options_; }

  // ---- the GUI loop ----
  // Shows the window and runs the loop on the calling thread until `quit`;
  // returns the quit code. Runs once per window.
  int run();
  bool isGuiThread() const { return guiThread_.load() == std::this_thread::get_id(); }
  bool loopEnded() const { return loopEnded_.load(); }
  virtual bool isHeadless() const = 0;

 protected:
  explicit GuiWindow(WindowOptions options);

  // Backend hooks.
  virtual void wakeLoop() = 0;                                       // any thread
  virtual void showWindow() = 0;                                     // GUI thread, once
  virtual void waitForWork() = 0;                                    // GUI thread: until woken
  virtual void hideWindow() = 0;                                     // GUI thread, at the end
  virtual void syncControl(const ControlModel::State& state) = 0;   // GUI thread
  virtual void repaint(const Rect& area) = 0;                        // GUI thread
  virtual void applyPosition(int x, int y) = 0;                      // GUI thread
  virtual void applyAlwaysOnTop(bool on) = 0;                        // GUI thread
  // Shows a message box and returns when it was dismissed.
  virtual void showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // True when `showMessageBox` must run on the GUI thread.
  virtual bool messageBoxNeedsGuiThread() const = 0;
  // Closes what runs modal on the GUI thread now (a message box, an open
  // list), as if the user dismissed it (GUI thread).
  virtual void dismissModal() = 0;

  // Applies everything queued: control changes, the window's place, the
  // queued events in order, then the collected invalidation (including what
  // the events invalidated).
  void drainPending();
  // Copies the changed controls into the widgets (part of `drainPending`).
  void syncDirtyControls();
  // Queues task for the GUI thread (dropped once `quit` was called).
  void queueTask(std::function<void()> task);
  // Queues a call of the handler for the GUI thread.
  void queueEvent(std::function<void(WindowHandler&)> call);
  // Calls the handler now (GUI thread), passing escaping exceptions to onError.
  void callHandler(const std::function<void(WindowHandler&)>& call);
  // Paints with the handler, or fills black when there is none.
  void paintWith(Canvas& canvas);
  // The GUI thread takes over (for a loop run by tests without `run()`).
  void becomeGuiThread() { guiThread_ = std::this_thread::get_id(); }
  bool quitRequested() const { return quitRequested_.load(); }
  // The backend saw the window move.
  void notePosition(int x, int y);
  // The backend lost its display: message boxes waiting for the GUI thread
  // return, the handler's onDisplayLost runs, and the process ends with its
  // code (GUI thread; does not return).
  [[noreturn]] void displayLost();
  ControlModel& model() { return model_; }
  const ControlModel& model() const { return model_; }

 private:
  void markDirty(ControlId id);
  void endLoop();

  WindowOptions options_;
  ControlModel model_;
  std::atomic<WindowHandler*> handler_{nullptr};
  std::atomic<std::thread::id> guiThread_;
  std::atomic<bool> quitRequested_{false};
  std::atomic<bool> loopStarted_{false};
  std::atomic<bool> loopEnded_{false};
  std::atomic<int> quitCode_{0};
  std::atomic<bool> alwaysOnTop_{false};

  mutable std::mutex queueMutex_;  // guards everything below up to the next blank line
  std::deque<std::function<void()>> tasks_;
  std::vector<ControlId> dirtyOrder_;
  std::unordered_set<ControlId> dirty_;
  Rect invalid_;
  bool positionDirty_ = false;
  bool topDirty_ = false;
  int x_ = 0;
  int y_ = 0;
  bool wakePending_ = false;

  std::mutex boxMutex_;
  std::condition_variable boxDone_;
};

// Routes `gf_messageBox` (platform/message_box.h) to window, from any thread;
// null restores the default.
void gf_useWindowForMessageBoxes(GuiWindow* window);

}  // namespace qhv::gui
