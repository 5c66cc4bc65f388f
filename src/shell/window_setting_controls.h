// The settings' view of the main window's controls, over the GUI layer's
// window: what the setting objects call to tick, fill, select, enable and
// write their controls from any thread.
#pragma once

#include "foundation/setting_classes.h"
#include "platform/gui/gui_window.h"

namespace qhv {

class WindowSettingControls final : public SettingControls {
 public:
  explicit WindowSettingControls(gui::GuiWindow& WINDOW) : window_(WINDOW) {}
  bool hasControl(uint16_t CONTROL_ID) const override { return window_.hasControl(CONTROL_ID); }
  void setChecked(uint16_t CONTROL_ID, bool CHECKED) override { window_.setChecked(CONTROL_ID, CHECKED); }
  void setText(uint16_t CONTROL_ID, const std::string& TEXT) override { window_.setText(CONTROL_ID, TEXT); }
  void setEntries(uint16_t CONTROL_ID, const std::vector<std::string>& ENTRIES, int SELECTED) override {
    window_.setItems(CONTROL_ID, ENTRIES);
    select(CONTROL_ID, SELECTED);
  }
  void select(uint16_t CONTROL_ID, int INDEX) override {
    window_.selectItem(CONTROL_ID, INDEX < 0 ? std::nullopt : std::optional<int>(INDEX));
  }
  void setEnabled(uint16_t CONTROL_ID, bool ENABLED) override { window_.enable(CONTROL_ID, ENABLED); }

 private:
  gui::GuiWindow& window_;
};

}  // namespace qhv
