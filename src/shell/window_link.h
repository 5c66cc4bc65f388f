// What the control thread asks of the main window without waiting for it:
// the two application messages (WM_APP+1 starts a new control thread, a run;
// WM_APP+2 saves the window position and ends the message loop) and keeping
// the window on top. Any thread calls these; the window installs the handlers.
#pragma once

#include <atomic>
#include <functional>

namespace qhv {

enum class AppMessage { startRun = 1, endProgram = 2 };

// Posts message to the main window; false when no window is there.
bool gf_postAppMessage(AppMessage message);
void gf_setAppMessagePoster(std::function<void(AppMessage)> newPoster);

// True when the program runs without a window (no display): nobody can type
// into a field or close a window, so nothing waits for the user.
bool gf_headless();
void gf_setHeadless(bool headless);

// The process's exit status when the program ends (0 unless it ended on an
// error it could not wait out).
int gf_programExitCode();
void gf_setProgramExitCode(int code);

// Puts the window on top of all other windows, or takes it off the top.
void gf_setWindowTopmost(bool topmost);
void gf_setTopmostHandler(std::function<void(bool)> handler);

}  // namespace qhv
