// Starting and joining the control threads of the runs.
#include "shell/control_threads.h"

namespace qhv {

using namespace std::chrono_literals;

ControlThreads::ControlThreads(std::function<void()> body) : body_(std::move(body)) {}

ControlThreads::~ControlThreads() {
  for (auto& slot : threads_)
    if (slot.thread.joinable()) slot.thread.detach();
}

void ControlThreads::start() {
  // A run posts the start of the next one as its very last act, so an
  // earlier thread has ended or is about to.
  for (auto& slot : threads_) slot.thread.join();
  threads_.clear();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([body = body_, ended] {
                        body();
                        *ended = true;
                      }),
                      ended});
}

bool ControlThreads::joinAll(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const auto allEnded = [this] {
    for (const auto& slot : threads_)
      if (!*slot.ended) return false;
    return true;
  };
  while (!allEnded() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  if (!allEnded()) return false;
  for (auto& slot : threads_) slot.thread.join();
  threads_.clear();
  return true;
}

}  // namespace qhv
