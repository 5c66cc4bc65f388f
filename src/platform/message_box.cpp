// The message-box handler slot and its standard-error default.
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace qhv {

namespace {

std::mutex handlerMutex;
MessageBoxHandler installedHandler;

void lf_messageToStderr(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace

MessageBoxHandler gf_setMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(handlerMutex);
  std::swap(installedHandler, handler);
  return handler;
}

void gf_messageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = installedHandler;
  }
  // Called outside the lock: a modal box may take long, and may show another.
  if (handler)
    handler(text, caption, icon);
  else
    lf_messageToStderr(text, caption);
}

}  // namespace qhv
