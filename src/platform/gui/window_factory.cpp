// The choice between the real main window and the headless one.
#include "platform/gui/window_factory.h"

#include "platform/gui/fltk_window.h"
#include "platform/gui/headless_window.h"

namespace qhv::gui {

std::unique_ptr<GuiWindow> gf_createMainWindow(const WindowOptions& options, GuiBackend backend) {
  switch (backend) {
    case GuiBackend::headless:
      return std::make_unique<HeadlessWindow>(options);
    case GuiBackend::fltk:
      return std::make_unique<FltkWindow>(options);
    case GuiBackend::automatic:
      break;
  }
  if (gf_openDisplay()) return std::make_unique<FltkWindow>(options);
  return std::make_unique<HeadlessWindow>(options);
}

}  // namespace qhv::gui
