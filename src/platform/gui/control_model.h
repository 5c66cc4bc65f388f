// The state of every control of the main window, keyed by its 16-bit id:
// enabled, ticked, text, list entries and selection. It is the one owner of
// that state: any thread reads it here without waiting for the GUI thread,
// and the backends copy it into their widgets on the GUI thread. Every call
// is safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gui/gui_types.h"

namespace qhv::gui {

class ControlModel {
 public:
  struct State {
    ControlSpec spec;
    bool enabled = true;
    bool checked = false;
    std::string text;  // an edit field's text, a push button's caption
    std::vector<std::string> items;
    std::optional<int> selected;
  };

  // Throws std::invalid_argument when the id is taken.
  void add(const ControlSpec& spec);
  bool contains(ControlId id) const;
  std::optional<State> state(ControlId id) const;
  // The ids in creation order.
  std::vector<ControlId> ids() const;

  // Each setter returns whether the control exists and is of a kind that
  // takes the change; nothing changes otherwise.
  bool setEnabled(ControlId id, bool enabled);
  // Check boxes only.
  bool setChecked(ControlId id, bool checked);
  // Drop-down lists only: the entries replace the old ones, nothing selected.
  bool setItems(ControlId id, std::vector<std::string> items);
  // Drop-down lists only: no selection for nullopt; an index outside the
  // entries leaves nothing selected and returns false.
  bool select(ControlId id, std::optional<int> index);
  // Edit field: its text. Push button: its caption. Drop-down list: selects
  // the entry equal to text, or nothing when no entry is. Not check boxes.
  bool setText(ControlId id, std::string text);

  std::optional<bool> enabled(ControlId id) const;
  std::optional<bool> checked(ControlId id) const;
  std::optional<std::vector<std::string>> items(ControlId id) const;
  std::optional<int> selected(ControlId id) const;
  // The first entry after after (-1: from the top) that begins with prefix,
  // ignoring ASCII case, wrapping round to the top; an empty prefix matches
  // every entry.
  std::optional<int> findItem(ControlId id, std::string_view prefix, int after = -1) const;
  // Edit field and push button: their text; drop-down list: the selected
  // entry's text, empty without a selection; check box: empty.
  std::optional<std::string> text(ControlId id) const;

 private:
  State* find(ControlId id);
  const State* find(ControlId id) const;

  mutable std::mutex mutex_;
  std::unordered_map<ControlId, State> controls_;
  std::vector<ControlId> order_;
};

// True when text begins with prefix, ignoring ASCII case.
bool gf_startsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace qhv::gui
