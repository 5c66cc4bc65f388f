// The setting classes' own operations: the guarded texts, the log lines of
// the values, and the control operations that go through the installed
// `SettingControls`. The file operations of the classes are in
// settings_store.cpp.
#include "foundation/setting_classes.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"

namespace qhv {

namespace {

// Not owned here. It is atomic because settings may be shown from other threads than the one that
// installs the controls.
std::atomic<SettingControls*> installedControls{nullptr};

// The installed controls when they hold controlId; nullptr otherwise. logMissing
// writes the line of a control that the window should have but does not.
SettingControls* lf_controlsFor(uint16_t controlId, bool logMissing) {
  // Loaded once, so the null test, the lookup and the caller's use all work on the same object
  // even if another is installed meanwhile.
  SettingControls* controls = installedControls.load();
  if (!controls) return nullptr;
  if (!controls->hasControl(controlId)) {
    if (logMissing) gf_log(fmt::format("GetDlgItem failed for ID {}", controlId));
    return nullptr;
  }
  return controls;
}

std::string lf_choiceText(int32_t choice) { return fmt::format("{}", choice); }
// Hours of the fit choices: "1.0", "1.5", ... as the list shows them.
std::string lf_choiceText(float choice) { return fmt::format("{:.1f}", choice); }

bool lf_startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // Keeps std::equal from reading past the end of text, as it is given only the start of the
  // second range. An empty prefix passes and matches every text.
  if (prefix.size() > text.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char above 127 can have.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string GuardedText::get() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so a later set() cannot change what the caller
  // holds.
  return text_;
}

void GuardedText::set(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

bool GuardedText::empty() const {
  std::lock_guard lock(mutex_);
  return text_.empty();
}

bool GuardedText::operator==(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return text_ == text;
}

TextChoices::TextChoices(std::vector<std::string> texts)
    : texts_(std::make_shared<const std::vector<std::string>>(std::move(texts))) {}

// Copies only the shared pointer, not the texts. A reader's list therefore stays alive after
// replace() has put another in its place.
std::shared_ptr<const std::vector<std::string>> TextChoices::snapshot() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

void TextChoices::replace(std::vector<std::string> texts) {
  // Built before the lock is taken, so readers are not held up while memory is allocated for the
  // new list.
  auto fresh = std::make_shared<const std::vector<std::string>>(std::move(texts));
  std::lock_guard lock(mutex_);
  texts_ = std::move(fresh);
}

void gf_setSettingControls(SettingControls* controls) { installedControls.store(controls); }
SettingControls* gf_settingControls() { return installedControls.load(); }

void BoolParameter::log() const {
  gf_logUnlessStopping(fmt::format("{}={}", name, value.load() ? "true" : "false"));
}

void IntParameter::log() const { gf_logUnlessStopping(fmt::format("{}={}", name, value.load())); }

// Takes 64 bits so that a number too large for int32_t is limited before it is narrowed: with
// bounds 0 and 100, 5000000000 gives 100 rather than a wrapped value. The minimum must not exceed
// the maximum.
int32_t IntParameter::clamped(int64_t number) const {
  return static_cast<int32_t>(std::clamp<int64_t>(number, minimumValue, maximumValue));
}

void StringParameter::log() const {
  if (logging == TextLogging::hidden) {
    gf_logUnlessStopping(fmt::format("{}=(not shown)", name));
    return;
  }
  gf_logUnlessStopping(fmt::format("{}=\"{}\"", name, value.get()));
}

bool ParameterControl::hasWindow() const { return lf_controlsFor(controlId, false) != nullptr; }

void ParameterControl::enable(bool enabled) const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setEnabled(controlId, enabled);
}

void CheckBoxParameter::showValue() const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setChecked(controlId, value.load());
}

template <class NumberParameter>
int BasicComboParameter<NumberParameter>::choiceIndex(ValueType wanted) const {
  // Exact comparison, for floats too: with the choices 1.0, 1.5 and 2.0, the value 1.5 gives index
  // 1 and 1.7 gives -1, which clears the selection.
  const auto found = std::find(choices.begin(), choices.end(), wanted);
  return found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
}

template <class NumberParameter>
std::vector<std::string> BasicComboParameter<NumberParameter>::choiceTexts() const {
  std::vector<std::string> texts;
  texts.reserve(choices.size());
  for (const ValueType choice : choices) texts.push_back(lf_choiceText(choice));
  return texts;
}

template <class NumberParameter>
void BasicComboParameter<NumberParameter>::fillComboBox() const {
  if (auto* controls = lf_controlsFor(controlId, false))
    controls->setEntries(controlId, choiceTexts(), choiceIndex(this->value.load()));
}

template <class NumberParameter>
void BasicComboParameter<NumberParameter>::showValue() const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->select(controlId, choiceIndex(this->value.load()));
}

// The template's member bodies are in this file and the header declares both instantiations
// extern, so a combo of another number type needs its own line here to link.
template class BasicComboParameter<IntParameter>;
template class BasicComboParameter<FloatParameter>;

void EditParameter::showValue() const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setText(controlId, value.get());
}

void StringComboParameter::fillComboBox() const {
  auto* controls = lf_controlsFor(controlId, false);
  if (!controls) return;
  // One snapshot serves both the search and the entries handed over. With two, a refill in between
  // could make the index point at a different callsign.
  const auto entries = choices->snapshot();
  const std::string wanted = value.get();
  // The first match wins, so the order of the list matters: for "baw" and the entries "AFR12",
  // "BAW123", "BAW9" the index is 1.
  const auto found = std::find_if(entries->begin(), entries->end(),
                                  [&](const std::string& entry) { return lf_startsWithIgnoringCase(entry, wanted); });
  controls->setEntries(controlId, *entries, found == entries->end() ? -1 : static_cast<int>(found - entries->begin()));
}

void setControlValue(const ComboParameter& parameter) {
  // Unlike showValue(), this passes true, so a control missing from an installed window is logged.
  // Without installed controls it stays silent in both cases.
  if (auto* controls = lf_controlsFor(parameter.controlId, true))
    controls->select(parameter.controlId, parameter.choiceIndex(parameter.value.load()));
}

void setControlText(const EditParameter& parameter) {
  if (auto* controls = lf_controlsFor(parameter.controlId, true))
    controls->setText(parameter.controlId, parameter.value.get());
}

void enableControl(const ParameterControl& control) { control.enable(true); }

}  // namespace qhv
