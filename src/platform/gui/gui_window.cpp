// The backend-independent half of the main window: the control calls that
// any thread makes (recorded in the control model and marked for the GUI
// loop), the queue of events and requests, coalesced invalidation, the GUI
// loop itself and the hand-over of message boxes to the GUI thread.
#include "platform/gui/gui_window.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qhv::gui {

void WindowHandler::onError(std::string_view what) {
  // A string view need not end in a zero byte, so its length is passed as the precision that
  // limits what `%.*s` reads.
  std::fprintf(stderr, "GUI handler exception: %.*s\n", static_cast<int>(what.size()), what.data());
}

int WindowHandler::onDisplayLost() {
  std::fputs("The display was lost; the program ends.\n", stderr);
  return 1;
}

// The position is read from `options_` because the parameter has already been moved from;
// `options_` must therefore be declared before `x_` and `y_`.
GuiWindow::GuiWindow(WindowOptions options) : options_(std::move(options)), x_(options_.x), y_(options_.y) {
  guiThread_ = std::this_thread::get_id();
}

GuiWindow::~GuiWindow() { endLoop(); }

void GuiWindow::setHandler(WindowHandler* handler) { handler_ = handler; }

// ---- controls ----

void GuiWindow::createControl(const ControlSpec& spec) {
  model_.add(spec);
  markDirty(spec.id);
}

bool GuiWindow::hasControl(ControlId id) const { return model_.contains(id); }

bool GuiWindow::enable(ControlId id, bool enabled) {
  if (!model_.setEnabled(id, enabled)) return false;
  markDirty(id);
  return true;
}

bool GuiWindow::setChecked(ControlId id, bool checked) {
  if (!model_.setChecked(id, checked)) return false;
  markDirty(id);
  return true;
}

bool GuiWindow::setItems(ControlId id, std::vector<std::string> items) {
  if (!model_.setItems(id, std::move(items))) return false;
  markDirty(id);
  return true;
}

bool GuiWindow::selectItem(ControlId id, std::optional<int> index) {
  // The result tells whether the index was accepted, not whether anything changed.
  const bool taken = model_.select(id, index);
  // An index outside the list still clears the selection.
  if (model_.contains(id)) markDirty(id);
  return taken;
}

bool GuiWindow::setText(ControlId id, std::string text) {
  if (!model_.setText(id, std::move(text))) return false;
  markDirty(id);
  return true;
}

std::optional<bool> GuiWindow::isEnabled(ControlId id) const { return model_.enabled(id); }
std::optional<bool> GuiWindow::isChecked(ControlId id) const { return model_.checked(id); }
std::optional<std::vector<std::string>> GuiWindow::items(ControlId id) const { return model_.items(id); }
std::optional<int> GuiWindow::selectedItem(ControlId id) const { return model_.selected(id); }
std::optional<int> GuiWindow::findItem(ControlId id, std::string_view prefix, int after) const {
  return model_.findItem(id, prefix, after);
}
std::optional<std::string> GuiWindow::text(ControlId id) const { return model_.text(id); }

void GuiWindow::markDirty(ControlId id) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    // The set filters repeats and the vector keeps first-marked order: marking 5, 7, 5 leaves 5,
    // 7. The two must be filled and cleared together.
    if (dirty_.insert(id).second) dirtyOrder_.push_back(id);
    // Only the first change since the last drain wakes the loop; later ones ride on that wake. The
    // call itself comes after the lock is released.
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

// ---- window ----

void GuiWindow::invalidate(const Rect& rect) {
  const Rect area = rect.intersected(clientRect());
  if (area.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    // One bounding rectangle is kept, so separate areas also cover the gap between them:
    // (0,0,10,10) and (50,50,60,60) become (0,0,60,60).
    invalid_ = invalid_.united(area);
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

void GuiWindow::invalidateAll() { invalidate(clientRect()); }

void GuiWindow::queueTask(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    // Once quitting has been requested, new tasks are dropped without notice, events and
    // application messages included.
    if (quitRequested_) return;
    tasks_.push_back(std::move(task));
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

void GuiWindow::queueEvent(std::function<void(WindowHandler&)> call) {
  // The handler is looked up when the task runs, not here, so an event goes to whichever handler
  // is set by then.
  queueTask([this, CALL = std::move(call)] { callHandler(CALL); });
}

void GuiWindow::post(AppMessage message) {
  queueEvent([message](WindowHandler& handler) { handler.onAppMessage(message); });
}

void GuiWindow::requestClose() {
  // Two tasks in this order: the handler hears of the request first, then an open modal box is
  // dismissed.
  queueEvent([](WindowHandler& handler) { handler.onCloseRequested(); });
  queueTask([this] { dismissModal(); });
}

void GuiWindow::quit(int code) {
  {
    std::lock_guard lock(queueMutex_);
    // The first call decides the exit code: `quit(0)` followed by `quit(3)` ends with 0.
    if (!quitRequested_) {
      quitCode_ = code;
      quitRequested_ = true;
    }
  }
  wakeLoop();
}

void GuiWindow::messageBox(std::string text, MessageIcon icon, std::string caption) {
  if (!messageBoxNeedsGuiThread() || isGuiThread()) {
    showMessageBox(text, caption, icon);
    return;
  }
  if (loopEnded_) return;
  // Shared ownership, because the caller may stop waiting when the loop ends while the queued task
  // still holds the flag.
  auto done = std::make_shared<bool>(false);  // guarded by boxMutex_
  queueTask([this, done, TEXT = std::move(text), CAPTION = std::move(caption), icon] {
    showMessageBox(TEXT, CAPTION, icon);
    {
      // Setting the flag under the mutex keeps the notification from falling between the waiter's
      // check and its sleep.
      std::lock_guard lock(boxMutex_);
      *done = true;
    }
    boxDone_.notify_all();
  });
  std::unique_lock lock(boxMutex_);
  // Returns when the box is closed or the loop has ended. The second case covers a task that was
  // dropped or left in the queue by a quit; its text is then never shown.
  boxDone_.wait(lock, [&] { return *done || loopEnded_.load(); });
}

void gf_useWindowForMessageBoxes(GuiWindow* window) {
  if (window == nullptr) {
    gf_setMessageBoxHandler({});
    return;
  }
  // The lambda keeps a plain pointer, so the window must outlive this registration; pass null to
  // remove it first.
  gf_setMessageBoxHandler([window](std::string_view text, std::string_view caption, MessageIcon icon) {
    window->messageBox(std::string(text), icon, std::string(caption));
  });
}

Rect GuiWindow::screenRect() const {
  std::lock_guard lock(queueMutex_);
  return {x_, y_, x_ + options_.clientWidth, y_ + options_.clientHeight};
}

void GuiWindow::setPosition(int x, int y) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    x_ = x;
    y_ = y;
    // Only the latest position is kept: two moves before a drain lead to one `applyPosition()`
    // call.
    positionDirty_ = true;
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

// Records a position without setting `positionDirty_`, so the next drain does not apply it to the
// window again.
void GuiWindow::notePosition(int x, int y) {
  std::lock_guard lock(queueMutex_);
  x_ = x;
  y_ = y;
}

void GuiWindow::setAlwaysOnTop(bool on) {
  // Stored before the flag is raised, so a drain that sees the flag reads this value or a newer
  // one.
  alwaysOnTop_ = on;
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    topDirty_ = true;
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

// ---- the GUI loop ----

void GuiWindow::syncDirtyControls() {
  std::vector<ControlId> ids;
  {
    std::lock_guard lock(queueMutex_);
    ids.swap(dirtyOrder_);
    dirty_.clear();
  }
  for (const ControlId id : ids)
    if (auto state = model_.state(id)) syncControl(*state);
}

void GuiWindow::drainPending() {
  std::vector<ControlId> ids;
  std::optional<Point> position;
  bool top = false;
  {
    std::lock_guard lock(queueMutex_);
    ids.swap(dirtyOrder_);
    dirty_.clear();
    if (positionDirty_) position = Point{x_, y_};
    positionDirty_ = false;
    top = topDirty_;
    topDirty_ = false;
    // Cleared before the work below, so anything queued from here on wakes the loop again. Cleared
    // at the end, it could hide a task that arrived after the last look at the queue.
    wakePending_ = false;
  }
  for (const ControlId id : ids)
    if (auto state = model_.state(id)) syncControl(*state);
  if (position) applyPosition(position->x, position->y);
  if (top) applyAlwaysOnTop(alwaysOnTop_);
  // One task at a time, so that a nested loop (a modal message box) goes on
  // with the tasks queued before the ones that arrive meanwhile.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queueMutex_);
      // A quit stops the draining at once; tasks still in the queue are not run.
      if (quitRequested_ || tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so a task may itself queue tasks, mark controls or invalidate areas.
    task();
  }
  Rect invalid;
  {
    std::lock_guard lock(queueMutex_);
    // Read after the tasks, so areas they invalidated are painted in this same pass.
    invalid = invalid_;
    invalid_ = {};
  }
  if (!invalid.empty()) repaint(invalid);
}

void GuiWindow::callHandler(const std::function<void(WindowHandler&)>& call) {
  // Loaded once, so the null check and the call use the same pointer. Exceptions from the call go
  // to `onError()`, and one thrown there is swallowed, so neither unwinds the GUI loop.
  WindowHandler* handler = handler_.load();
  if (handler == nullptr) return;
  try {
    call(*handler);
  } catch (const std::exception& e) {
    try {
      handler->onError(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      handler->onError("unknown exception");
    } catch (...) {
    }
  }
}

void GuiWindow::paintWith(Canvas& canvas) {
  if (handler_.load() == nullptr) {
    canvas.fillRect(clientRect(), Colour{0, 0, 0});
    return;
  }
  callHandler([&canvas](WindowHandler& handler) { handler.onPaint(canvas); });
}

void GuiWindow::displayLost() {
  {
    std::lock_guard lock(queueMutex_);
    quitRequested_ = true;  // nothing more is queued for a loop that is gone
  }
  // Releases threads waiting in `messageBox()` before the handler runs, since no loop will show
  // their boxes.
  endLoop();
  WindowHandler* handler = handler_.load();
  int code = 1;
  try {
    if (handler != nullptr) code = handler->onDisplayLost();
  } catch (...) {
  }
  // `_Exit` runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(code);
}

void GuiWindow::endLoop() {
  {
    std::lock_guard lock(boxMutex_);
    loopEnded_ = true;
  }
  boxDone_.notify_all();
}

int GuiWindow::run() {
  // The flag is never reset, so a second call throws even after the first has returned.
  if (loopStarted_.exchange(true)) throw std::logic_error("the GUI loop of a window runs only once");
  becomeGuiThread();
  struct EndGuard {
    GuiWindow& window;
    // Runs on every way out, exceptions included, so no thread stays blocked in `messageBox()`.
    ~EndGuard() { window.endLoop(); }
  } endGuard{*this};
  // Controls recorded before the loop started are synchronised before the window is shown.
  syncDirtyControls();
  showWindow();
  // Handles work queued before `run()` ahead of the first wait. If `quit()` came earlier still,
  // the window is shown and hidden without any task being run.
  drainPending();
  while (!quitRequested_) {
    waitForWork();
    drainPending();
  }
  hideWindow();
  return quitCode_;
}

}  // namespace qhv::gui
