// The backend-independent half of the main window: the control calls that
// any thread makes (recorded in the control model and marked for the GUI
// loop), the queue of events and requests, coalesced invalidation, the GUI
// loop itself and the hand-over of message boxes to the GUI thread.
#include "platform/gui/gui_window.h"

#include <cstdio>
#include <stdexcept>

namespace qhv::gui {

void WindowHandler::onError(std::string_view WHAT) {
  std::fprintf(stderr, "GUI handler exception: %.*s\n", static_cast<int>(WHAT.size()), WHAT.data());
}

GuiWindow::GuiWindow(WindowOptions OPTIONS) : options_(std::move(OPTIONS)), x_(options_.x), y_(options_.y) {
  guiThread_ = std::this_thread::get_id();
}

GuiWindow::~GuiWindow() { endLoop(); }

void GuiWindow::setHandler(WindowHandler* HANDLER) { handler_ = HANDLER; }

// ---- controls ----

void GuiWindow::createControl(const ControlSpec& SPEC) {
  model_.add(SPEC);
  markDirty(SPEC.id);
}

bool GuiWindow::hasControl(ControlId ID) const { return model_.contains(ID); }

bool GuiWindow::enable(ControlId ID, bool ENABLED) {
  if (!model_.setEnabled(ID, ENABLED)) return false;
  markDirty(ID);
  return true;
}

bool GuiWindow::setChecked(ControlId ID, bool CHECKED) {
  if (!model_.setChecked(ID, CHECKED)) return false;
  markDirty(ID);
  return true;
}

bool GuiWindow::setItems(ControlId ID, std::vector<std::string> ITEMS) {
  if (!model_.setItems(ID, std::move(ITEMS))) return false;
  markDirty(ID);
  return true;
}

bool GuiWindow::selectItem(ControlId ID, std::optional<int> INDEX) {
  const bool taken = model_.select(ID, INDEX);
  // An index outside the list still clears the selection.
  if (model_.contains(ID)) markDirty(ID);
  return taken;
}

bool GuiWindow::setText(ControlId ID, std::string TEXT) {
  if (!model_.setText(ID, std::move(TEXT))) return false;
  markDirty(ID);
  return true;
}

std::optional<bool> GuiWindow::isEnabled(ControlId ID) const { return model_.enabled(ID); }
std::optional<bool> GuiWindow::isChecked(ControlId ID) const { return model_.checked(ID); }
std::optional<std::vector<std::string>> GuiWindow::items(ControlId ID) const { return model_.items(ID); }
std::optional<int> GuiWindow::selectedItem(ControlId ID) const { return model_.selected(ID); }
std::optional<int> GuiWindow::findItem(ControlId ID, std::string_view PREFIX, int AFTER) const {
  return model_.findItem(ID, PREFIX, AFTER);
}
std::optional<std::string> GuiWindow::text(ControlId ID) const { return model_.text(ID); }

void GuiWindow::markDirty(ControlId ID) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    if (dirty_.insert(ID).second) dirtyOrder_.push_back(ID);
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

// ---- window ----

void GuiWindow::invalidate(const Rect& RECT) {
  const Rect area = RECT.intersected(clientRect());
  if (area.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    invalid_ = invalid_.united(area);
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

void GuiWindow::invalidateAll() { invalidate(clientRect()); }

void GuiWindow::queueTask(std::function<void()> TASK) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    if (quitRequested_) return;
    tasks_.push_back(std::move(TASK));
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

void GuiWindow::queueEvent(std::function<void(WindowHandler&)> CALL) {
  queueTask([this, CALL = std::move(CALL)] { callHandler(CALL); });
}

void GuiWindow::post(AppMessage MESSAGE) {
  queueEvent([MESSAGE](WindowHandler& HANDLER) { HANDLER.onAppMessage(MESSAGE); });
}

void GuiWindow::requestClose() {
  queueEvent([](WindowHandler& HANDLER) { HANDLER.onCloseRequested(); });
}

void GuiWindow::quit(int CODE) {
  {
    std::lock_guard lock(queueMutex_);
    if (!quitRequested_) {
      quitCode_ = CODE;
      quitRequested_ = true;
    }
  }
  wakeLoop();
}

void GuiWindow::messageBox(std::string TEXT, MessageIcon ICON, std::string CAPTION) {
  if (!messageBoxNeedsGuiThread() || isGuiThread()) {
    showMessageBox(TEXT, CAPTION, ICON);
    return;
  }
  if (loopEnded_) return;
  auto done = std::make_shared<bool>(false);  // guarded by boxMutex_
  queueTask([this, done, TEXT = std::move(TEXT), CAPTION = std::move(CAPTION), ICON] {
    showMessageBox(TEXT, CAPTION, ICON);
    {
      std::lock_guard lock(boxMutex_);
      *done = true;
    }
    boxDone_.notify_all();
  });
  std::unique_lock lock(boxMutex_);
  boxDone_.wait(lock, [&] { return *done || loopEnded_.load(); });
}

void gf_useWindowForMessageBoxes(GuiWindow* WINDOW) {
  if (WINDOW == nullptr) {
    gf_setMessageBoxHandler({});
    return;
  }
  gf_setMessageBoxHandler([WINDOW](std::string_view TEXT, std::string_view CAPTION, MessageIcon ICON) {
    WINDOW->messageBox(std::string(TEXT), ICON, std::string(CAPTION));
  });
}

Rect GuiWindow::screenRect() const {
  std::lock_guard lock(queueMutex_);
  return {x_, y_, x_ + options_.clientWidth, y_ + options_.clientHeight};
}

void GuiWindow::setPosition(int X, int Y) {
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    x_ = X;
    y_ = Y;
    positionDirty_ = true;
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) wakeLoop();
}

void GuiWindow::notePosition(int X, int Y) {
  std::lock_guard lock(queueMutex_);
  x_ = X;
  y_ = Y;
}

void GuiWindow::setAlwaysOnTop(bool ON) {
  alwaysOnTop_ = ON;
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
      if (quitRequested_ || tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  Rect invalid;
  {
    std::lock_guard lock(queueMutex_);
    invalid = invalid_;
    invalid_ = {};
  }
  if (!invalid.empty()) repaint(invalid);
}

void GuiWindow::callHandler(const std::function<void(WindowHandler&)>& CALL) {
  WindowHandler* handler = handler_.load();
  if (handler == nullptr) return;
  try {
    CALL(*handler);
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

void GuiWindow::paintWith(Canvas& CANVAS) {
  if (handler_.load() == nullptr) {
    CANVAS.fillRect(clientRect(), Colour{0, 0, 0});
    return;
  }
  callHandler([&CANVAS](WindowHandler& HANDLER) { HANDLER.onPaint(CANVAS); });
}

void GuiWindow::endLoop() {
  {
    std::lock_guard lock(boxMutex_);
    loopEnded_ = true;
  }
  boxDone_.notify_all();
}

int GuiWindow::run() {
  if (loopStarted_.exchange(true)) throw std::logic_error("the GUI loop of a window runs only once");
  becomeGuiThread();
  struct EndGuard {
    GuiWindow& window;
    ~EndGuard() { window.endLoop(); }
  } endGuard{*this};
  syncDirtyControls();
  showWindow();
  drainPending();
  while (!quitRequested_) {
    waitForWork();
    drainPending();
  }
  hideWindow();
  return quitCode_;
}

}  // namespace qhv::gui
