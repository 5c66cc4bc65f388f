// The headless main window: the GUI loop and its thread, the user's actions,
// control calls from other threads, coalesced repaints, the display list,
// message boxes, and the choice of backend.
#include "platform/gui/headless_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/gui/window_factory.h"
#include "recording_handler.h"

namespace qhv::gui {
namespace {

using test::RecordingHandler;
using namespace std::chrono_literals;

// Drives the headless window by injected user actions and posted messages, then checks the events
// its handler recorded, the state of its controls and the paints it kept. Actions wait in a queue
// until a loop takes them. Most tests drain it with processPending on their own thread, which
// gives a fixed point to check at; those about threads or quitting call run on a second thread and
// end it with quit. Separate tests cover the pixels of a line and the choice of backend, which
// depends on the DISPLAY variable.
constexpr ControlId checkId = 32798;
constexpr ControlId listId = 32808;
constexpr ControlId editId = 32828;
constexpr ControlId buttonId = 32829;

// The window starts with one control of each kind used here, all enabled, and with default
// options, which give a client area of 880 by 476.
class HeadlessWindowTest : public ::testing::Test {
 protected:
  HeadlessWindowTest() : window(WindowOptions{}, false) {
    window.setHandler(&handler);
    window.createControl({checkId, ControlKind::checkBox, 5, 149, 0, 0, 0, "", true});
    window.createControl({listId, ControlKind::dropDownList, 217, 198, 40, 0, 120, "", true});
    window.createControl({editId, ControlKind::editField, 107, 259, 100, 0, 0, "", true});
    window.createControl({buttonId, ControlKind::pushButton, 223, 257, 60, 0, 0, "Unblock", true});
  }
  // Runs the loop on its own thread until the handler quits it.
  std::future<int> runOnThread() {
    // The future of an async launch waits for its task when destroyed, so a test must get the loop
    // to quit before the future leaves its scope.
    return std::async(std::launch::async, [this] { return window.run(); });
  }

  // Declared before the window, so it is destroyed after it: the window is given a plain pointer
  // to it.
  RecordingHandler handler;
  HeadlessWindow window;
};

TEST_F(HeadlessWindowTest, EventsArriveOnTheLoopThreadInTheOrderTheyWereRaised) {
  window.post(AppMessage::startRun);  // before the loop runs, as the entry does
  // Set before the loop thread starts, because the loop thread calls it. The quit comes from
  // inside an event, on the loop's own thread.
  handler.act = [this](const std::string& what) {
    if (what == "app 2") window.quit(7);
  };
  auto loop = runOnThread();
  std::thread other([this] {
    window.injectClick(buttonId);
    window.requestClose();
    window.post(AppMessage::endProgram);
    window.post(AppMessage::startRun);  // queued behind the quit: dropped
  });
  // After the join all four calls have been made. Whether the loop met the quit before or after
  // the last post, that post must not show up among the events.
  other.join();
  ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(loop.get(), 7);
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"app 1", "clicked 32829", "close", "app 2"}));
  const auto loopThread = handler.events().front().thread;
  for (const auto& e : handler.events()) EXPECT_EQ(e.thread, loopThread);
  EXPECT_NE(loopThread, std::this_thread::get_id());
  EXPECT_TRUE(window.loopEnded());
}

TEST_F(HeadlessWindowTest, AClickDoesNotTickACheckBoxTheProgramDoes) {
  handler.act = [this](const std::string& what) {
    if (what == "clicked 32798") {
      // Looked at during the event and again after it, so a box that ticks itself before or after
      // telling the handler fails the test.
      EXPECT_EQ(window.isChecked(checkId), false);
    }
  };
  window.injectClick(checkId);
  window.processPending();
  EXPECT_EQ(handler.names(), std::vector<std::string>{"clicked 32798"});
  EXPECT_EQ(window.isChecked(checkId), false);
  window.setChecked(checkId, true);
  EXPECT_EQ(window.isChecked(checkId), true);
}

TEST_F(HeadlessWindowTest, TheUsersChoiceAndTypingAreInTheModelBeforeTheHandlerHearsOfThem) {
  window.setItems(listId, {"1", "2", "3", "4"});
  std::optional<std::string> chosen, entered;
  // The values are read while the event is being delivered. Reading them after processPending
  // would also pass if the model were updated too late.
  handler.act = [&](const std::string& what) {
    if (what == "selected 32808") chosen = window.text(listId);
    if (what == "enter 32828") entered = window.text(editId);
  };
  // The index counts from 0, so 2 picks the entry "3".
  window.injectSelect(listId, 2);
  window.injectTyping(editId, "dlh4ab");
  window.injectEnter(editId);
  window.processPending();
  EXPECT_EQ(chosen, "3");
  EXPECT_EQ(entered, "dlh4ab");
}

TEST_F(HeadlessWindowTest, DisabledOrMissingControlsIgnoreTheUser) {
  window.setItems(listId, {"1", "2"});
  for (ControlId id : {checkId, listId, editId, buttonId}) window.enable(id, false);
  window.injectClick(checkId);
  window.injectClick(buttonId);
  window.injectSelect(listId, 1);
  window.injectTyping(editId, "typed");
  window.injectEnter(editId);
  // No control has the id 4711, nor 32808 + 100 = 32908. Input for an unknown id must be ignored
  // just as for a disabled one.
  window.injectClick(4711);
  window.injectSelect(listId + 100, 0);
  window.processPending();
  EXPECT_TRUE(handler.names().empty());
  EXPECT_EQ(window.selectedItem(listId), std::nullopt);
  EXPECT_EQ(window.text(editId), "");
}

TEST_F(HeadlessWindowTest, ControlCallsFromOtherThreadsNeverWaitForABusyGuiThread) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // The first message holds the GUI thread until the promise is fulfilled, and the second ends the
  // loop.
  handler.act = [&](const std::string& what) {
    if (what == "app 1") released.wait();  // the GUI thread is busy
    if (what == "app 2") window.quit(0);
  };
  auto loop = runOnThread();
  window.post(AppMessage::startRun);
  auto worker = std::async(std::launch::async, [this] {
    for (int i = 0; i < 1000; ++i) {
      window.setText(editId, std::to_string(i));
      window.setItems(listId, {"a", std::to_string(i)});
      window.selectItem(listId, 1);
      window.enable(buttonId, i % 2 == 0);
      window.invalidate({0, 448, 880, 476});
      // The worker must read back its own write at once, although the GUI thread has had no chance
      // to handle it.
      if (window.text(editId) != std::to_string(i)) return false;
    }
    // The last round has i = 999: entry 1 of the list is "999", and as 999 is odd the button was
    // disabled last.
    return window.text(listId) == "999" && window.isEnabled(buttonId) == false;
  });
  ASSERT_EQ(worker.wait_for(5s), std::future_status::ready) << "a control call waited for the GUI thread";
  EXPECT_TRUE(worker.get());
  // The release must come before the wait for the loop, which cannot reach the quit in "app 2"
  // while "app 1" still blocks.
  release.set_value();
  window.post(AppMessage::endProgram);
  ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
}

TEST_F(HeadlessWindowTest, InvalidationsThatArriveTogetherAreOneRepaintOfTheirUnion) {
  window.processPending();
  EXPECT_EQ(window.paintCount(), 0);  // nothing asked for a paint
  for (int i = 0; i < 100; ++i) window.invalidate({0, 448, 880, 476});
  window.invalidate({397, 30, 425, 112});
  window.invalidate({-50, -50, -10, -10});  // outside the client area: nothing
  window.processPending();
  EXPECT_EQ(window.paintCount(), 1);
  // The bottom band and the lamp area join to left 0, top 30, right 880, bottom 476. Had the
  // rectangle outside counted, the top would be 0 instead of 30.
  EXPECT_EQ(window.lastPaint().clip, (Rect{0, 30, 880, 476}));
  window.invalidate({800, 400, 2000, 2000});
  window.processPending();
  EXPECT_EQ(window.lastPaint().clip, (Rect{800, 400, 880, 476}));  // clipped to the client area
  // With nothing invalid, another pass must not paint, so the count stays at 2.
  window.processPending();
  EXPECT_EQ(window.paintCount(), 2);
}

TEST_F(HeadlessWindowTest, TheDisplayListHoldsWhatWasPaintedAndTheColourOfEachPixel) {
  const Colour lime{50, 205, 50}, white{255, 255, 255}, yellow{255, 255, 0};
  // Starts as true, so the test also fails if the paint handler is never called.
  bool invalidDrawn = true;
  handler.paint = [&](Canvas& canvas) {
    canvas.fillRect({0, 0, 880, 476}, Colour{0, 0, 0});
    canvas.fillRect({0, 448, 880, 476}, lime);
    canvas.line({0, 449}, {880, 449}, white);
    canvas.text({3, 455}, "Status text", yellow);
    // The byte FF cannot occur in UTF-8. Such a text is refused with false and leaves no entry in
    // the display list.
    invalidDrawn = canvas.text({3, 7}, "bad \xFF text", yellow);
  };
  const DisplayList list = window.paintNow();
  EXPECT_FALSE(invalidDrawn);
  EXPECT_EQ(list.texts(), std::vector<std::string>{"Status text"});
  const DrawOp* status = list.findText("Status text");
  ASSERT_NE(status, nullptr);
  // "Status text" has 11 characters, each given the same fixed width, so the rectangle can be
  // worked out without a real font.
  EXPECT_EQ(status->rect, (Rect{3, 455, 3 + 11 * headlessCharWidth, 455 + textLineHeight}));
  EXPECT_EQ(status->colour, yellow);
  EXPECT_NE(list.findTextContaining("Status"), nullptr);
  // The later drawing wins: row 449 is white from the line over the lime band, and row 450 is lime
  // over the black fill.
  EXPECT_EQ(list.colourAt({879, 449}), white);
  EXPECT_EQ(list.colourAt({879, 450}), lime);
  EXPECT_EQ(list.colourAt({100, 100}), (Colour{0, 0, 0}));
  EXPECT_EQ(list.colourAt({880, 449}), std::nullopt);  // the line's end point and beyond: nothing drawn
}

TEST_F(HeadlessWindowTest, AnExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
  handler.act = [](const std::string& what) {
    if (what == "clicked 32829") throw std::runtime_error("boom");
  };
  window.injectClick(buttonId);
  window.post(AppMessage::startRun);
  window.processPending();
  // The click is recorded before the action throws, so it comes ahead of the error, and the
  // message queued behind it is still delivered.
  EXPECT_EQ(handler.names(), (std::vector<std::string>{"clicked 32829", "error boom", "app 1"}));
}

TEST_F(HeadlessWindowTest, TheFirstQuitCodeWinsAndLaterPostsAreDropped) {
  auto loop = runOnThread();
  // Joined at once, so that 3 is certain to be the first code; the 5 must change nothing, whether
  // or not the loop has ended by then.
  std::thread([this] { window.quit(3); }).join();
  window.quit(5);
  ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(loop.get(), 3);
  window.post(AppMessage::startRun);
  window.processPending();
  EXPECT_TRUE(handler.names().empty());
  // A window's loop runs once: a second run after the quit throws.
  EXPECT_THROW(window.run(), std::logic_error);
}

TEST_F(HeadlessWindowTest, MessageBoxesAreRecordedAndReturnAtOnceFromAnyThread) {
  gf_useWindowForMessageBoxes(&window);
  // The join puts this box first in the record, so the indexes below are fixed.
  std::thread([] { gf_messageBox("Could not open File Explorer at tblo.zip.", "QLHV", MessageIcon::warning); }).join();
  window.messageBox("Second", MessageIcon::error);
  // Undone before the fixture's window is destroyed, or the global setting would keep pointing at
  // it.
  gf_useWindowForMessageBoxes(nullptr);
  const auto boxes = window.messageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Could not open File Explorer at tblo.zip.");
  EXPECT_EQ(boxes[0].caption, "QLHV");
  EXPECT_EQ(boxes[0].icon, MessageIcon::warning);
  // The member function takes no caption, so this one comes from the window itself.
  EXPECT_EQ(boxes[1].caption, "QLHV");
}

TEST_F(HeadlessWindowTest, ThePositionIsTheClientAreaOnTheScreen) {
  EXPECT_EQ(window.screenRect(), (Rect{400, 20, 1280, 496}));
  window.setPosition(-5, 30000);
  // The place is not forced onto the screen: -5 + 880 = 875 and 30000 + 476 = 30476.
  EXPECT_EQ(window.screenRect(), (Rect{-5, 30000, 875, 30476}));
}

TEST(LinePixels, CoverTheSegmentWithoutItsEndPoint) {
  struct Case {
    Point from, to;
    std::vector<Point> pixels;
  };
  // Pixels come in order from the start point, also when the line runs backwards: 5 to 2 gives 5,
  // 4, 3. A line whose ends are equal has no pixels.
  const Case cases[] = {
      {{2, 5}, {5, 5}, {{2, 5}, {3, 5}, {4, 5}}},
      {{5, 5}, {2, 5}, {{5, 5}, {4, 5}, {3, 5}}},
      {{7, 1}, {7, 3}, {{7, 1}, {7, 2}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{4, 4}, {4, 4}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Point> got;
    gf_linePixels(c.from, c.to, [&](Point p) { got.push_back(p); });
    EXPECT_EQ(got, c.pixels) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }
  int count = 0;
  gf_linePixels({0, 28}, {880, 28}, [&](Point) { ++count; });
  EXPECT_EQ(count, 880);
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable. The old value is copied before the change, because setenv
  // may invalidate the pointer that getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  // Empty when the variable was not set, which differs from being set to an empty string: the
  // destructor then removes it.
  std::optional<std::string> old_;
};

TEST(WindowFactory, WithoutAUsableDisplayTheWindowIsHeadless) {
  {
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_TRUE(gf_createMainWindow()->isHeadless());
    // Only the automatic choice falls back to headless. Asking for FLTK by name without a display
    // is an error.
    EXPECT_THROW(gf_createMainWindow({}, GuiBackend::fltk), std::runtime_error);
  }
  {
    // The variable is set here, so the fallback has to come from the display being unusable, not
    // from a missing name.
    ScopedEnv display("DISPLAY", ":4711.0");  // no such server
    EXPECT_TRUE(gf_createMainWindow()->isHeadless());
  }
  EXPECT_TRUE(gf_createMainWindow({}, GuiBackend::headless)->isHeadless());
}

}  // namespace
}  // namespace qhv::gui
