// The hand-over of work to the control thread.
#include "aircraft/handed_tasks.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"

namespace qhv {

namespace {

// Keeps a list of keyed tasks that threads add to and the control thread empties. One mutex guards
// the list, but the tasks themselves run after it is released.
struct HandedTask {
  std::string key;
  std::function<void()> task;
};

std::mutex handedMutex;
std::vector<HandedTask> handed;  // guarded by handedMutex

}  // namespace

void gf_handToControlThread(std::string_view key, std::function<void()> task) {
  std::lock_guard lock(handedMutex);
  auto it = std::find_if(handed.begin(), handed.end(), [key](const HandedTask& t) { return t.key == key; });
  if (it != handed.end()) {
    // The new work keeps the old entry's place in the order instead of moving to the end.
    it->task = std::move(task);
    return;
  }
  handed.push_back({std::string(key), std::move(task)});
}

void gf_runHandedTasks() {
  std::vector<HandedTask> tasks;
  {
    std::lock_guard lock(handedMutex);
    if (handed.empty()) return;
    // Swapping lets the tasks run unlocked. A task may therefore hand over new work without
    // locking the mutex twice; that work waits for the next call.
    tasks.swap(handed);
  }
  for (auto& t : tasks) {
    try {
      t.task();
    } catch (const std::exception& e) {
      gf_logWarning(fmt::format("{} exception: {}", t.key, e.what()));
    }
  }
}

void gf_clearHandedTasks() {
  std::lock_guard lock(handedMutex);
  handed.clear();
}

std::size_t gf_handedTaskCount() {
  std::lock_guard lock(handedMutex);
  return handed.size();
}

}  // namespace qhv
