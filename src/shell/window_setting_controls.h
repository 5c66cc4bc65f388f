// The settings' view of the main window's controls, over the GUI layer's
// window: what the setting objects call to tick, fill, select, enable and
// write their controls from any thread.
#pragma once

#include "foundation/setting_classes.h"
#include "platform/gui/gui_window.h"
#include "shell/window_bands.h"

namespace qhv {

class WindowSettingControls final : public SettingControls {
 public:
  explicit WindowSettingControls(gui::GuiWindow& window) : window_(window) {}
  bool hasControl(uint16_t controlId) const override { return window_.hasControl(controlId); }
  void setChecked(uint16_t controlId, bool checked) override { window_.setChecked(controlId, checked); }
  void setText(uint16_t controlId, const std::string& text) override { window_.setText(controlId, text); }
  void setEntries(uint16_t controlId, const std::vector<std::string>& entries, int selected) override {
    window_.setItems(controlId, entries);
    select(controlId, selected);
  }
  void select(uint16_t controlId, int index) override {
    window_.selectItem(controlId, index < 0 ? std::nullopt : std::optional<int>(index));
  }
  // A label greyed with its control's row is painted again when the control
  // is enabled or disabled.
  void setEnabled(uint16_t controlId, bool enabled) override {
    const bool changed = window_.isEnabled(controlId) != enabled;
    window_.enable(controlId, enabled);
    if (changed) gf_invalidateBand(Band::controlPanel);
  }

 private:
  gui::GuiWindow& window_;
};

}  // namespace qhv
