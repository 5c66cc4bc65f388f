// The control threads that WM_APP+1 starts, one per run. A run's thread posts
// its last message (the next run's start or the end of the program) and then
// ends, so the GUI thread joins every earlier thread when it starts the next
// one, and the last one when the program ends.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <thread>

namespace qhv {

class ControlThreads {
 public:
  explicit ControlThreads(std::function<void()> body);
  ~ControlThreads();
  ControlThreads(const ControlThreads&) = delete;
  ControlThreads& operator=(const ControlThreads&) = delete;

  // GUI thread: joins the threads of earlier runs, then starts one more.
  void start();
  // True when every thread ended within TIMEOUT (then all are joined).
  bool joinAll(std::chrono::milliseconds timeout);
  // The thread objects kept (running or ended and not yet joined).
  std::size_t kept() const { return threads_.size(); }

 private:
  struct Slot {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::function<void()> body_;
  std::vector<Slot> threads_;  // GUI thread only
};

}  // namespace qhv
