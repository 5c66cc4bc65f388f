// parameters.xml in the per-user data folder: its place, the start-up read
// that fills every setting of the catalogue (or creates the file with all
// defaults), and the load-modify-save cycles that store or remove a single
// setting. There is no cached document: every save loads the file, changes it
// and writes it back whole. All cycles hold one settings mutex, and a save
// writes a temporary file beside parameters.xml and renames it over the file,
// so a failed or interrupted save leaves the previous file whole (the
// temporary file is flushed to the disk before the rename). Each start-up
// read that can read the file first keeps it as parameters0.xml, the backup.
// A file that does not parse is kept as parameters_unreadable_<time it was
// last written>.xml, a name no save reuses, before anything replaces it, and
// the program goes on with the backup when that can be read, else with the
// defaults; a damaged file is never copied over the backup, and one of which
// no copy could be kept is never replaced. The first
// save that fails shows on the status line what failed and where; a fresh
// start whose settings cannot be written ends with a user error saying so.
//
// The file: a declaration, the root `parameters`, and one empty element
// <parameter name="..." value="..."/> per setting; bools as "true"/"false",
// integers in decimal, texts as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "foundation/parameter_catalogue.h"
#include "foundation/setting_classes.h"
#include "foundation/text_files.h"

namespace qhv {

// The per-user data folder (`dataFolder`): <roaming folder>/Quillhaven_P3D,
// found the first time it is asked for.
std::filesystem::path gf_dataFolder();
// `dataFolder`/parameters.xml (`parametersPath`) and its UTF-8 text.
std::filesystem::path gf_parametersPath();
std::string gf_parametersPathUtf8();
// Puts the data folder elsewhere (the folder is not created); an empty path
// goes back to the per-user folder.
void gf_setDataFolder(const std::filesystem::path& folder);

// Appends <parameter name=nameIn value=valueIn/> to parent; false when the element
// or an attribute could not be added (a null parent, for one).
bool gf_appendParameter(pugi::xml_node parent, std::string_view nameIn, std::string_view valueIn);
bool gf_appendBoolParameter(pugi::xml_node parent, std::string_view nameIn, bool valueIn);
bool gf_appendIntParameter(pugi::xml_node parent, std::string_view nameIn, int32_t valueIn);

// The start-up read: fills every setting of the lists from parameters.xml,
// appends the missing ones with their defaults (not the folder settings, not
// the older integers), drops empty folder settings, and saves the file. A
// missing or unparsable file is created anew with every default; when that
// new file cannot be written, UserErrorException 99 says so.
void gf_readParameters(const StartupLists& lists);

// A parameters.xml that the start-up read could not parse: the parser's
// message with its line, the copy that keeps the user's file, and whether
// the settings came from the backup instead of the defaults.
struct UnreadSettings {
  std::string reason;
  std::filesystem::path copy;
  bool kept = false;  // false when the copy could not be made
  std::filesystem::path backup;
  bool fromBackup = false;
};
// What the last start-up read found unreadable and replaced with the backup
// or the defaults; empty when it read the file or found none.
std::optional<UnreadSettings> gf_unreadSettingsAtStart();

// Store the setting's current value in parameters.xml (appending it when it
// is missing; a missing file becomes a file with this one setting, an
// unreadable one is kept as at the start-up read and replaced by the backup
// with this setting, or by this setting alone without a backup). False when
// the file could not be written; the previous file then stays as it was.
bool gf_saveStringParameter(const StringParameter& parameter);
bool gf_saveBoolParameter(const BoolParameter& parameter);
bool gf_saveIntParameter(const IntParameter& parameter);
// Sets `value` to text and saves it, both under the settings mutex.
bool gf_setStringParameter(StringParameter& parameter, std::string text);

// Whether parameters.xml holds an element for the setting.
bool gf_isParameterInFile(const Parameter& parameter);

// True for the livery and airport folder settings (lfolder0.., afolder0..).
bool isFolderParameter(std::string_view nameIn);

// The last step of every save (gf_renameOver, foundation/text_files.h);
// tests make it fail. nullptr restores the rename.
void gf_setFileReplacer(FileReplacer replacer);

// Back to the state of a new process: no data folder set, the rename as the
// last step of a save, no failed save shown yet and no unreadable file
// replaced at a start.
void gf_resetSettingsStore();

}  // namespace qhv
