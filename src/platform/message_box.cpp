// The message-box handler slot and its standard-error default.
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace qhv {

namespace {

std::mutex handlerMutex;
MessageBoxHandler installedHandler;

void lf_messageToStderr(std::string_view TEXT, std::string_view CAPTION) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(CAPTION.size()), CAPTION.data(),
               static_cast<int>(TEXT.size()), TEXT.data());
}

}  // namespace

MessageBoxHandler gf_setMessageBoxHandler(MessageBoxHandler HANDLER) {
  std::lock_guard lock(handlerMutex);
  std::swap(installedHandler, HANDLER);
  return HANDLER;
}

void gf_messageBox(std::string_view TEXT, std::string_view CAPTION, MessageIcon ICON) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = installedHandler;
  }
  // Called outside the lock: a modal box may take long, and may show another.
  if (handler)
    handler(TEXT, CAPTION, ICON);
  else
    lf_messageToStderr(TEXT, CAPTION);
}

}  // namespace qhv
