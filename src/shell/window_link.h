// What the control thread asks of the main window without waiting for it:
// the two application messages (WM_APP+1 starts a new control thread, a run;
// WM_APP+2 saves the window position and ends the message loop) and keeping
// the window on top. Any thread calls these; the window installs the handlers.
#pragma once

#include <functional>

namespace qhv {

enum class AppMessage { startRun = 1, endProgram = 2 };

// Posts message to the main window; false when no window is there.
bool gf_postAppMessage(AppMessage message);
void gf_setAppMessagePoster(std::function<void(AppMessage)> newPoster);

// Puts the window on top of all other windows, or takes it off the top.
void gf_setWindowTopmost(bool topmost);
void gf_setTopmostHandler(std::function<void(bool)> handler);

}  // namespace qhv
