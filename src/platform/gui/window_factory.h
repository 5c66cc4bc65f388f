// Picks the main window's backend: the real window when an X display can be
// opened, else the headless one (no DISPLAY, or the connection fails).
#pragma once

#include <memory>

#include "platform/gui/gui_window.h"

namespace qhv::gui {

enum class GuiBackend { automatic, headless, fltk };

// Call on the thread that will run the window. `fltk` throws
// std::runtime_error when no display can be opened.
std::unique_ptr<GuiWindow> gf_createMainWindow(const WindowOptions& options = {},
                                               GuiBackend backend = GuiBackend::automatic);

}  // namespace qhv::gui
