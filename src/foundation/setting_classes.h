// The classes of the program's settings: one object per setting with its name
// (the key in parameters.xml), its default, its bounds or choices and its
// current value, and for the settings the main window shows the id, row and
// label of their control. Values are handed between threads safely: scalars
// are atomics, texts sit behind a lock and are read as copies, and the
// callsign choice list is replaced whole and read as a snapshot. Controls are
// reached through the `SettingControls` interface that the main window
// installs; until it does, every control operation does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace qhv {

// A text that one thread may change while others read it. Readers get a
// copy; nobody ever sees a text half written.
class GuardedText {
 public:
  GuardedText() = default;
  explicit GuardedText(std::string text) : text_(std::move(text)) {}
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  std::string get() const;
  void set(std::string text);
  bool empty() const;

  GuardedText& operator=(std::string text) {
    set(std::move(text));
    return *this;
  }
  operator std::string() const { return get(); }
  bool operator==(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A list of texts that one thread refills while others read it: it is
// replaced whole, and readers take a snapshot that stays valid and unchanged.
class TextChoices {
 public:
  explicit TextChoices(std::vector<std::string> texts);
  std::shared_ptr<const std::vector<std::string>> snapshot() const;
  void replace(std::vector<std::string> texts);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<std::string>> texts_;
};

// The controls of the main window as the settings see them, keyed by control
// id. The main window implements it and installs it with
// gf_setSettingControls once its controls exist. Every function may be called
// from any thread and must not wait for the GUI thread; the settings store
// calls them while it holds its mutex, so they must not save settings.
class SettingControls {
 public:
  virtual ~SettingControls() = default;
  // True once the main window has created a control with this id.
  virtual bool hasControl(uint16_t controlId) const = 0;
  virtual void setChecked(uint16_t controlId, bool checked) = 0;
  // The text of an edit field.
  virtual void setText(uint16_t controlId, const std::string& text) = 0;
  // Replaces the entries of a drop-down list and selects the entry at
  // selected (none when it is -1).
  virtual void setEntries(uint16_t controlId, const std::vector<std::string>& entries, int selected) = 0;
  // Selects the entry at index of a drop-down list (none when it is -1).
  virtual void select(uint16_t controlId, int index) = 0;
  virtual void setEnabled(uint16_t controlId, bool enabled) = 0;
};

// Installs the controls (nullptr: none, every control operation does
// nothing). The object must outlive its installation.
void gf_setSettingControls(SettingControls* controls);
SettingControls* gf_settingControls();

class Parameter {
 public:
  explicit Parameter(std::string name) : name(std::move(name)) {}
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;
  virtual ~Parameter() = default;

  // The file operations (removeFromFile, read, appendDefault) belong to the
  // settings store and are defined there.

  // Takes the parameter out of parameters.xml; false when the file does not
  // load, has no root `parameters` or holds no such parameter.
  bool removeFromFile() const;

  // The key in parameters.xml, or the caption of a button.
  const std::string name;
};

class BoolParameter : public Parameter {
 public:
  BoolParameter(std::string name, bool byDefault)
      : Parameter(std::move(name)), defaultValue(byDefault), minimumValue(byDefault), maximumValue(byDefault), value(byDefault) {}

  // Fills `value` from the document (the default when the parameter is
  // missing) and logs it; true when the parameter was there.
  bool read(const pugi::xml_document& document);
  // Appends the parameter with its default to root, sets `value` to the
  // default and logs it.
  void appendDefault(pugi::xml_node root);
  // "name=true" / "name=false", unless the run is stopping.
  void log() const;

  const bool defaultValue;
  const bool minimumValue;
  const bool maximumValue;
  std::atomic<bool> value;
};

class IntParameter : public Parameter {
 public:
  using ValueType = int32_t;
  IntParameter(std::string name, int32_t byDefault, int32_t minimum, int32_t maximum)
      : Parameter(std::move(name)), defaultValue(byDefault), minimumValue(minimum), maximumValue(maximum), value(byDefault) {}

  // Fills `value` from the document, clamped to [minimumValue,
  // maximumValue] (the default when missing); logs it when log is set.
  bool read(const pugi::xml_document& document, bool log);
  void appendDefault(pugi::xml_node root);
  // "name=42", unless the run is stopping.
  void log() const;
  int32_t clamped(int64_t number) const;

  const int32_t defaultValue;
  const int32_t minimumValue;
  const int32_t maximumValue;
  std::atomic<int32_t> value;
};

class FloatParameter : public Parameter {
 public:
  using ValueType = float;
  FloatParameter(std::string name, float byDefault, float minimum, float maximum)
      : Parameter(std::move(name)), defaultValue(byDefault), minimumValue(minimum), maximumValue(maximum), value(byDefault) {}

  const float defaultValue;
  const float minimumValue;
  const float maximumValue;
  std::atomic<float> value;
};

// Whether a text setting's value may appear in the log (a key must not).
enum class TextLogging { shown, hidden };

class StringParameter : public Parameter {
 public:
  StringParameter(std::string name, std::string byDefault, TextLogging logging = TextLogging::shown)
      : Parameter(std::move(name)),
        defaultValue(byDefault),
        minimumValue(byDefault),
        maximumValue(byDefault),
        value(std::move(byDefault)),
        logging(logging) {}

  // Fills `value` from the document (the default when missing) and logs it.
  bool read(const pugi::xml_document& document);
  // As read, but logs only a value that is not empty (the folder settings).
  bool readFolder(const pugi::xml_document& document);
  void appendDefault(pugi::xml_node root);
  // name="text", unless the run is stopping; a hidden text is not shown.
  void log() const;

  const std::string defaultValue;
  const std::string minimumValue;
  const std::string maximumValue;
  GuardedText value;
  const TextLogging logging;
};

// The control side of a shown setting: its id, the y coordinate of its row
// in the main window, and the label drawn before it (and after it, for the
// number choices that name a unit).
class ParameterControl {
 public:
  ParameterControl(uint16_t controlId, int32_t rowY, std::string_view label = {}, std::string_view labelAfter = {})
      : controlId(controlId), rowY(rowY), label(label), labelAfter(labelAfter) {}
  virtual ~ParameterControl() = default;

  // True when the main window has created this control.
  bool hasWindow() const;
  void enable(bool enabled = true) const;

  const uint16_t controlId;
  const int32_t rowY;
  const std::string_view label;
  const std::string_view labelAfter;
};

class CheckBoxParameter : public BoolParameter, public ParameterControl {
 public:
  CheckBoxParameter(std::string name, bool byDefault, uint16_t controlId, int32_t rowY, std::string_view label)
      : BoolParameter(std::move(name), byDefault), ParameterControl(controlId, rowY, label) {}

  // Ticks or clears the box to match `value`.
  void showValue() const;
};

// A number setting shown as a drop-down list of its allowed values. Its
// minimum and maximum are its first and last choice; a value read from the
// file is clamped to them but not snapped to a choice.
template <class NumberParameter>
class BasicComboParameter : public NumberParameter, public ParameterControl {
 public:
  using ValueType = typename NumberParameter::ValueType;
  BasicComboParameter(std::string name, ValueType byDefault, std::span<const ValueType> choices, uint16_t controlId,
                      int32_t rowY, std::string_view label, std::string_view labelAfter = {})
      : NumberParameter(std::move(name), byDefault, choices.front(), choices.back()),
        ParameterControl(controlId, rowY, label, labelAfter),
        choices(choices.begin(), choices.end()) {}

  // The index of the choice equal to value; -1 when none is.
  int choiceIndex(ValueType value) const;
  // The texts of the choices, as the drop-down list shows them.
  std::vector<std::string> choiceTexts() const;
  // Fills the list with every choice and selects the one equal to `value`
  // (none when `value` lies between choices).
  void fillComboBox() const;
  // Selects the entry equal to `value` in the list (none when there is no
  // such choice).
  void showValue() const;

  const std::vector<ValueType> choices;
};

using ComboParameter = BasicComboParameter<IntParameter>;
using FloatComboParameter = BasicComboParameter<FloatParameter>;
extern template class BasicComboParameter<IntParameter>;
extern template class BasicComboParameter<FloatParameter>;

class EditParameter : public StringParameter, public ParameterControl {
 public:
  EditParameter(std::string name, std::string byDefault, uint16_t controlId, int32_t rowY, std::string_view label = {})
      : StringParameter(std::move(name), std::move(byDefault)), ParameterControl(controlId, rowY, label) {}

  // Writes `value` into the edit field.
  void showValue() const;
};

// A text setting chosen from a list of texts that another part of the
// program refills (the callsigns of the live aircraft).
class StringComboParameter : public EditParameter {
 public:
  StringComboParameter(std::string name, std::shared_ptr<TextChoices> choices, uint16_t controlId, int32_t rowY)
      : EditParameter(std::move(name), "", controlId, rowY), choices(std::move(choices)) {}

  // Fills the drop-down list with the current choices and selects the first
  // entry that begins with `value`, ignoring case (the first entry for an
  // empty value; none when no entry fits).
  void fillComboBox() const;

  const std::shared_ptr<TextChoices> choices;
};

// A push button of the main window; its caption is `name`. It has no value
// and is never stored.
class ParameterButton : public Parameter, public ParameterControl {
 public:
  ParameterButton(std::string caption, uint16_t controlId, int32_t rowY)
      : Parameter(std::move(caption)), ParameterControl(controlId, rowY) {}
};

// Writes the value of a number setting into its drop-down list: the entry
// with that value is selected. Logs "GetDlgItem failed for ID {}" when the
// controls exist but this one does not.
void setControlValue(const ComboParameter& parameter);
// Writes the text into the edit field, with the same log line when missing.
void setControlText(const EditParameter& parameter);
void enableControl(const ParameterControl& control);

}  // namespace qhv
