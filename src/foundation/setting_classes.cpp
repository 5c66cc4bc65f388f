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

std::atomic<SettingControls*> installedControls{nullptr};

// The installed controls when they hold CONTROL_ID; nullptr otherwise. LOG_MISSING
// writes the line of a control that the window should have but does not.
SettingControls* lf_controlsFor(uint16_t CONTROL_ID, bool LOG_MISSING) {
  SettingControls* controls = installedControls.load();
  if (!controls) return nullptr;
  if (!controls->hasControl(CONTROL_ID)) {
    if (LOG_MISSING) gf_log(fmt::format("GetDlgItem failed for ID {}", CONTROL_ID));
    return nullptr;
  }
  return controls;
}

std::string lf_choiceText(int32_t CHOICE) { return fmt::format("{}", CHOICE); }
std::string lf_choiceText(float CHOICE) { return gf_floatText(CHOICE); }

bool lf_startsWithIgnoringCase(std::string_view TEXT, std::string_view PREFIX) {
  if (PREFIX.size() > TEXT.size()) return false;
  return std::equal(PREFIX.begin(), PREFIX.end(), TEXT.begin(), [](char A, char B) {
    return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
  });
}

}  // namespace

std::string GuardedText::get() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void GuardedText::set(std::string TEXT) {
  std::lock_guard lock(mutex_);
  text_ = std::move(TEXT);
}

bool GuardedText::empty() const {
  std::lock_guard lock(mutex_);
  return text_.empty();
}

bool GuardedText::operator==(std::string_view TEXT) const {
  std::lock_guard lock(mutex_);
  return text_ == TEXT;
}

TextChoices::TextChoices(std::vector<std::string> TEXTS)
    : texts_(std::make_shared<const std::vector<std::string>>(std::move(TEXTS))) {}

std::shared_ptr<const std::vector<std::string>> TextChoices::snapshot() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

void TextChoices::replace(std::vector<std::string> TEXTS) {
  auto fresh = std::make_shared<const std::vector<std::string>>(std::move(TEXTS));
  std::lock_guard lock(mutex_);
  texts_ = std::move(fresh);
}

void gf_setSettingControls(SettingControls* CONTROLS) { installedControls.store(CONTROLS); }
SettingControls* gf_settingControls() { return installedControls.load(); }

void BoolParameter::log() const {
  gf_logUnlessStopping(fmt::format("{}={}", name, value.load() ? "true" : "false"));
}

void IntParameter::log() const { gf_logUnlessStopping(fmt::format("{}={}", name, value.load())); }

int32_t IntParameter::clamped(int64_t NUMBER) const {
  return static_cast<int32_t>(std::clamp<int64_t>(NUMBER, minimumValue, maximumValue));
}

void StringParameter::log() const {
  if (logging == TextLogging::hidden) {
    gf_logUnlessStopping(fmt::format("{}=(not shown)", name));
    return;
  }
  gf_logUnlessStopping(fmt::format("{}=\"{}\"", name, value.get()));
}

bool ParameterControl::hasWindow() const { return lf_controlsFor(controlId, false) != nullptr; }

void ParameterControl::enable(bool ENABLED) const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setEnabled(controlId, ENABLED);
}

void CheckBoxParameter::showValue() const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setChecked(controlId, value.load());
}

template <class NumberParameter>
int BasicComboParameter<NumberParameter>::choiceIndex(ValueType VALUE) const {
  const auto found = std::find(choices.begin(), choices.end(), VALUE);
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

template class BasicComboParameter<IntParameter>;
template class BasicComboParameter<FloatParameter>;

void EditParameter::showValue() const {
  if (auto* controls = lf_controlsFor(controlId, false)) controls->setText(controlId, value.get());
}

void StringComboParameter::fillComboBox() const {
  auto* controls = lf_controlsFor(controlId, false);
  if (!controls) return;
  const auto entries = choices->snapshot();
  const std::string wanted = value.get();
  const auto found = std::find_if(entries->begin(), entries->end(),
                                  [&](const std::string& ENTRY) { return lf_startsWithIgnoringCase(ENTRY, wanted); });
  controls->setEntries(controlId, *entries, found == entries->end() ? -1 : static_cast<int>(found - entries->begin()));
}

void setControlValue(const ComboParameter& PARAMETER) {
  if (auto* controls = lf_controlsFor(PARAMETER.controlId, true))
    controls->select(PARAMETER.controlId, PARAMETER.choiceIndex(PARAMETER.value.load()));
}

void setControlText(const EditParameter& PARAMETER) {
  if (auto* controls = lf_controlsFor(PARAMETER.controlId, true))
    controls->setText(PARAMETER.controlId, PARAMETER.value.get());
}

void enableControl(const ParameterControl& CONTROL) { CONTROL.enable(true); }

}  // namespace qhv
