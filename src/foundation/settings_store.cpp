// The settings store over parameters.xml: the place of the file, the
// per-setting read, append and remove operations, the start-up read, and the
// single saves. Every cycle that reads or writes the file holds
// `settingsMutex`; every write goes to a temporary file that is then renamed
// over parameters.xml.
#include "foundation/settings_store.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "platform/known_folders.h"

namespace qhv {

namespace {

constexpr const char* parametersElement = "parameters";
constexpr const char* parameterElement = "parameter";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "value";
constexpr std::string_view initWarningPrefix = "===> ";

// Serialises every cycle of load, change and save of parameters.xml.
std::mutex settingsMutex;

std::mutex folderMutex;
std::optional<std::filesystem::path> dataFolderPath;

void lf_renameOver(const std::filesystem::path& FROM, const std::filesystem::path& TO) {
  std::filesystem::rename(FROM, TO);
}
std::atomic<FileReplacer> fileReplacer{&lf_renameOver};

std::string lf_boolText(bool VALUE) { return VALUE ? "true" : "false"; }
std::string lf_intText(int32_t VALUE) { return fmt::format("{}", VALUE); }

// The first <parameter> of a top-level <parameters> whose name is NAME:
// what "/parameters/parameter[@name='NAME']" selects first.
pugi::xml_node lf_findParameter(const pugi::xml_document& DOCUMENT, std::string_view NAME) {
  const std::string name(NAME);
  for (const pugi::xml_node root : DOCUMENT.children(parametersElement)) {
    const pugi::xml_node found = root.find_child_by_attribute(parameterElement, nameAttribute, name.c_str());
    if (found) return found;
  }
  return {};
}

enum class LoadResult { loaded, missing, damaged };

// Loads parameters.xml into DOCUMENT. A file that is there but does not load
// is copied to parameters0.xml when KEEP_DAMAGED is set, so that whatever
// replaces it next never destroys the user's only copy.
LoadResult lf_loadParameters(pugi::xml_document& DOCUMENT, bool KEEP_DAMAGED) {
  const std::filesystem::path path = gf_parametersPath();
  const pugi::xml_parse_result result = DOCUMENT.load_file(gf_parametersPathUtf8().c_str());
  if (result) return LoadResult::loaded;
  DOCUMENT.reset();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return LoadResult::missing;
  if (KEEP_DAMAGED) {
    const bool kept = gf_save1GenerationOf(path);
    gf_logWarning(fmt::format("{} could not be read ({}){}", path_to_utf8(path), result.description(),
                              kept ? ", kept as previous generation" : ", no copy could be kept"));
  }
  return LoadResult::damaged;
}

// Writes the document to a temporary file beside parameters.xml and renames
// it over the file. On failure the temporary file is removed, a warning is
// logged, and parameters.xml is as it was.
bool lf_saveParameters(pugi::xml_document& DOCUMENT) {
  const std::filesystem::path path = gf_parametersPath();
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  try {
    if (!gf_saveXml(DOCUMENT, temporary)) throw std::runtime_error(fmt::format("cannot write {}", path_to_utf8(temporary)));
    fileReplacer.load()(temporary, path);
    return true;
  } catch (const std::exception& e) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    gf_logWarning(fmt::format("Saving {} failed: {}", path_to_utf8(path), e.what()));
    return false;
  }
}

// Stores VALUE_TEXT as the value of NAME: the load-modify-save cycle of the
// single saves. The caller holds settingsMutex.
bool lf_storeLocked(const std::string& NAME, const std::string& VALUE_TEXT) {
  pugi::xml_document document;
  pugi::xml_node root;
  if (lf_loadParameters(document, true) == LoadResult::loaded) {
    root = document.child(parametersElement);
    if (!root) root = document.append_child(parametersElement);
  } else {
    root = document.append_child(parametersElement);
  }
  if (const pugi::xml_node element = lf_findParameter(document, NAME)) {
    if (pugi::xml_attribute value = element.attribute(valueAttribute)) value.set_value(VALUE_TEXT.c_str());
  } else {
    gf_appendParameter(root, NAME, VALUE_TEXT);
  }
  return lf_saveParameters(document);
}

void lf_warnInitAppendFailed(const std::string& NAME, const std::string& DEFAULT_TEXT) {
  gf_logUnlessStopping(fmt::format("{}Adding Init XML parameter '{}' with value '{}' failed!", initWarningPrefix, NAME,
                                   DEFAULT_TEXT));
}

bool lf_isOlderInt(const StartupLists& LISTS, const IntParameter* PARAMETER) {
  return std::find(LISTS.olderInts.begin(), LISTS.olderInts.end(), PARAMETER) != LISTS.olderInts.end();
}

void lf_readLoaded(const StartupLists& LISTS, pugi::xml_document& DOCUMENT) {
  gf_log(fmt::format("from '{}'", gf_parametersPathUtf8()));
  // A file without a root `parameters` is read, but nothing is added to it.
  const pugi::xml_node root = DOCUMENT.child(parametersElement);
  for (BoolParameter* parameter : LISTS.bools) {
    if (!parameter->read(DOCUMENT)) gf_appendBoolParameter(root, parameter->name, parameter->value);
  }
  for (CheckBoxParameter* parameter : LISTS.checkBoxes) {
    if (!parameter->read(DOCUMENT)) gf_appendBoolParameter(root, parameter->name, parameter->value);
    parameter->showValue();
  }
  for (IntParameter* parameter : LISTS.ints) {
    if (!parameter->read(DOCUMENT, true) && !lf_isOlderInt(LISTS, parameter))
      gf_appendIntParameter(root, parameter->name, parameter->value);
  }
  for (ComboParameter* parameter : LISTS.combos) {
    if (!parameter->read(DOCUMENT, true)) gf_appendIntParameter(root, parameter->name, parameter->value);
    setControlValue(*parameter);
  }
  for (StringParameter* parameter : LISTS.strings) {
    if (isFolderParameter(parameter->name)) {
      parameter->readFolder(DOCUMENT);
      if (!parameter->value.empty()) continue;
      if (pugi::xml_node element = lf_findParameter(DOCUMENT, parameter->name)) {
        element.parent().remove_child(element);
        gf_logUnlessStopping(fmt::format("Parameter '{}' removed", parameter->name));
      }
    } else if (!parameter->read(DOCUMENT)) {
      gf_appendParameter(root, parameter->name, parameter->value.get());
    }
  }
  for (EditParameter* parameter : LISTS.edits) {
    if (!parameter->read(DOCUMENT)) gf_appendParameter(root, parameter->name, parameter->value.get());
    setControlText(*parameter);
  }
  lf_saveParameters(DOCUMENT);
}

void lf_createWithDefaults(const StartupLists& LISTS) {
  gf_log(fmt::format("{} not found, default values taken:", gf_parametersPathUtf8()));
  pugi::xml_document document;
  const pugi::xml_node root = document.append_child(parametersElement);
  for (BoolParameter* parameter : LISTS.bools) parameter->appendDefault(root);
  for (CheckBoxParameter* parameter : LISTS.checkBoxes) {
    parameter->appendDefault(root);
    parameter->showValue();
  }
  for (IntParameter* parameter : LISTS.ints) {
    if (lf_isOlderInt(LISTS, parameter))
      parameter->value = parameter->defaultValue;
    else
      parameter->appendDefault(root);
  }
  for (ComboParameter* parameter : LISTS.combos) {
    parameter->appendDefault(root);
    setControlValue(*parameter);
  }
  for (StringParameter* parameter : LISTS.strings) {
    if (isFolderParameter(parameter->name))
      parameter->value = parameter->defaultValue;
    else
      parameter->appendDefault(root);
  }
  for (EditParameter* parameter : LISTS.edits) {
    parameter->appendDefault(root);
    setControlText(*parameter);
  }
  lf_saveParameters(document);
}

}  // namespace

std::filesystem::path gf_dataFolder() {
  std::lock_guard lock(folderMutex);
  if (!dataFolderPath) dataFolderPath = gf_dataFolderPath([](std::string_view TEXT) { gf_logWarning(TEXT); });
  return *dataFolderPath;
}

std::filesystem::path gf_parametersPath() { return gf_dataFolder() / parametersFileName; }
std::string gf_parametersPathUtf8() { return path_to_utf8(gf_parametersPath()); }

void gf_setDataFolder(const std::filesystem::path& FOLDER) {
  std::lock_guard lock(folderMutex);
  if (FOLDER.empty())
    dataFolderPath.reset();
  else
    dataFolderPath = FOLDER;
}

void gf_setFileReplacer(FileReplacer REPLACER) { fileReplacer = REPLACER ? REPLACER : &lf_renameOver; }

bool isFolderParameter(std::string_view NAME) {
  return NAME.find("lfolder") != std::string_view::npos || NAME.find("afolder") != std::string_view::npos;
}

bool gf_appendParameter(pugi::xml_node PARENT, std::string_view NAME, std::string_view VALUE) {
  pugi::xml_node element = PARENT.append_child(parameterElement);
  if (!element) return false;
  pugi::xml_attribute name = element.append_attribute(nameAttribute);
  if (!name || !name.set_value(std::string(NAME).c_str())) return false;
  pugi::xml_attribute value = element.append_attribute(valueAttribute);
  return value && value.set_value(std::string(VALUE).c_str());
}

bool gf_appendBoolParameter(pugi::xml_node PARENT, std::string_view NAME, bool VALUE) {
  return gf_appendParameter(PARENT, NAME, lf_boolText(VALUE));
}

bool gf_appendIntParameter(pugi::xml_node PARENT, std::string_view NAME, int32_t VALUE) {
  return gf_appendParameter(PARENT, NAME, lf_intText(VALUE));
}

bool BoolParameter::read(const pugi::xml_document& DOCUMENT) {
  const pugi::xml_node element = lf_findParameter(DOCUMENT, name);
  value = element ? element.attribute(valueAttribute).as_bool() : defaultValue;
  log();
  return static_cast<bool>(element);
}

bool IntParameter::read(const pugi::xml_document& DOCUMENT, bool LOG) {
  const pugi::xml_node element = lf_findParameter(DOCUMENT, name);
  value = element ? clamped(element.attribute(valueAttribute).as_llong()) : defaultValue;
  if (LOG) log();
  return static_cast<bool>(element);
}

bool StringParameter::read(const pugi::xml_document& DOCUMENT) {
  const pugi::xml_node element = lf_findParameter(DOCUMENT, name);
  value = element ? std::string(element.attribute(valueAttribute).as_string()) : defaultValue;
  log();
  return static_cast<bool>(element);
}

bool StringParameter::readFolder(const pugi::xml_document& DOCUMENT) {
  const pugi::xml_node element = lf_findParameter(DOCUMENT, name);
  value = element ? std::string(element.attribute(valueAttribute).as_string()) : defaultValue;
  if (!value.empty()) log();
  return static_cast<bool>(element);
}

void BoolParameter::appendDefault(pugi::xml_node ROOT) {
  if (!gf_appendBoolParameter(ROOT, name, defaultValue)) lf_warnInitAppendFailed(name, lf_boolText(defaultValue));
  value = defaultValue;
  log();
}

void IntParameter::appendDefault(pugi::xml_node ROOT) {
  if (!gf_appendIntParameter(ROOT, name, defaultValue)) lf_warnInitAppendFailed(name, lf_intText(defaultValue));
  value = defaultValue;
  log();
}

void StringParameter::appendDefault(pugi::xml_node ROOT) {
  if (!gf_appendParameter(ROOT, name, defaultValue))
    lf_warnInitAppendFailed(name, logging == TextLogging::hidden ? "(not shown)" : defaultValue);
  value = defaultValue;
  log();
}

bool Parameter::removeFromFile() const {
  std::lock_guard lock(settingsMutex);
  pugi::xml_document document;
  if (lf_loadParameters(document, false) != LoadResult::loaded) return false;
  if (!document.child(parametersElement)) return false;
  pugi::xml_node element = lf_findParameter(document, name);
  if (!element) return false;
  element.parent().remove_child(element);
  gf_logUnlessStopping(fmt::format("Parameter '{}' removed", name));
  lf_saveParameters(document);
  return true;
}

bool gf_isParameterInFile(const Parameter& PARAMETER) {
  std::lock_guard lock(settingsMutex);
  pugi::xml_document document;
  if (lf_loadParameters(document, false) != LoadResult::loaded) return false;
  return static_cast<bool>(lf_findParameter(document, PARAMETER.name));
}

void gf_readParameters(const StartupLists& LISTS) {
  gf_log(gf_starBanner(70, 0, true, false, "parameters"));
  {
    std::lock_guard lock(settingsMutex);
    pugi::xml_document document;
    if (lf_loadParameters(document, true) == LoadResult::loaded)
      lf_readLoaded(LISTS, document);
    else
      lf_createWithDefaults(LISTS);
  }
  gf_log(gf_starBanner(70, 10, false, true, ""));
}

bool gf_saveStringParameter(const StringParameter& PARAMETER) {
  std::lock_guard lock(settingsMutex);
  PARAMETER.log();
  return lf_storeLocked(PARAMETER.name, PARAMETER.value.get());
}

bool gf_saveBoolParameter(const BoolParameter& PARAMETER) {
  std::lock_guard lock(settingsMutex);
  PARAMETER.log();
  return lf_storeLocked(PARAMETER.name, lf_boolText(PARAMETER.value));
}

bool gf_saveIntParameter(const IntParameter& PARAMETER) {
  std::lock_guard lock(settingsMutex);
  PARAMETER.log();
  return lf_storeLocked(PARAMETER.name, lf_intText(PARAMETER.value));
}

bool gf_setStringParameter(StringParameter& PARAMETER, std::string TEXT) {
  std::lock_guard lock(settingsMutex);
  PARAMETER.value = std::move(TEXT);
  PARAMETER.log();
  return lf_storeLocked(PARAMETER.name, PARAMETER.value.get());
}

}  // namespace qhv
