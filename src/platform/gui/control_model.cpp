// The control model: the state of the main window's controls by id, under
// one lock, with the system's semantics for lists (reset and fill, select by
// index, case-blind prefix search, the text of a list is its selection).
#include "platform/gui/control_model.h"

#include <stdexcept>

#include <fmt/format.h>

namespace qhv::gui {

namespace {

char lf_lowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

bool gf_startsWithNoCase(std::string_view TEXT, std::string_view PREFIX) {
  if (PREFIX.size() > TEXT.size()) return false;
  for (std::size_t i = 0; i < PREFIX.size(); ++i)
    if (lf_lowerAscii(TEXT[i]) != lf_lowerAscii(PREFIX[i])) return false;
  return true;
}

void ControlModel::add(const ControlSpec& SPEC) {
  std::lock_guard lock(mutex_);
  if (controls_.count(SPEC.id) != 0) throw std::invalid_argument(fmt::format("control id {} exists already", SPEC.id));
  State state;
  state.spec = SPEC;
  state.enabled = SPEC.enabled;
  if (SPEC.kind == ControlKind::pushButton) state.text = SPEC.caption;
  controls_.emplace(SPEC.id, std::move(state));
  order_.push_back(SPEC.id);
}

ControlModel::State* ControlModel::find(ControlId ID) {
  const auto it = controls_.find(ID);
  return it == controls_.end() ? nullptr : &it->second;
}

const ControlModel::State* ControlModel::find(ControlId ID) const {
  const auto it = controls_.find(ID);
  return it == controls_.end() ? nullptr : &it->second;
}

bool ControlModel::contains(ControlId ID) const {
  std::lock_guard lock(mutex_);
  return find(ID) != nullptr;
}

std::optional<ControlModel::State> ControlModel::state(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr) return std::nullopt;
  return *s;
}

std::vector<ControlId> ControlModel::ids() const {
  std::lock_guard lock(mutex_);
  return order_;
}

bool ControlModel::setEnabled(ControlId ID, bool ENABLED) {
  std::lock_guard lock(mutex_);
  State* s = find(ID);
  if (s == nullptr) return false;
  s->enabled = ENABLED;
  return true;
}

bool ControlModel::setChecked(ControlId ID, bool CHECKED) {
  std::lock_guard lock(mutex_);
  State* s = find(ID);
  if (s == nullptr || s->spec.kind != ControlKind::checkBox) return false;
  s->checked = CHECKED;
  return true;
}

bool ControlModel::setItems(ControlId ID, std::vector<std::string> ITEMS) {
  std::lock_guard lock(mutex_);
  State* s = find(ID);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return false;
  s->items = std::move(ITEMS);
  s->selected.reset();
  return true;
}

bool ControlModel::select(ControlId ID, std::optional<int> INDEX) {
  std::lock_guard lock(mutex_);
  State* s = find(ID);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return false;
  if (INDEX && (*INDEX < 0 || *INDEX >= static_cast<int>(s->items.size()))) {
    s->selected.reset();
    return false;
  }
  s->selected = INDEX;
  return true;
}

bool ControlModel::setText(ControlId ID, std::string TEXT) {
  std::lock_guard lock(mutex_);
  State* s = find(ID);
  if (s == nullptr) return false;
  switch (s->spec.kind) {
    case ControlKind::checkBox:
      return false;
    case ControlKind::dropDownList:
      s->selected.reset();
      for (std::size_t i = 0; i < s->items.size(); ++i) {
        if (s->items[i] == TEXT) {
          s->selected = static_cast<int>(i);
          break;
        }
      }
      return true;
    case ControlKind::editField:
    case ControlKind::pushButton:
      s->text = std::move(TEXT);
      return true;
  }
  return false;
}

std::optional<bool> ControlModel::enabled(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr) return std::nullopt;
  return s->enabled;
}

std::optional<bool> ControlModel::checked(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr || s->spec.kind != ControlKind::checkBox) return std::nullopt;
  return s->checked;
}

std::optional<std::vector<std::string>> ControlModel::items(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr || s->spec.kind != ControlKind::dropDownList) return std::nullopt;
  return s->items;
}

std::optional<int> ControlModel::selected(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr) return std::nullopt;
  return s->selected;
}

std::optional<int> ControlModel::findItem(ControlId ID, std::string_view PREFIX, int AFTER) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr || s->items.empty()) return std::nullopt;
  const int count = static_cast<int>(s->items.size());
  const int start = (AFTER < -1 || AFTER >= count) ? 0 : AFTER + 1;
  for (int k = 0; k < count; ++k) {
    const int index = (start + k) % count;
    if (gf_startsWithNoCase(s->items[static_cast<std::size_t>(index)], PREFIX)) return index;
  }
  return std::nullopt;
}

std::optional<std::string> ControlModel::text(ControlId ID) const {
  std::lock_guard lock(mutex_);
  const State* s = find(ID);
  if (s == nullptr) return std::nullopt;
  switch (s->spec.kind) {
    case ControlKind::checkBox:
      return std::string();
    case ControlKind::dropDownList:
      return s->selected ? s->items[static_cast<std::size_t>(*s->selected)] : std::string();
    case ControlKind::editField:
    case ControlKind::pushButton:
      return s->text;
  }
  return std::string();
}

}  // namespace qhv::gui
