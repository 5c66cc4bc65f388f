// The settings store over parameters.xml: the place of the file, the
// per-setting read, append and remove operations, the start-up read, and the
// single saves. Every cycle that reads or writes the file holds
// `settingsMutex`; every write goes to a temporary file that is then renamed
// over parameters.xml.
#include "foundation/settings_store.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/status_sink.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"
#include "platform/known_folders.h"

namespace qhv {

namespace {

// These names are the file format. Changing one would make the settings in existing files look
// absent, and their defaults would be taken.
constexpr const char* parametersElement = "parameters";
constexpr const char* parameterElement = "parameter";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "value";
constexpr std::string_view initWarningPrefix = "===> ";

// Serialises every cycle of load, change and save of parameters.xml.
std::mutex settingsMutex;

// Separate from settingsMutex because the load and save cycles ask for the folder while they hold
// that one, and a std::mutex must not be locked twice by the same thread. Where both are held,
// settingsMutex is taken first.
std::mutex folderMutex;
// Empty until the folder is first asked for or set.
std::optional<std::filesystem::path> dataFolderPath;

// Never null: gf_setFileReplacer puts gf_renameOver in place of a null pointer, so a save can call
// it untested.
std::atomic<FileReplacer> fileReplacer{&gf_renameOver};

std::string lf_boolText(bool valueIn) { return valueIn ? "true" : "false"; }
std::string lf_intText(int32_t valueIn) { return fmt::format("{}", valueIn); }

// The first <parameter> of a top-level <parameters> whose name is nameIn:
// what "/parameters/parameter[@name='nameIn']" selects first.
pugi::xml_node lf_findParameter(const pugi::xml_document& document, std::string_view nameIn) {
  // pugixml wants null-terminated text, which a string_view does not promise.
  const std::string name(nameIn);
  for (const pugi::xml_node root : document.children(parametersElement)) {
    // Of several elements with the same name only the first counts, for reading, storing and
    // removing alike.
    const pugi::xml_node found = root.find_child_by_attribute(parameterElement, nameAttribute, name.c_str());
    if (found) return found;
  }
  // An empty node tests as false, which the callers take as "not in the file".
  return {};
}

// The callers only tell loaded from the rest; the split between missing and damaged decides
// whether there is a file to copy.
enum class LoadResult { loaded, missing, damaged };

// What the last start-up read found unreadable and where it kept the file.
std::mutex unreadMutex;
std::optional<UnreadSettings> unreadAtStart;

// The parser's description with the line of the offset where it stopped.
std::string lf_parseFailure(const std::filesystem::path& path, const pugi::xml_parse_result& result) {
  std::ifstream file(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto end = text.begin() + std::clamp<std::ptrdiff_t>(result.offset, 0, static_cast<std::ptrdiff_t>(text.size()));
  return fmt::format("{} at line {}", result.description(), 1 + std::count(text.begin(), end, '\n'));
}

// parameters0.xml beside parameters.xml: the settings as the last start-up
// read found them, which the program goes on with when parameters.xml cannot
// be read.
std::filesystem::path lf_backupPath() {
  const std::filesystem::path path = gf_parametersPath();
  return path.parent_path() / (path.stem().string() + "0" + path.extension().string());
}

// Loads the backup into document: true when it parses and holds the root
// `parameters`; otherwise document is empty.
bool lf_loadBackup(pugi::xml_document& document) {
  if (document.load_file(lf_backupPath().c_str()) && document.child(parametersElement)) return true;
  document.reset();
  return false;
}

// Loads parameters.xml into document. A file that is there but does not load
// is copied, when keepDamaged is set, to a name of its own that no save
// reuses (gf_keepUnreadableCopy), so that whatever replaces it next never
// destroys the user's only copy; unreadOut then says why it did not load and
// where the copy is.
LoadResult lf_loadParameters(pugi::xml_document& document, bool keepDamaged, UnreadSettings* unreadOut = nullptr) {
  const std::filesystem::path path = gf_parametersPath();
  const pugi::xml_parse_result result = document.load_file(gf_parametersPathUtf8().c_str());
  if (result) return LoadResult::loaded;
  document.reset();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return LoadResult::missing;
  if (keepDamaged) {
    std::string error;
    UnreadSettings unread;
    unread.reason = lf_parseFailure(path, result);
    unread.copy = gf_keepUnreadableCopy(path, error);
    unread.kept = !unread.copy.empty();
    gf_logWarning(fmt::format("{} could not be read ({}){}", path_to_utf8(path), unread.reason,
                              unread.kept ? fmt::format(", kept as {}", path_to_utf8(unread.copy))
                                          : fmt::format(", no copy could be kept: {}", error)));
    if (unreadOut) *unreadOut = std::move(unread);
  }
  return LoadResult::damaged;
}

// Puts the backup in place of an unreadable parameters.xml when it can be
// read; true when document now holds it.
bool lf_takeBackup(pugi::xml_document& document, UnreadSettings& unread) {
  unread.backup = lf_backupPath();
  unread.fromBackup = lf_loadBackup(document);
  return unread.fromBackup;
}

// What the status line says about an unreadable parameters.xml.
void lf_reportUnread(const UnreadSettings& unread) {
  gf_reportStatus(
      fmt::format("{} could not be read ({}), {}; {}", gf_parametersPathUtf8(), unread.reason,
                  unread.fromBackup ? fmt::format("the settings of {} taken", path_to_utf8(unread.backup))
                                    : std::string("default values taken"),
                  unread.kept ? fmt::format("your file is kept as {}", path_to_utf8(unread.copy))
                              : std::string("no copy of it could be kept, so it is left as it is")),
      true);
}

// Before the start-up read saves a parameters.xml it could read, that file
// becomes the backup. A backup that cannot be read is kept under a name of
// its own first, and stays when that fails.
void lf_refreshBackup(const pugi::xml_document& document) {
  if (!document.child(parametersElement)) return;
  const std::filesystem::path backup = lf_backupPath();
  std::error_code ec;
  if (std::filesystem::exists(backup, ec)) {
    pugi::xml_document old;
    if (!lf_loadBackup(old)) {
      std::string error;
      const std::filesystem::path kept = gf_keepUnreadableCopy(backup, error);
      if (kept.empty()) {
        gf_logWarning(fmt::format("{} could not be read and no copy could be kept ({}): it stays as it is",
                                  path_to_utf8(backup), error));
        return;
      }
      gf_logWarning(fmt::format("{} could not be read, kept as {}", path_to_utf8(backup), path_to_utf8(kept)));
    }
  }
  std::string error;
  if (!gf_copyReplacing(gf_parametersPath(), backup, error))
    gf_logWarning(fmt::format("Keeping {} as {} failed: {}", gf_parametersPathUtf8(), path_to_utf8(backup), error));
}

// The first failed save is shown on the status line; later ones are only
// logged.
std::atomic<bool> saveFailureShown{false};

// Saves the document whole or not at all (gf_saveXmlReplacing). On failure
// a warning is logged, the first failure of the process is shown on the
// status line, parameters.xml is as it was, and ERROR_OUT says what failed.
bool lf_saveParameters(pugi::xml_document& document, std::string* errorOut = nullptr) {
  const std::filesystem::path path = gf_parametersPath();
  std::string error;
  if (gf_saveXmlReplacing(document, path, error, fileReplacer.load())) return true;
  const std::string text = fmt::format("Saving {} failed: {}", path_to_utf8(path), error);
  gf_logWarning(text);
  // The exchange lets exactly one caller see false, even when saves fail on several threads. The
  // status is not marked for the log, because the warning has already put it there.
  if (!saveFailureShown.exchange(true)) gf_reportStatus(text, false);
  if (errorOut) *errorOut = error;
  return false;
}

// Stores valueText as the value of nameIn: the load-modify-save cycle of the
// single saves. An unreadable file is replaced by the backup with the value
// set in it (a file with this one setting when there is no backup), and is
// left as it is when no copy of it could be kept. The caller holds
// settingsMutex.
bool lf_storeLocked(const std::string& nameIn, const std::string& valueText) {
  pugi::xml_document document;
  UnreadSettings unread;
  const LoadResult loaded = lf_loadParameters(document, true, &unread);
  if (loaded == LoadResult::damaged) {
    lf_takeBackup(document, unread);
    lf_reportUnread(unread);
    if (!unread.kept) return false;
  }
  pugi::xml_node root = document.child(parametersElement);
  if (!root) root = document.append_child(parametersElement);
  if (const pugi::xml_node element = lf_findParameter(document, nameIn)) {
    if (pugi::xml_attribute value = element.attribute(valueAttribute)) value.set_value(valueText.c_str());
  } else {
    gf_appendParameter(root, nameIn, valueText);
  }
  return lf_saveParameters(document);
}

void lf_warnInitAppendFailed(const std::string& nameIn, const std::string& defaultText) {
  gf_logUnlessStopping(fmt::format("{}Adding Init XML parameter '{}' with value '{}' failed!", initWarningPrefix, nameIn,
                                   defaultText));
}

bool lf_isOlderInt(const StartupLists& lists, const IntParameter* parameter) {
  // Compares addresses, so the lists must hold the same objects and not copies of them.
  return std::find(lists.olderInts.begin(), lists.olderInts.end(), parameter) != lists.olderInts.end();
}

// Reads every setting from document, loaded from parameters.xml or from the
// backup at SOURCE, and saves the document as parameters.xml unless the
// unreadable file there could not be kept.
void lf_readLoaded(const StartupLists& lists, pugi::xml_document& document, const std::filesystem::path& source,
                   bool save) {
  gf_log(fmt::format("from '{}'", path_to_utf8(source)));
  // A file without a root `parameters` is read, but nothing is added to it.
  const pugi::xml_node root = document.child(parametersElement);
  for (BoolParameter* parameter : lists.bools) {
    if (!parameter->read(document)) gf_appendBoolParameter(root, parameter->name, parameter->value);
  }
  for (CheckBoxParameter* parameter : lists.checkBoxes) {
    if (!parameter->read(document)) gf_appendBoolParameter(root, parameter->name, parameter->value);
    parameter->showValue();
  }
  for (IntParameter* parameter : lists.ints) {
    if (!parameter->read(document, true) && !lf_isOlderInt(lists, parameter))
      gf_appendIntParameter(root, parameter->name, parameter->value);
  }
  for (ComboParameter* parameter : lists.combos) {
    if (!parameter->read(document, true)) gf_appendIntParameter(root, parameter->name, parameter->value);
    setControlValue(*parameter);
  }
  for (StringParameter* parameter : lists.strings) {
    if (isFolderParameter(parameter->name)) {
      parameter->readFolder(document);
      if (!parameter->value.empty()) continue;
      if (pugi::xml_node element = lf_findParameter(document, parameter->name)) {
        element.parent().remove_child(element);
        gf_logUnlessStopping(fmt::format("Parameter '{}' removed", parameter->name));
      }
    } else if (!parameter->read(document)) {
      gf_appendParameter(root, parameter->name, parameter->value.get());
    }
  }
  for (EditParameter* parameter : lists.edits) {
    if (!parameter->read(document)) gf_appendParameter(root, parameter->name, parameter->value.get());
    setControlText(*parameter);
  }
  if (save) lf_saveParameters(document);
}

void lf_createWithDefaults(const StartupLists& lists, const std::optional<UnreadSettings>& unread) {
  if (!unread)
    gf_log(fmt::format("{} not found, default values taken:", gf_parametersPathUtf8()));
  else
    lf_reportUnread(*unread);
  pugi::xml_document document;
  const pugi::xml_node root = document.append_child(parametersElement);
  for (BoolParameter* parameter : lists.bools) parameter->appendDefault(root);
  for (CheckBoxParameter* parameter : lists.checkBoxes) {
    parameter->appendDefault(root);
    parameter->showValue();
  }
  for (IntParameter* parameter : lists.ints) {
    if (lf_isOlderInt(lists, parameter))
      parameter->value = parameter->defaultValue;
    else
      parameter->appendDefault(root);
  }
  for (ComboParameter* parameter : lists.combos) {
    parameter->appendDefault(root);
    setControlValue(*parameter);
  }
  for (StringParameter* parameter : lists.strings) {
    if (isFolderParameter(parameter->name))
      parameter->value = parameter->defaultValue;
    else
      parameter->appendDefault(root);
  }
  for (EditParameter* parameter : lists.edits) {
    parameter->appendDefault(root);
    setControlText(*parameter);
  }
  // An unreadable file of which no copy could be kept is not replaced.
  if (unread && !unread->kept) return;
  // A fresh start that cannot write its settings cannot keep any change the
  // user makes: it says so, instead of failing later for the missing ones.
  std::string error;
  if (!lf_saveParameters(document, &error))
    throw gf_userError<SETTINGS_NOT_SAVED>(error, path_to_utf8(gf_dataFolder()), productName);
}

}  // namespace

std::filesystem::path gf_dataFolder() {
  std::lock_guard lock(folderMutex);
  // Runs with folderMutex held, so nothing called from here may ask for the data folder again. The
  // result is kept until gf_setDataFolder changes it.
  if (!dataFolderPath) dataFolderPath = gf_dataFolderPath([](std::string_view text) { gf_logWarning(text); });
  return *dataFolderPath;
}

// Built anew at each call, so a folder set later applies from the next load or save on.
std::filesystem::path gf_parametersPath() { return gf_dataFolder() / parametersFileName; }
std::string gf_parametersPathUtf8() { return path_to_utf8(gf_parametersPath()); }

void gf_setDataFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(folderMutex);
  // Only clears the stored path; the next gf_dataFolder call finds the per-user folder again.
  if (folder.empty())
    dataFolderPath.reset();
  else
    dataFolderPath = folder;
}

void gf_setFileReplacer(FileReplacer replacer) { fileReplacer = replacer ? replacer : &gf_renameOver; }

bool isFolderParameter(std::string_view nameIn) {
  // The piece may stand anywhere in the name, in lower case: "lfolder0" and "afolder12" both
  // match. A new setting whose name contains either is handled as a folder.
  return nameIn.find("lfolder") != std::string_view::npos || nameIn.find("afolder") != std::string_view::npos;
}

// pugixml copies the texts, so the temporary strings may end with each call. When an attribute
// step fails, the element already appended stays in the document.
bool gf_appendParameter(pugi::xml_node parent, std::string_view nameIn, std::string_view valueIn) {
  pugi::xml_node element = parent.append_child(parameterElement);
  if (!element) return false;
  pugi::xml_attribute name = element.append_attribute(nameAttribute);
  if (!name || !name.set_value(std::string(nameIn).c_str())) return false;
  pugi::xml_attribute value = element.append_attribute(valueAttribute);
  return value && value.set_value(std::string(valueIn).c_str());
}

bool gf_appendBoolParameter(pugi::xml_node parent, std::string_view nameIn, bool valueIn) {
  return gf_appendParameter(parent, nameIn, lf_boolText(valueIn));
}

bool gf_appendIntParameter(pugi::xml_node parent, std::string_view nameIn, int32_t valueIn) {
  return gf_appendParameter(parent, nameIn, lf_intText(valueIn));
}

bool BoolParameter::read(const pugi::xml_document& document) {
  const pugi::xml_node element = lf_findParameter(document, name);
  // Only a missing element gives defaultValue; an element without a value attribute reads as
  // false.
  value = element ? element.attribute(valueAttribute).as_bool() : defaultValue;
  log();
  return static_cast<bool>(element);
}

bool IntParameter::read(const pugi::xml_document& document, bool logIn) {
  const pugi::xml_node element = lf_findParameter(document, name);
  // Read as 64 bits, so a number too large for int32_t, such as 3000000000, is still whole when
  // clamped limits it. Text that is no number reads as 0 and is clamped too.
  value = element ? clamped(element.attribute(valueAttribute).as_llong()) : defaultValue;
  if (logIn) log();
  return static_cast<bool>(element);
}

bool StringParameter::read(const pugi::xml_document& document) {
  const pugi::xml_node element = lf_findParameter(document, name);
  value = element ? std::string(element.attribute(valueAttribute).as_string()) : defaultValue;
  log();
  return static_cast<bool>(element);
}

bool StringParameter::readFolder(const pugi::xml_document& document) {
  const pugi::xml_node element = lf_findParameter(document, name);
  // An empty value can come from the file or from the default, so lf_readLoaded tests the value
  // afterwards and not the return.
  value = element ? std::string(element.attribute(valueAttribute).as_string()) : defaultValue;
  if (!value.empty()) log();
  return static_cast<bool>(element);
}

void BoolParameter::appendDefault(pugi::xml_node root) {
  // A failed append is only logged; the setting still takes its default, so the program can run
  // with it.
  if (!gf_appendBoolParameter(root, name, defaultValue)) lf_warnInitAppendFailed(name, lf_boolText(defaultValue));
  value = defaultValue;
  log();
}

void IntParameter::appendDefault(pugi::xml_node root) {
  if (!gf_appendIntParameter(root, name, defaultValue)) lf_warnInitAppendFailed(name, lf_intText(defaultValue));
  value = defaultValue;
  log();
}

void StringParameter::appendDefault(pugi::xml_node root) {
  if (!gf_appendParameter(root, name, defaultValue))
    lf_warnInitAppendFailed(name, logging == TextLogging::hidden ? "(not shown)" : defaultValue);
  value = defaultValue;
  log();
}

bool Parameter::removeFromFile() const {
  // Takes settingsMutex itself, so it must not be called from inside another load or save cycle.
  std::lock_guard lock(settingsMutex);
  pugi::xml_document document;
  if (lf_loadParameters(document, false) != LoadResult::loaded) return false;
  if (!document.child(parametersElement)) return false;
  pugi::xml_node element = lf_findParameter(document, name);
  if (!element) return false;
  // Goes through the element's own parent, which need not be the first parameters element.
  element.parent().remove_child(element);
  gf_logUnlessStopping(fmt::format("Parameter '{}' removed", name));
  lf_saveParameters(document);
  return true;
}

// Looks in the file and not in memory, where an absent setting holds its default and cannot be
// told from a stored one. A file that does not load counts as not holding it.
bool gf_isParameterInFile(const Parameter& parameter) {
  std::lock_guard lock(settingsMutex);
  pugi::xml_document document;
  if (lf_loadParameters(document, false) != LoadResult::loaded) return false;
  return static_cast<bool>(lf_findParameter(document, parameter.name));
}

void gf_readParameters(const StartupLists& lists) {
  gf_log(gf_starBanner(70, 0, true, false, "parameters"));
  {
    std::lock_guard lock(settingsMutex);
    pugi::xml_document document;
    UnreadSettings unread;
    const LoadResult loaded = lf_loadParameters(document, true, &unread);
    std::optional<UnreadSettings> replaced;
    if (loaded == LoadResult::damaged) {
      lf_takeBackup(document, unread);
      replaced = unread;
    }
    {
      std::lock_guard unreadLock(unreadMutex);
      unreadAtStart = replaced;
    }
    if (loaded == LoadResult::loaded) {
      lf_refreshBackup(document);
      lf_readLoaded(lists, document, gf_parametersPath(), true);
    } else if (replaced && replaced->fromBackup) {
      lf_reportUnread(*replaced);
      lf_readLoaded(lists, document, replaced->backup, replaced->kept);
    } else {
      lf_createWithDefaults(lists, replaced);
    }
  }
  gf_log(gf_starBanner(70, 10, false, true, ""));
}

std::optional<UnreadSettings> gf_unreadSettingsAtStart() {
  std::lock_guard lock(unreadMutex);
  return unreadAtStart;
}

bool gf_saveStringParameter(const StringParameter& parameter) {
  // Locked before the value is read: of two saves of the same setting, the later cycle writes the
  // value current at that time and cannot put back an older one.
  std::lock_guard lock(settingsMutex);
  parameter.log();
  return lf_storeLocked(parameter.name, parameter.value.get());
}

bool gf_saveBoolParameter(const BoolParameter& parameter) {
  std::lock_guard lock(settingsMutex);
  parameter.log();
  return lf_storeLocked(parameter.name, lf_boolText(parameter.value));
}

bool gf_saveIntParameter(const IntParameter& parameter) {
  std::lock_guard lock(settingsMutex);
  parameter.log();
  return lf_storeLocked(parameter.name, lf_intText(parameter.value));
}

bool gf_setStringParameter(StringParameter& parameter, std::string text) {
  std::lock_guard lock(settingsMutex);
  // Memory changes before the file, and the new text stays even when the save fails; the return
  // value tells whether the file followed.
  parameter.value = std::move(text);
  parameter.log();
  return lf_storeLocked(parameter.name, parameter.value.get());
}

void gf_resetSettingsStore() {
  gf_setDataFolder({});
  gf_setFileReplacer(nullptr);
  saveFailureShown = false;
  std::lock_guard lock(unreadMutex);
  unreadAtStart.reset();
}

}  // namespace qhv
