// The FLTK backend of the main window. One double-buffered FLTK window holds
// a paint area (the shell's painter, through an FLTK canvas) and the
// controls, created and updated from the control model on the GUI thread.
// Other threads wake the loop with Fl::awake; the awake callback drains the
// window's queue. Invalidation damages the window itself, so the controls
// over a repainted area are drawn again on top of it.
#include "platform/gui/fltk_window.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace qhv::gui {

namespace {

// The window's text font and the controls' font.
constexpr Fl_Font textFont = FL_HELVETICA;
constexpr Fl_Fontsize textSize = 13;
constexpr Fl_Fontsize controlTextSize = 12;

constexpr int checkBoxSize = 12;
constexpr int editHeight = 16;
constexpr int buttonHeight = 20;
constexpr int listBoxHeight = 22;

// The window whose queue the awake callback drains (one at a time).
std::atomic<FltkWindow::Impl*> lf_liveWindow{nullptr};

[[noreturn]] void lf_throwingFatal(const char* FORMAT, ...) {
  throw std::runtime_error(std::string("cannot open the display: ") + (FORMAT != nullptr ? FORMAT : ""));
}

// FLTK reads '&' and '@' in labels as markup; doubled they stand for themselves.
std::string lf_plainLabel(const std::string& TEXT) {
  std::string out;
  for (const char c : TEXT) {
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

void lf_setColour(Colour C) { fl_color(C.red, C.green, C.blue); }

class FltkCanvas : public Canvas {
 public:
  explicit FltkCanvas(Rect CLIP) : clip_(CLIP) {}

  void fillRect(const Rect& RECT, Colour COLOUR) override {
    if (RECT.empty()) return;
    lf_setColour(COLOUR);
    fl_rectf(RECT.left, RECT.top, RECT.width(), RECT.height());
  }
  void line(Point FROM, Point TO, Colour COLOUR) override {
    lf_setColour(COLOUR);
    if (FROM.y == TO.y && FROM.x != TO.x) {
      if (TO.x > FROM.x)
        fl_xyline(FROM.x, FROM.y, TO.x - 1);
      else
        fl_xyline(TO.x + 1, FROM.y, FROM.x);
    } else if (FROM.x == TO.x && FROM.y != TO.y) {
      if (TO.y > FROM.y)
        fl_yxline(FROM.x, FROM.y, TO.y - 1);
      else
        fl_yxline(FROM.x, TO.y + 1, FROM.y);
    } else {
      gf_linePixels(FROM, TO, [](Point P) { fl_point(P.x, P.y); });
    }
  }
  bool text(Point TOP_LEFT, std::string_view UTF8, Colour COLOUR) override {
    if (!gf_isValidUtf8(UTF8)) return false;
    fl_font(textFont, textSize);
    lf_setColour(COLOUR);
    fl_draw(UTF8.data(), static_cast<int>(UTF8.size()), TOP_LEFT.x, TOP_LEFT.y + fl_height() - fl_descent());
    return true;
  }
  int textWidth(std::string_view UTF8) override {
    if (!gf_isValidUtf8(UTF8)) return 0;
    fl_font(textFont, textSize);
    return static_cast<int>(fl_width(UTF8.data(), static_cast<int>(UTF8.size())) + 0.5);
  }
  Rect clip() const override { return clip_; }

 private:
  Rect clip_;
};

}  // namespace

// ---- the widgets ----

struct FltkWindow::Impl {
  explicit Impl(FltkWindow& OWNER) : owner(OWNER) {}

  FltkWindow& owner;
  std::unique_ptr<Fl_Double_Window> window;
  std::unordered_map<ControlId, Fl_Widget*> widgets;  // owned by `window`

  void clicked(ControlId ID) {
    owner.callHandler([ID](WindowHandler& HANDLER) { HANDLER.onClicked(ID); });
  }
  void picked(ControlId ID, int INDEX) {
    owner.model().select(ID, INDEX < 0 ? std::nullopt : std::optional<int>(INDEX));
    owner.callHandler([ID](WindowHandler& HANDLER) { HANDLER.onSelectionChanged(ID); });
  }
  void typed(ControlId ID, const std::string& TEXT) { owner.model().setText(ID, TEXT); }
  void entered(ControlId ID) {
    owner.callHandler([ID](WindowHandler& HANDLER) { HANDLER.onEnter(ID); });
  }
  void closeClicked() {
    owner.callHandler([](WindowHandler& HANDLER) { HANDLER.onCloseRequested(); });
  }
  void moved(int X, int Y) { owner.notePosition(X, Y); }
  void paint(Canvas& CANVAS) { owner.paintWith(CANVAS); }
  void drain() { owner.drainPending(); }

  Fl_Widget* create(const ControlSpec& SPEC);
};

namespace {

class MainFlWindow : public Fl_Double_Window {
 public:
  MainFlWindow(FltkWindow::Impl& IMPL, int W, int H) : Fl_Double_Window(W, H), impl_(IMPL) {}
  void resize(int X, int Y, int W, int H) override {
    Fl_Double_Window::resize(X, Y, W, H);
    impl_.moved(X, Y);
  }

 private:
  FltkWindow::Impl& impl_;
};

// The whole client area, painted by the shell's handler. It takes no events.
class PaintArea : public Fl_Widget {
 public:
  PaintArea(FltkWindow::Impl& IMPL, int W, int H) : Fl_Widget(0, 0, W, H), impl_(IMPL) { box(FL_NO_BOX); }
  void draw() override {
    int x = 0, y = 0, w = 0, h = 0;
    fl_clip_box(this->x(), this->y(), this->w(), this->h(), x, y, w, h);
    FltkCanvas canvas(Rect{x, y, x + w, y + h});
    impl_.paint(canvas);
  }
  int handle(int EVENT) override {
    (void)EVENT;
    return 0;
  }

 private:
  FltkWindow::Impl& impl_;
};

// A check box that only the program ticks: a click (or the space key)
// raises "clicked" and leaves the tick alone.
class ProgramCheckBox : public Fl_Widget {
 public:
  ProgramCheckBox(FltkWindow::Impl& IMPL, ControlId ID, int X, int Y, int W, int H)
      : Fl_Widget(X, Y, W, H), impl_(IMPL), id_(ID) {}

  void setTicked(bool ON) {
    if (ticked_ != ON) {
      ticked_ = ON;
      redraw();
    }
  }

  void draw() override {
    const bool live = active_r() != 0;
    const Colour face = !live ? Colour{212, 208, 200} : pressed_ ? Colour{192, 192, 192} : Colour{255, 255, 255};
    lf_setColour(face);
    fl_rectf(x(), y(), w(), h());
    lf_setColour(Fl::focus() == this ? Colour{0, 0, 0} : Colour{128, 128, 128});
    fl_rect(x(), y(), w(), h());
    if (ticked_) {
      lf_setColour(live ? Colour{0, 0, 0} : Colour{128, 128, 128});
      fl_line_style(FL_SOLID, 2);
      fl_line(x() + 2, y() + h() / 2, x() + w() / 2 - 1, y() + h() - 3, x() + w() - 3, y() + 2);
      fl_line_style(0);
    }
  }

  int handle(int EVENT) override {
    switch (EVENT) {
      case FL_PUSH:
        if (active_r() == 0) return 0;
        pressed_ = true;
        if (Fl::visible_focus()) take_focus();
        redraw();
        return 1;
      case FL_DRAG: {
        const bool inside = Fl::event_inside(this) != 0;
        if (inside != pressed_) {
          pressed_ = inside;
          redraw();
        }
        return 1;
      }
      case FL_RELEASE:
        if (pressed_) {
          pressed_ = false;
          redraw();
          impl_.clicked(id_);
        }
        return 1;
      case FL_FOCUS:
      case FL_UNFOCUS:
        if (!Fl::visible_focus()) return 0;
        redraw();
        return 1;
      case FL_KEYBOARD:
        if (Fl::focus() == this && Fl::event_key() == ' ') {
          impl_.clicked(id_);
          return 1;
        }
        return 0;
      default:
        return Fl_Widget::handle(EVENT);
    }
  }

 private:
  FltkWindow::Impl& impl_;
  ControlId id_;
  bool ticked_ = false;
  bool pressed_ = false;
};

// An edit field whose text the model follows as the user types; Enter raises
// "enter" and goes no further.
class EnterInput : public Fl_Input {
 public:
  EnterInput(FltkWindow::Impl& IMPL, ControlId ID, int X, int Y, int W, int H)
      : Fl_Input(X, Y, W, H), impl_(IMPL), id_(ID) {
    when(FL_WHEN_NEVER);
    textsize(controlTextSize);
  }

  void setText(const std::string& TEXT) {
    if (TEXT != value()) value(TEXT.c_str());
    synced_ = value();
  }

  int handle(int EVENT) override {
    if (EVENT == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      noteText();
      impl_.entered(id_);
      return 1;
    }
    const int result = Fl_Input::handle(EVENT);
    noteText();
    return result;
  }

 private:
  void noteText() {
    if (synced_ != value()) {
      synced_ = value();
      impl_.typed(id_, synced_);
    }
  }

  FltkWindow::Impl& impl_;
  ControlId id_;
  std::string synced_;
};

// A drop-down list over entries that it owns; every pick raises "selection
// changed".
class ListChoice : public Fl_Choice {
 public:
  ListChoice(FltkWindow::Impl& IMPL, ControlId ID, int X, int Y, int W, int H)
      : Fl_Choice(X, Y, W, H), impl_(IMPL), id_(ID) {
    textsize(controlTextSize);
    when(FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
    callback(
        [](Fl_Widget* WIDGET, void*) {
          auto* self = static_cast<ListChoice*>(WIDGET);
          self->impl_.picked(self->id_, self->value());
        },
        nullptr);
  }

  void setEntries(const std::vector<std::string>& ITEMS) {
    if (ITEMS == entries_) return;
    menu(nullptr);
    entries_ = ITEMS;
    labels_.clear();
    for (const std::string& item : entries_) labels_.push_back(lf_plainLabel(item));
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      items_[i].text = labels_[i].c_str();
      items_[i].labeltype_ = FL_NORMAL_LABEL;
      items_[i].labelfont_ = FL_HELVETICA;
      items_[i].labelsize_ = controlTextSize;
    }
    if (!labels_.empty()) menu(items_.data());
    redraw();
  }

  void setSelection(std::optional<int> INDEX) {
    if (INDEX && *INDEX >= 0 && *INDEX < static_cast<int>(labels_.size()))
      value(*INDEX);
    else
      value(static_cast<const Fl_Menu_Item*>(nullptr));
    redraw();
  }

 private:
  FltkWindow::Impl& impl_;
  ControlId id_;
  std::vector<std::string> entries_;
  std::vector<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
};

class PushButton : public Fl_Button {
 public:
  PushButton(FltkWindow::Impl& IMPL, ControlId ID, int X, int Y, int W, int H)
      : Fl_Button(X, Y, W, H), impl_(IMPL), id_(ID) {
    labelsize(controlTextSize);
    callback(
        [](Fl_Widget* WIDGET, void*) {
          auto* self = static_cast<PushButton*>(WIDGET);
          self->impl_.clicked(self->id_);
        },
        nullptr);
  }

  void setCaption(const std::string& TEXT) {
    const std::string label = lf_plainLabel(TEXT);
    if (this->label() == nullptr || label != this->label()) copy_label(label.c_str());
  }

 private:
  FltkWindow::Impl& impl_;
  ControlId id_;
};

void lf_awake(void*) {
  if (FltkWindow::Impl* impl = lf_liveWindow.load()) impl->drain();
}

// Asks the window manager to keep WINDOW above the others (or not). The X
// calls are looked up in the process because libX11 is loaded with FLTK but
// not linked to this library directly.
void lf_keepAbove(Fl_Window& WINDOW, bool ON) {
  using InternAtomFunction = Atom (*)(Display*, const char*, Bool);
  using SendEventFunction = Status (*)(Display*, Window, Bool, long, XEvent*);
  auto* internAtom = reinterpret_cast<InternAtomFunction>(dlsym(RTLD_DEFAULT, "XInternAtom"));
  auto* sendEvent = reinterpret_cast<SendEventFunction>(dlsym(RTLD_DEFAULT, "XSendEvent"));
  if (internAtom == nullptr || sendEvent == nullptr || fl_display == nullptr || !WINDOW.shown()) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(&WINDOW);
  event.xclient.message_type = internAtom(fl_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = ON ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(internAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
  event.xclient.data.l[3] = 1;
  sendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
            &event);
}

}  // namespace

Fl_Widget* FltkWindow::Impl::create(const ControlSpec& SPEC) {
  const int x = SPEC.x;
  const int y = SPEC.y;
  Fl_Widget* widget = nullptr;
  Fl_Group::current(nullptr);
  switch (SPEC.kind) {
    case ControlKind::checkBox:
      widget = new ProgramCheckBox(*this, SPEC.id, x, y, SPEC.width > 0 ? SPEC.width : checkBoxSize,
                                   SPEC.height > 0 ? SPEC.height : checkBoxSize);
      break;
    case ControlKind::dropDownList:
      widget = new ListChoice(*this, SPEC.id, x, y, SPEC.width, SPEC.height > 0 ? SPEC.height : listBoxHeight);
      break;
    case ControlKind::editField:
      widget = new EnterInput(*this, SPEC.id, x, y, SPEC.width, SPEC.height > 0 ? SPEC.height : editHeight);
      break;
    case ControlKind::pushButton:
      widget = new PushButton(*this, SPEC.id, x, y, SPEC.width, SPEC.height > 0 ? SPEC.height : buttonHeight);
      break;
  }
  window->add(widget);
  widgets.emplace(SPEC.id, widget);
  return widget;
}

// ---- the display ----

bool gf_openDisplay() {
  if (fl_display != nullptr) return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  auto* const previous = Fl::fatal;
  Fl::fatal = lf_throwingFatal;
  bool opened = false;
  try {
    fl_open_display();
    opened = fl_display != nullptr;
  } catch (const std::exception&) {
    opened = false;
  }
  Fl::fatal = previous;
  return opened;
}

// ---- the window ----

FltkWindow::FltkWindow(WindowOptions OPTIONS) : GuiWindow(std::move(OPTIONS)), impl_(std::make_unique<Impl>(*this)) {
  if (!gf_openDisplay()) throw std::runtime_error("no X display for the main window");
  Impl* expected = nullptr;
  if (!lf_liveWindow.compare_exchange_strong(expected, impl_.get()))
    throw std::runtime_error("only one FLTK main window can exist");
  Fl::lock();  // starts FLTK's thread support, which Fl::awake needs
  Fl::visual(FL_RGB);
  const WindowOptions& o = options();
  Fl_Group::current(nullptr);
  impl_->window = std::make_unique<MainFlWindow>(*impl_, o.clientWidth, o.clientHeight);
  Fl_Double_Window& window = *impl_->window;
  window.copy_label(o.title.c_str());
  window.xclass(o.title.c_str());
  window.size_range(o.clientWidth, o.clientHeight, o.clientWidth, o.clientHeight);
  window.position(o.x, o.y);
  window.callback(
      [](Fl_Widget*, void* DATA) {
        // The close button; Escape (a shortcut event) and anything else are ignored.
        if (Fl::event() == FL_CLOSE) static_cast<Impl*>(DATA)->closeClicked();
      },
      impl_.get());
  window.add(new PaintArea(*impl_, o.clientWidth, o.clientHeight));
  window.end();
  Fl_Group::current(nullptr);
}

FltkWindow::~FltkWindow() {
  lf_liveWindow = nullptr;
  if (impl_->window) impl_->window->hide();
  impl_->window.reset();
  Fl::unlock();
}

Fl_Window* FltkWindow::flWindow() { return impl_->window.get(); }

Fl_Widget* FltkWindow::widgetOf(ControlId ID) {
  const auto it = impl_->widgets.find(ID);
  return it == impl_->widgets.end() ? nullptr : it->second;
}

void FltkWindow::wakeLoop() { Fl::awake(lf_awake, nullptr); }

void FltkWindow::showWindow() {
  impl_->window->show();
  if (alwaysOnTop()) lf_keepAbove(*impl_->window, true);
}

void FltkWindow::waitForWork() { Fl::wait(1.0); }

void FltkWindow::hideWindow() {
  impl_->window->hide();
  Fl::check();
}

void FltkWindow::syncControl(const ControlModel::State& STATE) {
  Fl_Widget* widget = widgetOf(STATE.spec.id);
  if (widget == nullptr) widget = impl_->create(STATE.spec);
  switch (STATE.spec.kind) {
    case ControlKind::checkBox:
      static_cast<ProgramCheckBox*>(widget)->setTicked(STATE.checked);
      break;
    case ControlKind::dropDownList: {
      auto* list = static_cast<ListChoice*>(widget);
      list->setEntries(STATE.items);
      list->setSelection(STATE.selected);
      break;
    }
    case ControlKind::editField:
      static_cast<EnterInput*>(widget)->setText(STATE.text);
      break;
    case ControlKind::pushButton:
      static_cast<PushButton*>(widget)->setCaption(STATE.text);
      break;
  }
  if (STATE.enabled && widget->active() == 0)
    widget->activate();
  else if (!STATE.enabled && widget->active() != 0)
    widget->deactivate();
  widget->redraw();
}

void FltkWindow::repaint(const Rect& AREA) {
  impl_->window->damage(FL_DAMAGE_ALL, AREA.left, AREA.top, AREA.width(), AREA.height());
}

void FltkWindow::applyPosition(int X, int Y) { impl_->window->position(X, Y); }

void FltkWindow::applyAlwaysOnTop(bool ON) { lf_keepAbove(*impl_->window, ON); }

void FltkWindow::showMessageBox(const std::string& TEXT, const std::string& CAPTION, MessageIcon ICON) {
  fl_message_title(CAPTION.c_str());
  if (ICON == MessageIcon::information)
    fl_message("%s", TEXT.c_str());
  else
    fl_alert("%s", TEXT.c_str());
}

}  // namespace qhv::gui
