// The installed handlers of the window link.
#include "shell/window_link.h"

#include <mutex>

namespace qhv {

namespace {

std::mutex posterMutex;
std::function<void(AppMessage)> poster;
std::function<void(bool)> topmostHandler;

}  // namespace

bool gf_postAppMessage(AppMessage MESSAGE) {
  std::function<void(AppMessage)> post;
  {
    std::lock_guard lock(posterMutex);
    post = poster;
  }
  if (!post) return false;
  post(MESSAGE);
  return true;
}

void gf_setAppMessagePoster(std::function<void(AppMessage)> POSTER) {
  std::lock_guard lock(posterMutex);
  poster = std::move(POSTER);
}

void gf_setWindowTopmost(bool TOPMOST) {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(posterMutex);
    handler = topmostHandler;
  }
  if (handler) handler(TOPMOST);
}

void gf_setTopmostHandler(std::function<void(bool)> HANDLER) {
  std::lock_guard lock(posterMutex);
  topmostHandler = std::move(HANDLER);
}

}  // namespace qhv
