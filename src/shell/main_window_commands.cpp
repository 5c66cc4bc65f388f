// The commands of the main window's controls.
#include "shell/main_window_commands.h"

#include <cmath>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "platform/gui/canvas.h"
#include "platform/shell_open.h"
#include "platform/utf_convert.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/exit_reasons.h"
#include "shell/install_path.h"
#include "shell/run_loop.h"
#include "shell/run_services.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "shell/window_link.h"

namespace qhv {

namespace {

// Used in three places that have to agree: the Initial Load Only notice, the run's countdown and
// the countdown shown in the window.
constexpr int parkingRenewal_MIN = 20;

// Only the ASCII letters a to z change. All other bytes, those of multi-byte UTF-8 characters
// included, pass through, so the text keeps its length and stays as valid as it was: "klm12é"
// becomes "KLM12é".
std::string lf_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The number of characters (code points) of a typed text.
std::size_t lf_characters(std::string_view text) { return gui::gf_utf8Length(gf_validUtf8(text)); }

void lf_status(std::string_view text) { gf_setStatus(text, false); }

// A change that only needs a new start: restart now while RealTraffic has not
// connected in this run, else announce it for the next start.
void lf_scanAtNextStart(const char* what) {
  if (gf_run().inStartUp) {
    gf_setStatus(fmt::format("Your {} will be scanned", what), true);
    gf_stopRun(ExitReason::newSettings, checkBoxDelay_S);
    return;
  }
  // One line of the status band: the whole text fits its 874 pixels.
  const char* advice = std::string_view(what) == "liveries" ? "AI aircraft" : "airports";
  // The word itself selects the advice, so only exactly "liveries" gets "AI aircraft"; any other
  // word gets "airports".
  lf_status(fmt::format("Your {} will be scanned at the next start of {} (worth it after adding or removing {})", what,
                        productName, advice));
}

// The effect of a check box that was just turned on (or off).
void lf_checkBoxEffect(const CheckBoxParameter& box, bool on) {
  // The box is recognised by its address, as each setting is one global object. onCheckBox has
  // stored and saved the new value before this runs. A box without a branch here has no further
  // effect, and the status line then stays as it was.
  auto& services = gf_services();
  if (&box == &LIG_PRIORITIZE) {
    on ? lf_status("Liveries, for airl+model, in lower lfolders that are already available will be skipped")
       : gf_clearStatus();
  } else if (&box == &COLLISION_LIVE_PARKED_GND) {
    // For the collision boxes the warning belongs to the off state, so the two arms are the other
    // way round than for the notices above.
    on ? gf_clearStatus()
       : lf_status("Be aware, live aircraft may collide with (run through) static parked on the ground");
  } else if (&box == &COLLISION_USER_GND) {
    on ? gf_clearStatus()
       : lf_status("Be aware, user aircraft may collide with (run through) live aircraft and static parked on the ground");
  } else if (&box == &COLLISION_USER_AIR) {
    on ? gf_clearStatus() : lf_status("Be aware, user aircraft may collide with (run through) live aircraft in the air");
  } else if (&box == &INITIAL_LOAD_ONLY) {
    on ? lf_status(fmt::format(
             "Initial Load Only: static parked aircraft are generated once, no renewal every {} minutes",
             parkingRenewal_MIN))
       : gf_clearStatus();
  } else if (&box == &ALWAYS_ON_TOP) {
    if (on) lf_status(fmt::format("{}'s window will remain visible", productName));
    else gf_clearStatus();
    gf_setWindowTopmost(on);
  } else if (&box == &SUPPRESS_STUB) {
    on ? lf_status("Exclude FSLTL-liveries titles ending with _STUB from scan") : gf_clearStatus();
  } else if (&box == &GUID_CHANGES) {
    on ? gf_clearStatus()
       : lf_status("Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc!");
  } else if (&box == &AEROWINX) {
    on ? lf_status(fmt::format("Note: This mode is for Aerowinx users only, please re-start {}", productName))
       : gf_clearStatus();
  } else if (&box == &AUTO_RANGE) {
    if (on) {
      // Auto range takes over the radius: its choice box is disabled, the minimum height enabled,
      // and the current radius handed to gf_setRunStartRange before the request goes out.
      RANGE.enable(false);
      AR_ABOVE_HEIGHT.enable(true);
      gf_setRunStartRange(RANGE.value);
      gf_run().reqAutoRange = true;  // the control thread owns what the range is taken from
    } else {
      RANGE.enable(true);
      AR_ABOVE_HEIGHT.enable(false);
      // The radius comes back from gf_runStartRange, not from what auto range last used. The
      // setting is filled first because gf_setRange and the control both take their value from it.
      RANGE.value = gf_runStartRange();
      gf_setRange(RANGE.value);
      setControlValue(RANGE);
      gf_clearStatus();
    }
  } else if (&box == &SCAN_LIVERIES) {
    if (!on) {
      gf_clearStatus();
    } else {
      // Only in start-up, where the next call restarts the run at once. Later the scan waits for
      // the next start, so the indexes are left alone. Clearing comes first because that call
      // already stops the run.
      if (gf_run().inStartUp) services.liveries->clearLiveryIndexes();
      lf_scanAtNextStart("liveries");
    }
  } else if (&box == &SCAN_AIRPORTS) {
    on ? lf_scanAtNextStart("airports") : gf_clearStatus();
  } else if (&box == &NAV_LIGHTS_WHILE_PARKED) {
    // Turning the box off is a request as well, sent as 0.
    gf_run().reqParkedNavLights = on ? 1 : 0;  // the aircraft belong to the control thread
  } else if (&box == &AIRBORNE_ONLY) {
    on ? lf_status("Be aware, airborne live traffic only!  (greater than 300 ft above ground ...)") : gf_clearStatus();
  }
}

// Called after a rejected or repeated entry: the field shows the stored value again in place of
// what was typed.
void lf_showField(const EditParameter& field) { field.showValue(); }

}  // namespace

// The groups are asked in turn until one knows the id. If a command throws, the assignment does
// not happen and false is returned, even though part of the command may have taken effect. The
// repaint follows in every case, also for an unknown id.
bool lf_HandleWMCOMMAND(gui::GuiWindow& window, uint16_t controlId) {
  bool handled = false;
  try {
    handled = onButton(window, controlId) || onCheckBox(window, controlId) || onChoice(window, controlId);
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception {}", "lf_HandleWMCOMMAND", e.what()));
  }
  // A command changes what labels show (a colour that follows a setting, a
  // row greyed with its control), so the control panel is painted again.
  gf_invalidateBand(Band::controlPanel);
  return handled;
}

// The new state is worked out here as the opposite of what the control shows, then written back to
// it, so the control must not toggle itself as well. If its state cannot be read, the stored value
// is toggled instead. Saving comes before the effect because the effect may stop the run for a
// restart.
bool onCheckBox(gui::GuiWindow& window, uint16_t controlId) {
  const auto* setting = gf_findShownSetting(controlId);
  if (!setting || !std::holds_alternative<CheckBoxParameter*>(*setting)) return false;
  auto& box = *std::get<CheckBoxParameter*>(*setting);
  const bool on = !window.isChecked(controlId).value_or(box.value);
  window.setChecked(controlId, on);
  box.value = on;
  gf_saveBoolParameter(box);
  lf_checkBoxEffect(box, on);
  return true;
}

// Serves integer lists, float lists and the callsign list. True means that the control belongs to
// this group, not that something changed: a missing or out-of-range selection also returns true.
bool onChoice(gui::GuiWindow& window, uint16_t controlId) {
  const auto* setting = gf_findShownSetting(controlId);
  if (!setting) return false;
  const auto index = window.selectedItem(controlId);
  if (auto* combo = std::get_if<ComboParameter*>(setting)) {
    if (!index) return true;
    auto& p = **combo;
    // The sign is tested before the cast, as a negative index would turn into a huge size_t. With
    // 5 choices, 0 to 4 pass.
    if (*index < 0 || static_cast<size_t>(*index) >= p.choices.size()) return true;
    p.value = p.clamped(p.choices[static_cast<size_t>(*index)]);
    gf_saveIntParameter(p);
    if (&p == &RANGE) gf_setRange(p.value);
    if (&p == &MAX_LIVE_SEL) {
      // gf_setSavedMaxLive gets the choice only while no park airport is loaded; the request to
      // limit the live count goes out either way.
      if (!gf_run().parkAirportLoaded) gf_setSavedMaxLive(p.value);
      gf_run().reqLimitLiveCount = p.value.load();
    }
    return true;
  }
  if (auto* floats = std::get_if<FloatComboParameter*>(setting)) {
    if (!index) return true;
    auto& p = **floats;
    if (*index < 0 || static_cast<size_t>(*index) >= p.choices.size()) return true;
    p.value = p.choices[static_cast<size_t>(*index)];
    // MAX_FIT counts half hours from zero: 0.5 gives 0, 1.0 gives 1, 2.5 gives 4. Rounding keeps
    // an inexact float from falling one step too low. Any float choice box handled here writes
    // MAX_FIT.
    MAX_FIT.value = MAX_FIT.clamped(std::lround(p.value * 2.0f) - 1);
    gf_saveIntParameter(MAX_FIT);
    return true;
  }
  if (std::holds_alternative<StringComboParameter*>(*setting)) {
    if (!index) return true;
    const std::string callsign = window.text(controlId).value_or("");
    // Choosing the same callsign again changes nothing, the block button included.
    if (callsign != CALLSIGN_2_OBJECTID.value.get()) {
      CALLSIGN_2_OBJECTID.value = callsign;
      gf_invalidateBand(Band::controlPanel);
      // Blocking is offered only while nothing can be unblocked, so one callsign is blocked at a
      // time. An unreadable button state counts as not enabled.
      BLOCK_BUTTON.enable(!window.isEnabled(UNBLOCK_BUTTON.controlId).value_or(false));
    }
    return true;
  }
  return false;
}

// Work on aircraft and parking is not done here but left as request flags in the run state. A
// button whose request is pending is mostly disabled at once, so that it is not sent twice.
bool onButton(gui::GuiWindow& window, uint16_t controlId) {
  auto& run = gf_run();
  if (controlId == UNBLOCK_BUTTON.controlId) {
    if (!BLOCK_CALLSIGN.value.empty())
      unblockCallsign();
    else
      lf_status("Nothing to block or unblock...");
    // A callsign still chosen in the list can be blocked again right away.
    BLOCK_BUTTON.enable(!CALLSIGN_2_OBJECTID.value.empty());
  } else if (controlId == CS_OID_BUTTON.controlId) {
    run.reqCallsignChoices = true;
    BLOCK_BUTTON.enable(false);
  } else if (controlId == BLOCK_BUTTON.controlId) {
    // The chosen callsign is read before the reset of the choice is requested; the other way round
    // it could already be gone.
    blockCallsign(CALLSIGN_2_OBJECTID.value.get());
    run.reqResetCallsignChoice = true;
    BLOCK_BUTTON.enable(false);
  } else if (controlId == REREAD_BUTTON.controlId) {
    run.reqReRead = true;
    REREAD_BUTTON.enable(false);
    DESTINATION.enable(false);
  } else if (controlId == FLUSH_STATIC_BUTTON.controlId) {
    lf_status("All static parked aircraft will be removed ...");
    run.reqRemoveAllStatic = true;
    FLUSH_STATIC_BUTTON.enable(false);
  } else if (controlId == TBLO_BUTTON.controlId) {
    if (!gf_openFolderOf(std::filesystem::absolute("tblo/tblo.zip")))
      window.messageBox("Could not open File Explorer at tblo.zip.", MessageIcon::warning);
  } else if (controlId == NOW_BUTTON.controlId) {
    // Still true, since the id is this button's, even when there is no parking to renew.
    if (!run.parkAirportLoaded) return true;
    if (INITIAL_LOAD_ONLY.value) {
      gf_clearStatus();
      return true;
    }
    requestParkingUpdate();
    // The full period starts again: with 7 minutes left, the countdown goes back to 20. The shown
    // value is set along with it, so the repaint does not show the old one.
    run.parkingCountdown_MIN = parkingRenewal_MIN;
    gf_display().parkingCountdownShown = parkingRenewal_MIN;
    gf_invalidateBand(Band::controlPanel);
  } else {
    return false;
  }
  return true;
}

// The old status is cleared before the handler runs, so that a message set by the handler stays. A
// handler that throws is logged and the key still counts as handled.
bool onEditFieldEnter(gui::GuiWindow& window, uint16_t controlId) {
  const std::string text = window.text(controlId).value_or("");
  try {
    gf_clearStatus();
    if (controlId == BLOCK_CALLSIGN.controlId)
      onBlockCallsignEntered(text);
    else if (controlId == DESTINATION.controlId)
      onDestinationEntered(text);
    else if (controlId == ALL_INSTALL_PATH.controlId)
      onInstallPathEntered(text);
    else
      return false;
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception {}", "editFieldProc", e.what()));
  }
  return true;
}

void onBlockCallsignEntered(std::string_view text) {
  if (text.empty()) {
    if (!BLOCK_CALLSIGN.value.empty()) unblockCallsign();
    return;
  }
  // Characters are counted, not bytes, so an accented letter counts once. Lengths 4 to 8 pass; 3
  // and 9 are refused and the old callsign stays blocked.
  const std::size_t characters = lf_characters(text);
  if (characters < 4 || characters > 8) {
    gf_setStatus(fmt::format("callsign '{}' is not valid", text), true);
    lf_showField(BLOCK_CALLSIGN);
    return;
  }
  const std::string callsign = lf_upper(text);
  // Compared after the change to capitals, so "klm123" is found equal to a stored "KLM123".
  if (BLOCK_CALLSIGN.value == callsign) {
    gf_setStatus(fmt::format("callsign '{}' was already set ...", callsign), true);
    lf_showField(BLOCK_CALLSIGN);
    return;
  }
  // A typed callsign that is also the one chosen in the list resets that choice, as the block
  // button does.
  if (CALLSIGN_2_OBJECTID.value == callsign) gf_run().reqResetCallsignChoice = true;
  blockCallsign(callsign);
}

// The flag is set last, so the control thread finds the new callsign already stored when it sees
// the request.
void blockCallsign(const std::string& callsign) {
  gf_setStringParameter(BLOCK_CALLSIGN, callsign);
  BLOCK_CALLSIGN.showValue();
  UNBLOCK_BUTTON.enable(true);
  gf_run().reqRemoveBlockedCallsign = true;
}

void unblockCallsign() {
  // Copied before the setting is emptied, because the message below still names it.
  const std::string old = BLOCK_CALLSIGN.value.get();
  if (old.empty()) return;
  gf_setStringParameter(BLOCK_CALLSIGN, "");
  BLOCK_CALLSIGN.showValue();
  UNBLOCK_BUTTON.enable(false);
  gf_setStatus(fmt::format("no more blocking of live aircraft '{}'", old), true);
}

void onDestinationEntered(std::string_view text) {
  if (text.empty()) {
    DESTINATION.value = std::string();
    REREAD_BUTTON.enable(true);
    gf_setStatus("destination set to empty", true);
    return;
  }
  if (lf_characters(text) != 4) {
    gf_setStatus(fmt::format("destination '{}' is not valid", text), true);
    lf_showField(DESTINATION);
    return;
  }
  const std::string code = lf_upper(text);
  if (DESTINATION.value == code) {
    gf_setStatus(fmt::format("destination '{}' was already set ...", code), true);
    lf_showField(DESTINATION);
    return;
  }
  // The setting changes only when the airport is known; otherwise the former destination stays and
  // is shown again.
  if (const auto position = gf_services().startup->airportPosition(code)) {
    setDestination(code, *position);
    return;
  }
  gf_setStatus(fmt::format("destination '{}' is unknown ...", code), true);
  lf_showField(DESTINATION);
}

// Expects a code already in capitals and checked, with the position that belongs to it. Both
// travel in one request, so the control thread cannot pair the code with another airport's
// position.
void setDestination(const std::string& code, const LatLon& position) {
  gf_setStringParameter(DESTINATION, code);
  DESTINATION.showValue();
  gf_setStatus(fmt::format("New destination: {}", code), true);
  // The park airports belong to the control thread, which touches it.
  gf_run().requestParkAirportTouch({code, position});
  REREAD_BUTTON.enable(false);
}

}  // namespace qhv
