// The painter of the main window: five bands (header, info panel, control
// panel, statistics band, status band) with their lines, lamps, labels and
// texts, drawn in full from the display values on every paint.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/canvas.h"

namespace qhv {

namespace colours {
inline constexpr gui::Colour red{255, 0, 0};
inline constexpr gui::Colour lightBlue{153, 204, 255};
inline constexpr gui::Colour black{0, 0, 0};
inline constexpr gui::Colour lime{50, 205, 50};
inline constexpr gui::Colour yellow{255, 255, 0};
inline constexpr gui::Colour white{255, 255, 255};
inline constexpr gui::Colour grey{160, 160, 160};
}  // namespace colours

// Whether the control with an id is enabled (for the grey labels).
using ControlEnabledQuery = std::function<bool(uint16_t controlId)>;

void paintMainWindow(gui::Canvas& canvas, const ControlEnabledQuery& isEnabled);

// Writes one text; a text that is not valid UTF-8 is not drawn and named in
// the log (unless the run is stopping).
void gf_textOut(gui::Canvas& canvas, int x, int y, std::string_view text, gui::Colour colour);

}  // namespace qhv
