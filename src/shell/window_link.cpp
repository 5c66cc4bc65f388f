// The installed handlers of the window link.
#include "shell/window_link.h"

#include <atomic>
#include <mutex>

namespace qhv {

namespace {

// Forwards requests to two replaceable handlers, both guarded by posterMutex, and keeps two
// process-wide values as atomics that need no lock. Each request copies its handler under the
// mutex and calls the copy after releasing it, so a slow handler blocks no other caller and may
// install a new one.
std::mutex posterMutex;
std::function<void(AppMessage)> poster;
std::function<void(bool)> topmostHandler;
std::atomic<bool> headless{false};
std::atomic<int> programExitCode{0};

}  // namespace

bool gf_headless() { return headless; }
void gf_setHeadless(bool isHeadless) { headless = isHeadless; }
int gf_programExitCode() { return programExitCode; }
void gf_setProgramExitCode(int code) { programExitCode = code; }

bool gf_postAppMessage(AppMessage message) {
  std::function<void(AppMessage)> post;
  {
    std::lock_guard lock(posterMutex);
    post = poster;
  }
  if (!post) return false;
  post(message);
  // True says that the poster was called, not that the window has acted on the message.
  return true;
}

void gf_setAppMessagePoster(std::function<void(AppMessage)> newPoster) {
  std::lock_guard lock(posterMutex);
  poster = std::move(newPoster);
}

void gf_setWindowTopmost(bool topmost) {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(posterMutex);
    handler = topmostHandler;
  }
  if (handler) handler(topmost);
}

void gf_setTopmostHandler(std::function<void(bool)> handler) {
  std::lock_guard lock(posterMutex);
  topmostHandler = std::move(handler);
}

}  // namespace qhv
