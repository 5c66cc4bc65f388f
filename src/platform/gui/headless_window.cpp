// The headless main window: a condition variable wakes its loop, paints go
// to a recording canvas, message boxes are recorded (and echoed to standard
// error) and return at once, and tests inject clicks, choices and typing.
#include "platform/gui/headless_window.h"

#include <cstdio>

namespace qhv::gui {

namespace {

class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(Rect CLIP) { list_.clip = CLIP; }

  void fillRect(const Rect& RECT, Colour COLOUR) override {
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    op.rect = RECT;
    op.colour = COLOUR;
    list_.ops.push_back(std::move(op));
  }
  void line(Point FROM, Point TO, Colour COLOUR) override {
    DrawOp op;
    op.kind = DrawOp::Kind::line;
    op.from = FROM;
    op.to = TO;
    op.colour = COLOUR;
    list_.ops.push_back(std::move(op));
  }
  bool text(Point TOP_LEFT, std::string_view UTF8, Colour COLOUR) override {
    if (!gf_isValidUtf8(UTF8)) return false;
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    op.rect = {TOP_LEFT.x, TOP_LEFT.y, TOP_LEFT.x + textWidth(UTF8), TOP_LEFT.y + textLineHeight};
    op.text = std::string(UTF8);
    op.colour = COLOUR;
    list_.ops.push_back(std::move(op));
    return true;
  }
  int textWidth(std::string_view UTF8) override {
    if (!gf_isValidUtf8(UTF8)) return 0;
    return static_cast<int>(gf_utf8Length(UTF8)) * headlessCharWidth;
  }
  Rect clip() const override { return list_.clip; }

  DisplayList take() { return std::move(list_); }

 private:
  DisplayList list_;
};

bool lf_lineCovers(const DrawOp& OP, Point P) {
  bool hit = false;
  gf_linePixels(OP.from, OP.to, [&](Point Q) { hit = hit || Q == P; });
  return hit;
}

}  // namespace

std::optional<Colour> DisplayList::colourAt(Point P) const {
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->kind == DrawOp::Kind::fill && it->rect.contains(P)) return it->colour;
    if (it->kind == DrawOp::Kind::line && lf_lineCovers(*it, P)) return it->colour;
  }
  return std::nullopt;
}

const DrawOp* DisplayList::findText(std::string_view TEXT) const {
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text && op.text == TEXT) return &op;
  return nullptr;
}

const DrawOp* DisplayList::findTextContaining(std::string_view PART) const {
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text && op.text.find(PART) != std::string::npos) return &op;
  return nullptr;
}

std::vector<std::string> DisplayList::texts() const {
  std::vector<std::string> result;
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text) result.push_back(op.text);
  return result;
}

HeadlessWindow::HeadlessWindow(WindowOptions OPTIONS, bool ECHO) : GuiWindow(std::move(OPTIONS)), echo_(ECHO) {}

HeadlessWindow::~HeadlessWindow() = default;

void HeadlessWindow::wakeLoop() {
  {
    std::lock_guard lock(wakeMutex_);
    woken_ = true;
  }
  wakeSignal_.notify_all();
}

void HeadlessWindow::waitForWork() {
  std::unique_lock lock(wakeMutex_);
  wakeSignal_.wait(lock, [this] { return woken_; });
  woken_ = false;
}

void HeadlessWindow::showWindow() { invalidateAll(); }

void HeadlessWindow::processPending() {
  becomeGuiThread();
  drainPending();
}

DisplayList HeadlessWindow::paintArea(const Rect& AREA) {
  RecordingCanvas canvas(AREA);
  paintWith(canvas);
  DisplayList list = canvas.take();
  std::lock_guard lock(recordMutex_);
  lastPaint_ = list;
  ++paintCount_;
  return list;
}

DisplayList HeadlessWindow::paintNow() {
  becomeGuiThread();
  return paintArea(clientRect());
}

void HeadlessWindow::repaint(const Rect& AREA) { paintArea(AREA); }

void HeadlessWindow::showMessageBox(const std::string& TEXT, const std::string& CAPTION, MessageIcon ICON) {
  {
    std::lock_guard lock(recordMutex_);
    boxes_.push_back({TEXT, CAPTION, ICON});
  }
  if (echo_) std::fprintf(stderr, "%s: %s\n", CAPTION.c_str(), TEXT.c_str());
}

bool HeadlessWindow::acceptsInput(ControlId ID, ControlKind KIND) const {
  const auto state = model().state(ID);
  return state && state->enabled && state->spec.kind == KIND;
}

void HeadlessWindow::injectClick(ControlId ID) {
  queueEvent([this, ID](WindowHandler& HANDLER) {
    if (acceptsInput(ID, ControlKind::pushButton) || acceptsInput(ID, ControlKind::checkBox)) HANDLER.onClicked(ID);
  });
}

void HeadlessWindow::injectSelect(ControlId ID, int INDEX) {
  queueEvent([this, ID, INDEX](WindowHandler& HANDLER) {
    if (acceptsInput(ID, ControlKind::dropDownList) && model().select(ID, INDEX)) HANDLER.onSelectionChanged(ID);
  });
}

void HeadlessWindow::injectTyping(ControlId ID, std::string TEXT) {
  queueTask([this, ID, TEXT = std::move(TEXT)] {
    if (acceptsInput(ID, ControlKind::editField)) model().setText(ID, TEXT);
  });
}

void HeadlessWindow::injectEnter(ControlId ID) {
  queueEvent([this, ID](WindowHandler& HANDLER) {
    if (acceptsInput(ID, ControlKind::editField)) HANDLER.onEnter(ID);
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
