// A window handler for the GUI tests that records every event it gets, with
// the thread it arrived on, and can be told to act on one.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/gui/gui_window.h"

namespace qhv::gui::test {

struct RecordedEvent {
  std::string what;  // "clicked 7", "selected 3", "enter 5", "close", "app 1", "error ..."
  std::thread::id thread;
};

class RecordingHandler : public WindowHandler {
 public:
  std::function<void(Canvas&)> paint;          // default: fill black
  std::function<void(const std::string&)> act;  // runs after each recorded event

  void onPaint(Canvas& canvas) override {
    if (paint)
      paint(canvas);
    else
      canvas.fillRect(canvas.clip(), Colour{0, 0, 0});
  }
  void onClicked(ControlId id) override { record(fmt::format("clicked {}", id)); }
  void onSelectionChanged(ControlId id) override { record(fmt::format("selected {}", id)); }
  void onEnter(ControlId id) override { record(fmt::format("enter {}", id)); }
  void onCloseRequested() override { record("close"); }
  void onAppMessage(AppMessage message) override { record(fmt::format("app {}", static_cast<int>(message))); }
  void onError(std::string_view what) override { record(fmt::format("error {}", what)); }

  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const RecordedEvent& e : events_) result.push_back(e.what);
    return result;
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({what, std::this_thread::get_id()});
    }
    if (act) act(what);
  }

  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace qhv::gui::test
