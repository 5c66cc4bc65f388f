// The headless main window: a condition variable wakes its loop, paints go
// to a recording canvas, message boxes are recorded (and echoed to standard
// error) and return at once, and tests inject clicks, choices and typing.
#include "platform/gui/headless_window.h"

#include <cstdio>

namespace qhv::gui {

namespace {

// Runs the window's loop and painting in memory, so that a program or a test can go on without a
// screen. Waking sets a flag that the waiting loop consumes; drained work then ends in `repaint`,
// which shares `paintArea` with `paintNow`. There the handler draws on a canvas that appends each
// operation to a display list, and the finished list is stored as the last paint. Injected input
// is queued and checked against the control model only when its turn comes. One mutex guards the
// wake flag, another the recorded paints and boxes, so tests may read the records from other
// threads.
class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(Rect clip) { list_.clip = clip; }

  void fillRect(const Rect& rect, Colour colour) override {
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    op.rect = rect;
    op.colour = colour;
    list_.ops.push_back(std::move(op));
  }
  void line(Point from, Point to, Colour colour) override {
    DrawOp op;
    op.kind = DrawOp::Kind::line;
    op.from = from;
    op.to = to;
    op.colour = colour;
    list_.ops.push_back(std::move(op));
  }
  bool text(Point topLeft, std::string_view utf8, Colour colour) override {
    // Invalid UTF-8 leaves no operation behind; `textWidth` gives 0 for it.
    if (!gf_isValidUtf8(utf8)) return false;
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    // A text of length 3 drawn at (10, 20) is 3 * 7 = 21 wide, so its area runs from x = 10 to x =
    // 31.
    op.rect = {topLeft.x, topLeft.y, topLeft.x + textWidth(utf8), topLeft.y + textLineHeight};
    op.text = std::string(utf8);
    op.colour = colour;
    list_.ops.push_back(std::move(op));
    return true;
  }
  int textWidth(std::string_view utf8) override {
    if (!gf_isValidUtf8(utf8)) return 0;
    return static_cast<int>(gf_utf8Length(utf8)) * headlessCharWidth;
  }
  Rect clip() const override { return list_.clip; }

  // Moves the list out, so call it once, after the painting is done.
  DisplayList take() { return std::move(list_); }

 private:
  DisplayList list_;
};

bool lf_lineCovers(const DrawOp& op, Point p) {
  bool hit = false;
  gf_linePixels(op.from, op.to, [&](Point q) { hit = hit || q == p; });
  return hit;
}

}  // namespace

std::optional<Colour> DisplayList::colourAt(Point p) const {
  // Walks backwards because later operations paint over earlier ones: where a red fill lies on a
  // black one, red is found first.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->kind == DrawOp::Kind::fill && it->rect.contains(p)) return it->colour;
    if (it->kind == DrawOp::Kind::line && lf_lineCovers(*it, p)) return it->colour;
  }
  return std::nullopt;
}

const DrawOp* DisplayList::findText(std::string_view text) const {
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text && op.text == text) return &op;
  return nullptr;
}

const DrawOp* DisplayList::findTextContaining(std::string_view part) const {
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text && op.text.find(part) != std::string::npos) return &op;
  return nullptr;
}

std::vector<std::string> DisplayList::texts() const {
  std::vector<std::string> result;
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text) result.push_back(op.text);
  return result;
}

HeadlessWindow::HeadlessWindow(WindowOptions options, bool echo) : GuiWindow(std::move(options)), echo_(echo) {}

HeadlessWindow::~HeadlessWindow() = default;

void HeadlessWindow::wakeLoop() {
  {
    std::lock_guard lock(wakeMutex_);
    // The flag remembers a wake that comes while the loop is busy, so the next wait returns at
    // once. Several wakes before that wait count as one.
    woken_ = true;
  }
  wakeSignal_.notify_all();
}

void HeadlessWindow::waitForWork() {
  std::unique_lock lock(wakeMutex_);
  wakeSignal_.wait(lock, [this] { return woken_; });
  woken_ = false;
}

// Nothing has to be shown, but the whole area is invalidated so that the loop has a first paint to
// do.
void HeadlessWindow::showWindow() { invalidateAll(); }

void HeadlessWindow::processPending() {
  // Must come before draining, so that `isGuiThread` holds for the handler calls made from the
  // queue.
  becomeGuiThread();
  drainPending();
}

DisplayList HeadlessWindow::paintArea(const Rect& area) {
  RecordingCanvas canvas(area);
  paintWith(canvas);
  DisplayList list = canvas.take();
  // Locked only after painting: a handler that calls `lastPaint` or `paintCount` while it paints
  // would otherwise block on this non-recursive mutex.
  std::lock_guard lock(recordMutex_);
  lastPaint_ = list;
  ++paintCount_;
  return list;
}

DisplayList HeadlessWindow::paintNow() {
  becomeGuiThread();
  return paintArea(clientRect());
}

void HeadlessWindow::repaint(const Rect& area) { paintArea(area); }

void HeadlessWindow::showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  {
    std::lock_guard lock(recordMutex_);
    boxes_.push_back({text, caption, icon});
  }
  if (echo_) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool HeadlessWindow::acceptsInput(ControlId id, ControlKind kind) const {
  const auto state = model().state(id);
  return state && state->enabled && state->spec.kind == kind;
}

void HeadlessWindow::injectClick(ControlId id) {
  // The check sits inside the queued call, so the control's state at handling time decides. A
  // button disabled after the injection but before its turn gets no click.
  queueEvent([this, id](WindowHandler& handler) {
    if (acceptsInput(id, ControlKind::pushButton) || acceptsInput(id, ControlKind::checkBox)) handler.onClicked(id);
  });
}

void HeadlessWindow::injectSelect(ControlId id, int index) {
  queueEvent([this, id, index](WindowHandler& handler) {
    // The model takes the choice first, so the handler already reads the new entry; if `select`
    // refuses it, no event follows.
    if (acceptsInput(id, ControlKind::dropDownList) && model().select(id, index)) handler.onSelectionChanged(id);
  });
}

void HeadlessWindow::injectTyping(ControlId id, std::string text) {
  queueTask([this, id, TEXT = std::move(text)] {
    if (acceptsInput(id, ControlKind::editField)) model().setText(id, TEXT);
  });
}

void HeadlessWindow::injectEnter(ControlId id) {
  queueEvent([this, id](WindowHandler& handler) {
    if (acceptsInput(id, ControlKind::editField)) handler.onEnter(id);
  });
}

DisplayList HeadlessWindow::lastPaint() const {
  std::lock_guard lock(recordMutex_);
  return lastPaint_;
}

int HeadlessWindow::paintCount() const {
  std::lock_guard lock(recordMutex_);
  return paintCount_;
}

std::vector<RecordedMessageBox> HeadlessWindow::messageBoxes() const {
  std::lock_guard lock(recordMutex_);
  return boxes_;
}

}  // namespace qhv::gui
