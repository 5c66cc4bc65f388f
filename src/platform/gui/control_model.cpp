// The control model: the state of the main window's controls by id, under
// one lock, with the system's semantics for lists (reset and fill, select by
// index, case-blind prefix search, the text of a list is its selection).
#include "platform/gui/control_model.h"

#include <stdexcept>

#include <fmt/format.h>

namespace qhv::gui {

namespace {

// Each control's state sits in a map by id, with the creation order in a separate vector. The
// public calls of the model hold the mutex for their whole body, look the control up through
// `find` and hand out copies, so no caller keeps a reference into the map. A stored selection is
// always a valid index into the entries: replacing the entries clears it, and the setters store
// only indexes they have checked or found.
char lf_lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool gf_startsWithNoCase(std::string_view text, std::string_view prefix) {
  // This check keeps `text[i]` in range below. An empty prefix passes it, skips the loop and
  // matches.
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lf_lowerAscii(text[i]) != lf_lowerAscii(prefix[i])) return false;
  return true;
}

void ControlModel::add(const ControlSpec& spec) {
  std::lock_guard lock(mutex_);
  // Thrown before either container changes, so a duplicate id leaves the first control as it was.
  if (controls_.count(spec.id) != 0) throw std::invalid_argument(fmt::format("control id {} exists already", spec.id));
  State state;
  state.spec = spec;
  state.enabled = spec.enabled;
  // Only a push button takes its caption as text; the other kinds start with empty text.
  if (spec.kind == ControlKind::pushButton) state.text = spec.caption;
  controls_.emplace(spec.id, std::move(state));
  order_.push_back(spec.id);
}

// The caller must hold `mutex_`, which is not recursive, so locking it here again would be an
// error. The pointer may be used only while that lock is held.
ControlModel::State* ControlModel::find(ControlId id) {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const ControlModel::State* ControlModel::find(ControlId id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

bool ControlModel::contains(ControlId id) const {
  std::lock_guard lock(mutex_);
  return find(id) != nullptr;
}

std::optional<ControlModel::State> ControlModel::state(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr) return std::nullopt;
  // Copied under the lock, so the fields belong to one moment.
  return *s;
}

std::vector<ControlId> ControlModel::ids() const {
  std::lock_guard lock(mutex_);
  return order_;
}

bool ControlModel::setEnabled(ControlId id, bool enabled) {
  std::lock_guard lock(mutex_);
  State* s = find(id);
  if (s == nullptr) return false;
  s->enabled = enabled;
  return true;
}

bool ControlModel::setChecked(ControlId id, bool checked) {
  std::lock_guard lock(mutex_);
  State* s = find(id);
  if (s == nullptr || s->spec.kind != ControlKind::checkBox) return false;
  s->checked = checked;
  return true;
}

bool ControlModel::setItems(ControlId id, std::vector<std::string> items) {
  std::lock_guard lock(mutex_);
  State* s = find(id);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return false;
  s->items = std::move(items);
  // An old index could lie past the end of a shorter list or point at a different entry.
  s->selected.reset();
  return true;
}

bool ControlModel::select(ControlId id, std::optional<int> index) {
  std::lock_guard lock(mutex_);
  State* s = find(id);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return false;
  if (index && (*index < 0 || *index >= static_cast<int>(s->items.size()))) {
    // Unlike the other refusals this one changes state: with three entries, index 3 clears the
    // selection and returns false.
    s->selected.reset();
    return false;
  }
  s->selected = index;
  return true;
}

bool ControlModel::setText(ControlId id, std::string text) {
  std::lock_guard lock(mutex_);
  State* s = find(id);
  if (s == nullptr) return false;
  switch (s->spec.kind) {
    case ControlKind::checkBox:
      return false;
    case ControlKind::dropDownList:
      // Cleared first, so a text that equals no entry leaves nothing selected, yet the call
      // returns true. The comparison is exact, case included, and the first duplicate wins: "B" in
      // A, B, B selects 1.
      s->selected.reset();
      for (std::size_t i = 0; i < s->items.size(); ++i) {
        if (s->items[i] == text) {
          s->selected = static_cast<int>(i);
          break;
        }
      }
      return true;
    case ControlKind::editField:
    case ControlKind::pushButton:
      s->text = std::move(text);
      return true;
  }
  return false;
}

std::optional<bool> ControlModel::enabled(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr) return std::nullopt;
  return s->enabled;
}

std::optional<bool> ControlModel::checked(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr || s->spec.kind != ControlKind::checkBox) return std::nullopt;
  return s->checked;
}

std::optional<std::vector<std::string>> ControlModel::items(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return std::nullopt;
  return s->items;
}

std::optional<int> ControlModel::selected(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr) return std::nullopt;
  // The kind is not checked, so nullopt can mean an unknown id, another kind of control or a list
  // without a selection.
  return s->selected;
}

std::optional<int> ControlModel::findItem(ControlId id, std::string_view prefix, int after) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  // Controls that are not lists have no entries and end here too.
  if (s == nullptr || s->items.empty()) return std::nullopt;
  const int count = static_cast<int>(s->items.size());
  // With four entries, `after` 2 gives start 3 and the order 3, 0, 1, 2, so the entry at `after`
  // is tried last and can be found again. `after` 3 gives start 4, which the modulo turns into 0.
  const int start = (after < -1 || after >= count) ? 0 : after + 1;
  for (int k = 0; k < count; ++k) {
    const int index = (start + k) % count;
    if (gf_startsWithNoCase(s->items[static_cast<std::size_t>(index)], prefix)) return index;
  }
  return std::nullopt;
}

std::optional<std::string> ControlModel::text(ControlId id) const {
  std::lock_guard lock(mutex_);
  const State* s = find(id);
  if (s == nullptr) return std::nullopt;
  switch (s->spec.kind) {
    case ControlKind::checkBox:
      return std::string();
    case ControlKind::dropDownList:
      // No range check is needed because the stored selection always fits the current entries.
      return s->selected ? s->items[static_cast<std::size_t>(*s->selected)] : std::string();
    case ControlKind::editField:
    case ControlKind::pushButton:
      return s->text;
  }
  return std::string();
}

}  // namespace qhv::gui
