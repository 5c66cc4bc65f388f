// The process entry and the one window of the program: the single-instance
// guard, the log, the per-user data folder, the main window at its saved
// position, the message loop, and the window's handling of paint, close and
// the two application messages.
#pragma once

#include "platform/gui/window_factory.h"

namespace qhv {

struct EntryOptions {
  gui::GuiBackend backend = gui::GuiBackend::automatic;
};

// The whole program; returns the process's exit code: the quit code, 0 after
// a start-up failure, -1 when another instance runs.
int wWinMain(const EntryOptions& optionsIn = {});

// The position check: a coordinate that lies on a limit of its range (a
// window dragged far off the screens, or a value clamped on reading) is
// replaced by the fall-back value and saved.
void gf_checkWindowPosition(int32_t fallbackX, int32_t fallbackY);

}  // namespace qhv
