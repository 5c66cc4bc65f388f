// Message boxes: a replaceable handler that the GUI layer installs when its
// window exists. Until then (and in programs without a GUI) the text goes to
// standard error as "caption: text".
#pragma once

#include <functional>
#include <string_view>

namespace qhv {

enum class MessageIcon { information, warning, error };

using MessageBoxHandler =
    std::function<void(std::string_view text, std::string_view caption, MessageIcon icon)>;

// Installs handler for every later message box; an empty handler restores the
// default. Returns the handler it replaces (empty for the default).
MessageBoxHandler gf_setMessageBoxHandler(MessageBoxHandler handler);

// Shows text with caption and icon through the installed handler. Callable
// from any thread; the handler runs on the calling thread.
void gf_messageBox(std::string_view text, std::string_view caption, MessageIcon icon);

}  // namespace qhv
