// The controls of the main window's control panel: one per shown setting,
// created in a fixed order (which is also the tab order) at the places of
// the control table.
#pragma once

#include "platform/gui/gui_window.h"

namespace qhv {

// Creates every control of the table in order (WM_CREATE).
void createControls(gui::GuiWindow& window);

}  // namespace qhv
