// The FLTK backend of the main window. One double-buffered FLTK window holds
// a paint area (the shell's painter, through an FLTK canvas) and the
// controls, created and updated from the control model on the GUI thread.
// Other threads wake the loop with Fl::awake; the awake callback drains the
// window's queue. Invalidation damages the window itself, so the controls
// over a repainted area are drawn again on top of it.
#include "platform/gui/fltk_window.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>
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
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Hold_Browser.H>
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

[[noreturn]] void lf_throwingFatal(const char* format, ...) {
  throw std::runtime_error(std::string("cannot open the display: ") + (format != nullptr ? format : ""));
}

// FLTK reads '&' and '@' in labels as markup; doubled they stand for themselves.
std::string lf_plainLabel(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

void lf_setColour(Colour c) { fl_color(c.red, c.green, c.blue); }

class FltkCanvas : public Canvas {
 public:
  explicit FltkCanvas(Rect clip) : clip_(clip) {}

  void fillRect(const Rect& rect, Colour colour) override {
    if (rect.empty()) return;
    lf_setColour(colour);
    fl_rectf(rect.left, rect.top, rect.width(), rect.height());
  }
  void line(Point from, Point to, Colour colour) override {
    lf_setColour(colour);
    if (from.y == to.y && from.x != to.x) {
      if (to.x > from.x)
        fl_xyline(from.x, from.y, to.x - 1);
      else
        fl_xyline(to.x + 1, from.y, from.x);
    } else if (from.x == to.x && from.y != to.y) {
      if (to.y > from.y)
        fl_yxline(from.x, from.y, to.y - 1);
      else
        fl_yxline(from.x, to.y + 1, from.y);
    } else {
      gf_linePixels(from, to, [](Point p) { fl_point(p.x, p.y); });
    }
  }
  bool text(Point topLeft, std::string_view utf8, Colour colour) override {
    if (!gf_isValidUtf8(utf8)) return false;
    fl_font(textFont, textSize);
    lf_setColour(colour);
    fl_draw(utf8.data(), static_cast<int>(utf8.size()), topLeft.x, topLeft.y + fl_height() - fl_descent());
    return true;
  }
  int textWidth(std::string_view utf8) override {
    if (!gf_isValidUtf8(utf8)) return 0;
    fl_font(textFont, textSize);
    return static_cast<int>(fl_width(utf8.data(), static_cast<int>(utf8.size())) + 0.5);
  }
  Rect clip() const override { return clip_; }

 private:
  Rect clip_;
};

}  // namespace

// ---- the widgets ----

struct FltkWindow::Impl {
  explicit Impl(FltkWindow& owner) : owner(owner) {}

  FltkWindow& owner;
  std::unique_ptr<Fl_Double_Window> window;
  std::unordered_map<ControlId, Fl_Widget*> widgets;  // owned by `window`

  void clicked(ControlId id) {
    owner.callHandler([id](WindowHandler& handler) { handler.onClicked(id); });
  }
  void picked(ControlId id, int index) {
    owner.model().select(id, index < 0 ? std::nullopt : std::optional<int>(index));
    owner.callHandler([id](WindowHandler& handler) { handler.onSelectionChanged(id); });
  }
  void typed(ControlId id, const std::string& text) { owner.model().setText(id, text); }
  void entered(ControlId id) {
    owner.callHandler([id](WindowHandler& handler) { handler.onEnter(id); });
  }
  void closeClicked() {
    owner.callHandler([](WindowHandler& handler) { handler.onCloseRequested(); });
  }
  void moved(int x, int y) { owner.notePosition(x, y); }
  void paint(Canvas& canvas) { owner.paintWith(canvas); }
  void drain() { owner.drainPending(); }
  [[noreturn]] void lost() { owner.displayLost(); }

  Fl_Widget* create(const ControlSpec& spec);
};

namespace {

class MainFlWindow : public Fl_Double_Window {
 public:
  MainFlWindow(FltkWindow::Impl& impl, int w, int h) : Fl_Double_Window(w, h), impl_(impl) {}
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    impl_.moved(x, y);
  }

 private:
  FltkWindow::Impl& impl_;
};

// The whole client area, painted by the shell's handler. It takes no events.
class PaintArea : public Fl_Widget {
 public:
  PaintArea(FltkWindow::Impl& impl, int w, int h) : Fl_Widget(0, 0, w, h), impl_(impl) { box(FL_NO_BOX); }
  void draw() override {
    int x = 0, y = 0, w = 0, h = 0;
    fl_clip_box(this->x(), this->y(), this->w(), this->h(), x, y, w, h);
    FltkCanvas canvas(Rect{x, y, x + w, y + h});
    impl_.paint(canvas);
  }
  int handle(int event) override {
    (void)event;
    return 0;
  }

 private:
  FltkWindow::Impl& impl_;
};

// A check box that only the program ticks: a click (or the space key)
// raises "clicked" and leaves the tick alone.
class ProgramCheckBox : public Fl_Widget {
 public:
  ProgramCheckBox(FltkWindow::Impl& impl, ControlId id, int x, int y, int w, int h)
      : Fl_Widget(x, y, w, h), impl_(impl), id_(id) {}

  void setTicked(bool on) {
    if (ticked_ != on) {
      ticked_ = on;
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

  int handle(int event) override {
    switch (event) {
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
        return Fl_Widget::handle(event);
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
  EnterInput(FltkWindow::Impl& impl, ControlId id, int x, int y, int w, int h)
      : Fl_Input(x, y, w, h), impl_(impl), id_(id) {
    when(FL_WHEN_NEVER);
    textsize(controlTextSize);
  }

  void setText(const std::string& text) {
    if (text != value()) value(text.c_str());
    synced_ = value();
  }

  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      noteText();
      impl_.entered(id_);
      return 1;
    }
    const int result = Fl_Input::handle(event);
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

// The open list of a drop-down list: a borderless window right below the
// control, as wide as it and at most LIST_HEIGHT high (less when the entries
// need less), with the entries in a browser that scrolls. It runs modal on
// the GUI thread until the user picks an entry, clicks elsewhere or presses
// Escape (or the window hides it, see dismissModal).
class ListPopup : public Fl_Menu_Window {
 public:
  ListPopup(int x, int y, int w, int h) : Fl_Menu_Window(x, y, w, h), browser_(*this, 0, 0, w, h) {
    clear_border();
    set_modal();
    browser_.textsize(controlTextSize);
    browser_.has_scrollbar(Fl_Browser_::VERTICAL);
    end();
  }
  // Fills the list, fits its height and shows it; the index picked, or -1
  // when the list closed without a pick.
  int run(const std::vector<std::string>& labels, std::optional<int> selected) {
    for (const std::string& label : labels) browser_.add(label.c_str());
    const int needed = browser_.contentHeight() + 4;
    if (needed < h()) size(w(), needed);
    browser_.size(w(), h());
    if (selected && *selected >= 0 && *selected < static_cast<int>(labels.size())) {
      browser_.select(*selected + 1);
      browser_.middleline(*selected + 1);
    }
    show();
    Fl::grab(this);
    while (shown()) Fl::wait();
    Fl::grab(nullptr);
    return picked_;
  }
  int handle(int event) override {
    if (event == FL_PUSH && Fl::event_inside(0, 0, w(), h()) == 0) {
      hide();
      return 1;
    }
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
      hide();
      return 1;
    }
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      pickCurrent();
      return 1;
    }
    return Fl_Menu_Window::handle(event);
  }

 private:
  // The entries; a release of the mouse on one (not on the scroll bar)
  // picks it.
  class Browser : public Fl_Hold_Browser {
   public:
    Browser(ListPopup& popup, int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h), popup_(popup) {}
    int contentHeight() { return full_height(); }
    int handle(int event) override {
      const int result = Fl_Hold_Browser::handle(event);
      if (event == FL_RELEASE && Fl::event_inside(this) != 0 && Fl::event_x() < x() + w() - Fl::scrollbar_size())
        popup_.pickCurrent();
      return result;
    }

   private:
    ListPopup& popup_;
  };
  void pickCurrent() {
    if (browser_.value() <= 0) return;
    picked_ = browser_.value() - 1;
    hide();
  }
  Browser browser_;
  int picked_ = -1;
};

// A drop-down list over entries that it owns; every pick raises "selection
// changed". It opens its list below itself (ListPopup), at most LIST_HEIGHT
// high, rather than as a menu centred on the value.
class ListChoice : public Fl_Choice {
 public:
  ListChoice(FltkWindow::Impl& impl, ControlId id, int x, int y, int w, int h, int listHeight)
      : Fl_Choice(x, y, w, h), impl_(impl), id_(id), listHeight_(listHeight > 0 ? listHeight : 8 * h) {
    textsize(controlTextSize);
    when(FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
    callback(
        [](Fl_Widget* widget, void*) {
          auto* self = static_cast<ListChoice*>(widget);
          self->impl_.picked(self->id_, self->value());
        },
        nullptr);
  }

  int handle(int event) override {
    if (event == FL_PUSH && active_r() != 0) {
      if (Fl::visible_focus()) take_focus();
      openList();
      return 1;
    }
    if (event == FL_KEYBOARD && Fl::focus() == this && (Fl::event_key() == ' ' || Fl::event_key() == FL_Down)) {
      openList();
      return 1;
    }
    return Fl_Choice::handle(event);
  }

  // The open list: right below the control, as wide as it.
  void openList() {
    if (labels_.empty() || window() == nullptr) return;
    std::optional<int> selected;
    if (value() >= 0) selected = value();
    ListPopup popup(window()->x_root() + x(), window()->y_root() + y() + h(), w(), listHeight_);
    const int index = popup.run(labels_, selected);
    if (index < 0) return;
    value(index);
    redraw();
    impl_.picked(id_, index);
  }

  void setEntries(const std::vector<std::string>& items) {
    if (items == entries_) return;
    menu(nullptr);
    entries_ = items;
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

  void setSelection(std::optional<int> index) {
    if (index && *index >= 0 && *index < static_cast<int>(labels_.size()))
      value(*index);
    else
      value(static_cast<const Fl_Menu_Item*>(nullptr));
    redraw();
  }

 private:
  FltkWindow::Impl& impl_;
  ControlId id_;
  int listHeight_;
  std::vector<std::string> entries_;
  std::vector<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
};

class PushButton : public Fl_Button {
 public:
  PushButton(FltkWindow::Impl& impl, ControlId id, int x, int y, int w, int h)
      : Fl_Button(x, y, w, h), impl_(impl), id_(id) {
    labelsize(controlTextSize);
    callback(
        [](Fl_Widget* widget, void*) {
          auto* self = static_cast<PushButton*>(widget);
          self->impl_.clicked(self->id_);
        },
        nullptr);
  }

  void setCaption(const std::string& text) {
    const std::string label = lf_plainLabel(text);
    if (this->label() == nullptr || label != this->label()) copy_label(label.c_str());
  }

 private:
  FltkWindow::Impl& impl_;
  ControlId id_;
};

void lf_awake(void*) {
  if (FltkWindow::Impl* impl = lf_liveWindow.load()) impl->drain();
}

// Asks the window manager to keep window above the others (or not). The X
// calls are looked up in the process because libX11 is loaded with FLTK but
// not linked to this library directly.
void lf_keepAbove(Fl_Window& window, bool on) {
  using InternAtomFunction = Atom (*)(Display*, const char*, Bool);
  using SendEventFunction = Status (*)(Display*, Window, Bool, long, XEvent*);
  auto* internAtom = reinterpret_cast<InternAtomFunction>(dlsym(RTLD_DEFAULT, "XInternAtom"));
  auto* sendEvent = reinterpret_cast<SendEventFunction>(dlsym(RTLD_DEFAULT, "XSendEvent"));
  if (internAtom == nullptr || sendEvent == nullptr || fl_display == nullptr || !window.shown()) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(&window);
  event.xclient.message_type = internAtom(fl_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(internAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
  event.xclient.data.l[3] = 1;
  sendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
            &event);
}

}  // namespace

Fl_Widget* FltkWindow::Impl::create(const ControlSpec& spec) {
  const int x = spec.x;
  const int y = spec.y;
  Fl_Widget* widget = nullptr;
  Fl_Group::current(nullptr);
  switch (spec.kind) {
    case ControlKind::checkBox:
      widget = new ProgramCheckBox(*this, spec.id, x, y, spec.width > 0 ? spec.width : checkBoxSize,
                                   spec.height > 0 ? spec.height : checkBoxSize);
      break;
    case ControlKind::dropDownList:
      widget = new ListChoice(*this, spec.id, x, y, spec.width, spec.height > 0 ? spec.height : listBoxHeight,
                              spec.listHeight);
      break;
    case ControlKind::editField:
      widget = new EnterInput(*this, spec.id, x, y, spec.width, spec.height > 0 ? spec.height : editHeight);
      break;
    case ControlKind::pushButton:
      widget = new PushButton(*this, spec.id, x, y, spec.width, spec.height > 0 ? spec.height : buttonHeight);
      break;
  }
  window->add(widget);
  widgets.emplace(spec.id, widget);
  return widget;
}

// ---- the display ----

namespace {

// Xlib's handler of a lost connection to the X server (the server ended):
// the window ends the program in order instead of Xlib's exit.
int lf_displayLost(Display*) {
  if (FltkWindow::Impl* impl = lf_liveWindow.load()) impl->lost();
  std::fputs("The X display was lost.\n", stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

void lf_handleLostDisplay() {
  using IoErrorHandler = int (*)(Display*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  auto* set = reinterpret_cast<SetIoErrorHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (set != nullptr) set(&lf_displayLost);
}

}  // namespace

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
    if (opened) lf_handleLostDisplay();
  } catch (const std::exception&) {
    opened = false;
  }
  Fl::fatal = previous;
  return opened;
}

// ---- the window ----

FltkWindow::FltkWindow(WindowOptions optionsIn) : GuiWindow(std::move(optionsIn)), impl_(std::make_unique<Impl>(*this)) {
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
      [](Fl_Widget*, void* data) {
        // The close button; Escape (a shortcut event) and anything else are ignored.
        if (Fl::event() == FL_CLOSE) static_cast<Impl*>(data)->closeClicked();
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

Fl_Widget* FltkWindow::widgetOf(ControlId id) {
  const auto it = impl_->widgets.find(id);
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

void FltkWindow::syncControl(const ControlModel::State& state) {
  Fl_Widget* widget = widgetOf(state.spec.id);
  if (widget == nullptr) widget = impl_->create(state.spec);
  switch (state.spec.kind) {
    case ControlKind::checkBox:
      static_cast<ProgramCheckBox*>(widget)->setTicked(state.checked);
      break;
    case ControlKind::dropDownList: {
      auto* list = static_cast<ListChoice*>(widget);
      list->setEntries(state.items);
      list->setSelection(state.selected);
      break;
    }
    case ControlKind::editField:
      static_cast<EnterInput*>(widget)->setText(state.text);
      break;
    case ControlKind::pushButton:
      static_cast<PushButton*>(widget)->setCaption(state.text);
      break;
  }
  if (state.enabled && widget->active() == 0)
    widget->activate();
  else if (!state.enabled && widget->active() != 0)
    widget->deactivate();
  widget->redraw();
}

void FltkWindow::repaint(const Rect& area) {
  impl_->window->damage(FL_DAMAGE_ALL, area.left, area.top, area.width(), area.height());
}

void FltkWindow::applyPosition(int x, int y) { impl_->window->position(x, y); }

void FltkWindow::applyAlwaysOnTop(bool on) { lf_keepAbove(*impl_->window, on); }

void FltkWindow::dismissModal() {
  // A hidden modal window ends the loop that shows it (fl_alert's, a list's).
  for (int nested = 0; nested < 8; ++nested) {
    Fl_Window* modal = Fl::modal();
    if (modal == nullptr || !modal->shown()) break;
    modal->hide();
  }
}

void FltkWindow::showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  fl_message_title(caption.c_str());
  if (icon == MessageIcon::information)
    fl_message("%s", text.c_str());
  else
    fl_alert("%s", text.c_str());
}

}  // namespace qhv::gui
