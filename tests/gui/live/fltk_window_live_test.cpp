// Checks of the FLTK main window that need an X display (test_gui runs this
// program under xvfb-run): the close button and Escape, check boxes that only
// the program ticks, lists, edit fields with Enter, calls from other threads,
// message boxes on the GUI thread, the window's place, and partial repaints.
// The user's input is synthesised through FLTK's event dispatch.
#include "platform/gui/fltk_window.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "recording_handler.h"

namespace qhv::gui {
namespace {

using test::RecordingHandler;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr ControlId checkId = 32798;
constexpr ControlId listId = 32808;
constexpr ControlId editId = 32828;
constexpr ControlId buttonId = 32829;

// Ends a stuck loop after a while, so that a fault fails the test instead of
// hanging it.
class Watchdog {
 public:
  explicit Watchdog(GuiWindow& window)
      : thread_([this, &window] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, 30s, [this] { return stopped_; })) window.quit(99);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopped_ = false;
  std::thread thread_;
};

class LiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<FltkWindow>(WindowOptions{"Quillhaven_P3D", 880, 476, 100, 50});
    window->setHandler(&handler);
    window->createControl({checkId, ControlKind::checkBox, 5, 149, 0, 0, 0, "", true});
    window->createControl({listId, ControlKind::dropDownList, 217, 198, 40, 0, 120, "", true});
    window->createControl({editId, ControlKind::editField, 107, 259, 100, 0, 0, "", true});
    window->createControl({buttonId, ControlKind::pushButton, 223, 257, 60, 0, 0, "Unblock", true});
  }
  void TearDown() override {
    window->setHandler(nullptr);
    window.reset();
  }

  // Runs steps on the GUI thread once the window is up, then ends the loop.
  void runSteps(const std::function<void()>& steps) {
    handler.act = [this, steps](const std::string& what) {
      if (observer) observer(what);
      if (what != "app 1") return;
      pump(0.2);
      steps();
      window->quit(0);
    };
    window->post(AppMessage::startRun);
    Watchdog watchdog(*window);
    EXPECT_EQ(window->run(), 0) << "the watchdog ended the loop";
    handler.act = nullptr;
  }

  static void pump(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) Fl::wait(0.02);
  }
  template <class CONDITION>
  static bool pumpUntil(CONDITION&& done) {
    const auto end = Clock::now() + 5s;
    while (!done()) {
      if (Clock::now() > end) return false;
      Fl::wait(0.02);
    }
    return true;
  }

  // A click of the left mouse button in the middle of widget.
  void click(Fl_Widget& widget) {
    Fl_Window& win = *window->flWindow();
    Fl::e_x = widget.x() + widget.w() / 2;
    Fl::e_y = widget.y() + widget.h() / 2;
    Fl::e_x_root = win.x() + Fl::e_x;
    Fl::e_y_root = win.y() + Fl::e_y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, &win);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, &win);
  }
  void key(int key, const char* text) {
    Fl::e_keysym = key;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::handle(FL_KEYBOARD, window->flWindow());
  }
  // How many dark pixels the window shows inside widget's border.
  int darkPixelsIn(Fl_Widget& widget) {
    Fl::flush();
    window->flWindow()->make_current();
    const int w = widget.w() - 2, h = widget.h() - 2;
    std::unique_ptr<uchar[]> pixels(fl_read_image(nullptr, widget.x() + 1, widget.y() + 1, w, h));
    int dark = 0;
    for (int i = 0; i < w * h; ++i)
      if (pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2] < 150) ++dark;
    return dark;
  }

  RecordingHandler handler;
  std::function<void(const std::string&)> observer;  // sees every event, set by the steps
  std::unique_ptr<FltkWindow> window;
};

TEST_F(LiveWindow, TheCloseButtonAsksAndEscapeDoesNothingTheWindowStaysOpen) {
  runSteps([this] {
    key(FL_Escape, "\033");
    pump(0.1);
    EXPECT_TRUE(window->flWindow()->shown());
    Fl::handle(FL_CLOSE, window->flWindow());
    pump(0.1);
    EXPECT_TRUE(window->flWindow()->shown()) << "the close button must not close the window itself";
  });
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"app 1", "close"}));
}

TEST_F(LiveWindow, ACheckBoxClickRaisesClickedAndOnlyTheProgramTicksIt) {
  runSteps([this] {
    Fl_Widget* box = window->widgetOf(checkId);
    ASSERT_NE(box, nullptr);
    click(*box);
    pump(0.1);
    EXPECT_EQ(window->isChecked(checkId), false);
    EXPECT_EQ(darkPixelsIn(*box), 0) << "the click ticked the box";
    window->setChecked(checkId, true);
    pump(0.1);
    EXPECT_GT(darkPixelsIn(*box), 4) << "the program's tick is not shown";

    window->enable(checkId, false);
    pump(0.1);
    click(*box);  // a disabled box takes no clicks
    pump(0.1);
  });
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"app 1", "clicked 32798"}));
}

TEST_F(LiveWindow, ListsShowTheProgramsEntriesAndReportTheUsersChoice) {
  window->setItems(listId, {"A&B", "x/y", "@3"});
  window->selectItem(listId, 1);
  std::optional<std::string> chosen;
  runSteps([&] {
    auto* list = dynamic_cast<Fl_Choice*>(window->widgetOf(listId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 4) << "three entries and the end mark: no submenus, no markup";
    EXPECT_EQ(list->value(), 1);
    observer = [&](const std::string& what) {
      if (what == "selected 32808") chosen = window->text(listId);
    };
    list->value(2);  // what a pick from the open list does
    list->do_callback();
    window->selectItem(listId, std::nullopt);
    pump(0.1);
    EXPECT_EQ(list->value(), -1);
  });
  EXPECT_EQ(chosen, "@3");
}

TEST_F(LiveWindow, TypingReachesTheModelAndEnterIsReportedOnce) {
  std::optional<std::string> entered;
  runSteps([&] {
    auto* field = dynamic_cast<Fl_Input*>(window->widgetOf(editId));
    ASSERT_NE(field, nullptr);
    observer = [&](const std::string& what) {
      if (what == "enter 32828") entered = window->text(editId);
    };
    Fl::focus(field);
    key('d', "dlh4ab");
    EXPECT_EQ(window->text(editId), "dlh4ab");
    key(FL_Enter, "\r");
    EXPECT_EQ(std::string(field->value()), "dlh4ab") << "Enter must not reach the field";
    window->setText(editId, "DLH4AB");
    pump(0.1);
    EXPECT_EQ(std::string(field->value()), "DLH4AB");
  });
  EXPECT_EQ(entered, "dlh4ab");
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"app 1", "enter 32828"}));
}

TEST_F(LiveWindow, CallsFromOtherThreadsReturnWhileTheGuiThreadIsBusyAndArriveLater) {
  std::atomic<int> paints{0};
  handler.paint = [&](Canvas& canvas) {
    ++paints;
    canvas.fillRect(canvas.clip(), Colour{0, 0, 0});
  };
  runSteps([&] {
    const int before = paints;
    auto worker = std::async(std::launch::async, [this] {
      for (int i = 0; i < 1000; ++i) {
        window->setText(editId, std::to_string(i));
        window->invalidate({0, 448, 880, 476});
      }
      window->setItems(listId, {"1", "2", "3", "4"});
      window->setText(listId, "4");
      window->enable(buttonId, false);
      window->post(AppMessage::endProgram);
    });
    // The GUI thread does not pump while the worker runs.
    EXPECT_EQ(worker.wait_for(5s), std::future_status::ready) << "a call waited for the GUI thread";
    ASSERT_TRUE(pumpUntil([&] { return handler.names().size() == 2; }));
    EXPECT_LE(paints - before, 3) << "1000 invalidations were not joined";
    EXPECT_EQ(std::string(dynamic_cast<Fl_Input*>(window->widgetOf(editId))->value()), "999");
    EXPECT_EQ(dynamic_cast<Fl_Choice*>(window->widgetOf(listId))->value(), 3);
    EXPECT_EQ(window->widgetOf(buttonId)->active(), 0);
  });
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"app 1", "app 2"}));
}

// The user, as a timer: dismisses the modal message box once it is up, after
// noting its caption and whether its caller still waits.
struct MessageBoxUser {
  std::future<void>* caller = nullptr;
  std::string caption;
  bool callerWaited = false;
  bool dismissed = false;

  static void look(void* data) {
    auto* self = static_cast<MessageBoxUser*>(data);
    if (Fl::modal() == nullptr) {
      Fl::repeat_timeout(0.05, look, data);
      return;
    }
    self->caption = Fl::modal()->label() != nullptr ? Fl::modal()->label() : "";
    self->callerWaited = self->caller->wait_for(0s) == std::future_status::timeout;
    self->dismissed = true;
    Fl::modal()->hide();
  }
};

TEST_F(LiveWindow, AMessageBoxFromAnotherThreadIsShownOnTheGuiThreadAndWaitsForTheUser) {
  MessageBoxUser user;
  runSteps([&] {
    auto caller = std::async(std::launch::async, [this] {
      window->messageBox("Could not open folder with parameters.xml", MessageIcon::warning);
    });
    user.caller = &caller;
    Fl::add_timeout(0.2, MessageBoxUser::look, &user);
    ASSERT_TRUE(pumpUntil([&] { return caller.wait_for(0s) == std::future_status::ready; }));
    Fl::remove_timeout(MessageBoxUser::look, &user);
  });
  EXPECT_TRUE(user.dismissed) << "no message box was shown";
  EXPECT_TRUE(user.callerWaited) << "the caller returned before the user answered";
  EXPECT_EQ(user.caption, "QLHV");
  // Once the loop has ended, a message box from another thread returns at once.
  auto late = std::async(std::launch::async, [this] { window->messageBox("late", MessageIcon::information); });
  EXPECT_EQ(late.wait_for(2s), std::future_status::ready);
}

TEST_F(LiveWindow, TheWindowIsFixedAtItsPlaceAndMovesWhenTold) {
  runSteps([this] {
    Fl_Window& win = *window->flWindow();
    EXPECT_EQ(win.w(), 880);
    EXPECT_EQ(win.h(), 476);
    EXPECT_STREQ(win.label(), "Quillhaven_P3D");
    EXPECT_EQ(window->screenRect(), (Rect{100, 50, 980, 526}));
    std::thread([this] { window->setPosition(300, 200); }).join();
    ASSERT_TRUE(pumpUntil([&] { return win.x() == 300 && win.y() == 200; }));
    EXPECT_EQ(window->screenRect(), (Rect{300, 200, 1180, 676}));
    window->setAlwaysOnTop(true);
    pump(0.1);
    EXPECT_TRUE(window->alwaysOnTop());
  });
}

TEST_F(LiveWindow, AnInvalidatedBandIsRepaintedAloneWithTheWindowsFont) {
  std::vector<Rect> clips;
  int width = 0;
  bool invalidDrawn = true;
  handler.paint = [&](Canvas& canvas) {
    clips.push_back(canvas.clip());
    canvas.fillRect({0, 0, 880, 476}, Colour{0, 0, 0});
    width = canvas.textWidth("Quillhaven_P3D");
    invalidDrawn = canvas.text({3, 455}, "\xC3\x28", Colour{255, 255, 0});
  };
  runSteps([&] {
    clips.clear();
    window->invalidate({0, 448, 880, 476});
    ASSERT_TRUE(pumpUntil([&] { return !clips.empty(); }));
    EXPECT_EQ(clips.back(), (Rect{0, 448, 880, 476}));
  });
  EXPECT_GT(width, 60);
  EXPECT_LT(width, 160);
  EXPECT_FALSE(invalidDrawn);
}

// The user, as a timer: once a list is open, notes where its window stands
// and clicks the row in its middle.
struct ListUser {
  Rect opened;  // on the screen
  bool seen = false;
  bool stayedOpen = false;

  static void look(void* data) {
    auto* self = static_cast<ListUser*>(data);
    Fl_Window* list = Fl::modal();
    if (list == nullptr || !list->shown()) {
      Fl::repeat_timeout(0.05, look, data);
      return;
    }
    self->seen = true;
    Fl::flush();  // the user sees the list before clicking it
    self->opened = {list->x(), list->y(), list->x() + list->w(), list->y() + list->h()};
    Fl::e_x = list->w() / 2;
    Fl::e_y = list->h() / 2;
    Fl::e_x_root = list->x() + Fl::e_x;
    Fl::e_y_root = list->y() + Fl::e_y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, list);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, list);
    // A click that picked nothing leaves the list open: close it, so that
    // the fault fails the test instead of hanging it.
    if (list->shown()) {
      self->stayedOpen = true;
      list->hide();
    }
  }
};

// A drop-down list opens right below its control, as wide as it, no higher
// than its list height (less when its entries need less), not as a menu
// centred on its value that can run off the top of the screen.
TEST_F(LiveWindow, AListOpensBelowItsControlWithItsListHeight) {
  window->setItems(listId, {"10", "20", "30"});
  window->selectItem(listId, 2);
  std::vector<std::string> many;
  for (int i = 1; i <= 30; ++i) many.push_back(std::to_string(i * 10));
  std::vector<std::optional<std::string>> chosen;
  ListUser shortList;
  ListUser longList;
  runSteps([&] {
    Fl_Widget* list = window->widgetOf(listId);
    ASSERT_NE(list, nullptr);
    observer = [&](const std::string& what) {
      if (what == "selected 32808") chosen.push_back(window->text(listId));
    };
    const int left = window->flWindow()->x() + list->x();
    const int below = window->flWindow()->y() + list->y() + list->h();

    Fl::add_timeout(0.2, ListUser::look, &shortList);
    click(*list);
    ASSERT_TRUE(shortList.seen) << "no list opened";
    EXPECT_EQ(shortList.opened.left, left);
    EXPECT_EQ(shortList.opened.top, below) << "the list does not open below the control";
    EXPECT_EQ(shortList.opened.width(), list->w());
    EXPECT_LT(shortList.opened.height(), 120) << "three entries need less than the list height";
    EXPECT_FALSE(shortList.stayedOpen) << "the click picked nothing";

    window->setItems(listId, many);
    window->selectItem(listId, 0);
    pump(0.1);
    Fl::add_timeout(0.2, ListUser::look, &longList);
    click(*list);
    ASSERT_TRUE(longList.seen) << "no list opened";
    EXPECT_EQ(longList.opened.top, below) << "the first entry is selected: the list still opens below";
    EXPECT_EQ(longList.opened.height(), 120) << "the list height of the control";
    EXPECT_FALSE(longList.stayedOpen) << "the click picked nothing";
  });
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_NE(chosen[0], std::nullopt);
  EXPECT_NE(chosen[1], std::nullopt);
}

// A close asked for while a message box waits for the user (Ctrl-C,
// SIGTERM) closes the box: its caller goes on and the program can end.
struct CloseWhileBoxOpen {
  GuiWindow* window = nullptr;
  bool asked = false;
  static void look(void* data) {
    auto* self = static_cast<CloseWhileBoxOpen*>(data);
    if (Fl::modal() == nullptr) {
      Fl::repeat_timeout(0.05, look, data);
      return;
    }
    self->asked = true;
    std::thread([w = self->window] { w->requestClose(); }).join();
    // If the close leaves the box open, the user closes it a second later.
    Fl::add_timeout(1.0, [](void*) {
      if (Fl::modal() != nullptr) Fl::modal()->hide();
    });
  }
};

TEST_F(LiveWindow, ACloseRequestDismissesAnOpenMessageBox) {
  CloseWhileBoxOpen user{window.get()};
  runSteps([&] {
    auto caller = std::async(std::launch::async, [this] {
      window->messageBox("Could not open File Explorer at new version", MessageIcon::warning);
    });
    Fl::add_timeout(0.2, CloseWhileBoxOpen::look, &user);
    const auto start = Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return caller.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(user.asked) << "no message box was shown";
    EXPECT_LT(Clock::now() - start, 900ms) << "the message box waited for a click after the close";
  });
  const auto names = handler.names();
  EXPECT_NE(std::find(names.begin(), names.end(), "close"), names.end());
}

}  // namespace
}  // namespace qhv::gui
