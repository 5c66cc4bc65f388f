// What the main window's controls do: check boxes, choice boxes, buttons and
// Enter in the three edit fields. A change is stored in its setting and
// saved at once; some act at once, some ask the control thread through a
// request flag, some restart the run. Every command runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/geometry.h"
#include "platform/gui/gui_window.h"

namespace qhv {

// The three command groups; each returns true when the id is one of its
// controls. A command's exception is caught and logged.
bool lf_HandleWMCOMMAND(gui::GuiWindow& window, uint16_t controlId);
bool onCheckBox(gui::GuiWindow& window, uint16_t controlId);
bool onButton(gui::GuiWindow& window, uint16_t controlId);
bool onChoice(gui::GuiWindow& window, uint16_t controlId);
// Enter in an edit field.
bool onEditFieldEnter(gui::GuiWindow& window, uint16_t controlId);

void blockCallsign(const std::string& callsign);
void unblockCallsign();
void onBlockCallsignEntered(std::string_view text);
void onDestinationEntered(std::string_view text);
void setDestination(const std::string& code, const LatLon& position);

}  // namespace qhv
