// The control table and the creation of the controls.
#include "shell/main_window_controls.h"

#include <variant>

#include "foundation/parameter_catalogue.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Builds the control panel from a fixed table: createControls walks the rows in order, turns each
// into a ControlSpec and passes it to the window. A row gives kind, horizontal place, size and
// caption, while id and vertical place come from the setting object it points to, so a setting
// whose rowY changes takes its control along. Check boxes then receive their tick from the stored
// value; choice boxes and edit fields are created without content here.
struct ControlPlace {
  const ParameterControl* control;
  gui::ControlKind kind;
  int x;
  // Zero in the check box rows.
  int width;
  // Height for the opened list of a choice box; zero for the other kinds.
  int listHeight;
  const char* caption;  // push buttons
};

using K = gui::ControlKind;

// Creation order, x, width and list height of every control; rows and ids
// come from the setting objects.
const ControlPlace controlTable[] = {
    {&ALL_INSTALL_PATH, K::editField, 111, 1200, 0, nullptr},
    {&SCAN_LIVERIES, K::checkBox, 5, 0, 0, nullptr},
    {&LIG_PRIORITIZE, K::checkBox, 450, 0, 0, nullptr},
    {&SUPPRESS_STUB, K::checkBox, 536, 0, 0, nullptr},
    {&LOG, K::checkBox, 652, 0, 0, nullptr},
    {&ALWAYS_ON_TOP, K::checkBox, 748, 0, 0, nullptr},
    {&SCAN_AIRPORTS, K::checkBox, 5, 0, 0, nullptr},
    {&TBLO_BUTTON, K::pushButton, 596, 40, 0, "tblo"},
    {&NAV_LIGHTS_WHILE_PARKED, K::checkBox, 652, 0, 0, nullptr},
    {&LEARN_SOFT, K::checkBox, 748, 0, 0, nullptr},
    {&MATCHING_DEPTH, K::dropDownList, 217, 40, 120, nullptr},
    {&LIGHT_AIRCRAFT, K::checkBox, 323, 0, 0, nullptr},
    {&HELICOPTERS, K::checkBox, 430, 0, 0, nullptr},
    {&HIGH_PERF_AIRCRAFT, K::checkBox, 536, 0, 0, nullptr},
    {&AEROWINX, K::checkBox, 652, 0, 0, nullptr},
    {&GUID_CHANGES, K::checkBox, 748, 0, 0, nullptr},
    {&RANGE, K::dropDownList, 217, 50, 200, nullptr},
    {&AUTO_RANGE, K::checkBox, 323, 0, 0, nullptr},
    {&AR_ABOVE_HEIGHT, K::dropDownList, 455, 70, 230, nullptr},
    {&AIRBORNE_ONLY, K::checkBox, 572, 0, 0, nullptr},
    {&COLLISION_USER_GND, K::checkBox, 217, 0, 0, nullptr},
    {&COLLISION_USER_AIR, K::checkBox, 323, 0, 0, nullptr},
    {&COLLISION_LIVE_PARKED_GND, K::checkBox, 430, 0, 0, nullptr},
    {&BLOCK_CALLSIGN, K::editField, 107, 100, 0, nullptr},
    {&UNBLOCK_BUTTON, K::pushButton, 223, 60, 0, "Unblock"},
    {&CS_OID_BUTTON, K::pushButton, 305, 60, 0, "cs->oid:"},
    {&CALLSIGN_2_OBJECTID, K::dropDownList, 375, 100, 300, nullptr},
    {&BLOCK_BUTTON, K::pushButton, 576, 60, 0, "Block"},
    {&NOW_BUTTON, K::pushButton, 111, 45, 0, "Now"},
    {&MAX_PARK_SEL, K::dropDownList, 323, 55, 144, nullptr},
    {&MAX_LIVE_SEL, K::dropDownList, 536, 55, 144, nullptr},
    {&DESTINATION, K::editField, 217, 50, 0, nullptr},
    {&AIRP_RANGE, K::dropDownList, 353, 45, 144, nullptr},
    {&AIRP_HEIGHT, K::dropDownList, 566, 70, 230, nullptr},
    {&STRAIGHT_PBS_ONLY, K::checkBox, 652, 0, 0, nullptr},
    {&INITIAL_LOAD_ONLY, K::checkBox, 5, 0, 0, nullptr},
    {&WEEK, K::checkBox, 71, 0, 0, nullptr},
    {&PARK_SOFT, K::checkBox, 151, 0, 0, nullptr},
    {&parking_percentage, K::dropDownList, 323, 50, 200, nullptr},
    {&MAX_FIT_FL, K::dropDownList, 566, 60, 300, nullptr},
    {&REREAD_BUTTON, K::pushButton, 758, 90, 0, "Re-read"},
    {&FLUSH_STATIC_BUTTON, K::pushButton, 758, 90, 0, "Flush static"},
};

// Where a control of a kind sits relative to its row.
int lf_top(const ControlPlace& place) {
  // The painter writes a row's labels at rowY itself, and these offsets line the control up with
  // that text. With rowY 200 a check box lands at 202, a choice box at 195, an edit field or
  // button at 200.
  switch (place.kind) {
    case K::checkBox: return place.control->rowY + 2;
    case K::dropDownList: return place.control->rowY - 5;
    case K::editField:
    case K::pushButton: break;
  }
  return place.control->rowY;
}

}  // namespace

void createControls(gui::GuiWindow& window) {
  for (const auto& place : controlTable) {
    gui::ControlSpec spec;
    spec.id = place.control->controlId;
    spec.kind = place.kind;
    spec.x = place.x;
    spec.y = lf_top(place);
    spec.width = place.width;
    spec.listHeight = place.listHeight;
    // Rows other than push buttons hold a null caption and keep the spec's default.
    if (place.caption) spec.caption = place.caption;
    // Check boxes and choice boxes start enabled, edit fields and buttons disabled.
    spec.enabled = place.kind == K::checkBox || place.kind == K::dropDownList;
    window.createControl(spec);
    // The cast gives null for settings that are not check boxes, so those are skipped. The tick is
    // addressed by id, so the control has to be created first.
    if (const auto* box = dynamic_cast<const CheckBoxParameter*>(place.control))
      window.setChecked(spec.id, box->value);
  }
  // The labels beside the controls are painted, not created, so the band needs a repaint of its
  // own.
  gf_invalidateBand(Band::controlPanel);
}

}  // namespace qhv
