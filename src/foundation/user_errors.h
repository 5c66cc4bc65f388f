// The errors the user has to fix: one table of every such error, its code,
// the text shown on the error line and what the user does about it, and the
// one exception type that carries an entry of the table to the thread that
// shows it.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace qhv {

// One user error. `text` is the format string of the message (checked
// against the arguments where the error is raised); `whatToDo` is the advice,
// in which "{parameters}" stands for the path of parameters.xml and
// "{product}" for the product name.
struct UserError {
  int32_t code;
  const char* text;
  const char* whatToDo;
};

// Code 99 shows its message alone, without "99: ".
inline constexpr int32_t UNNUMBERED_ERROR_CODE = 99;

inline constexpr UserError NOT_IN_OWN_FOLDER{41, "{} must be run from the {} folder!",
                                             "start {product} in its own folder, the one that holds docs/ and "
                                             "input/."};
inline constexpr UserError STOCK_AIRPORTS_NAMED{
    42, "parameter {} points to stock airports instead of add-on airports!",
    "set that afolder parameter in {parameters} to a folder of add-on airports, not the simulator's own "
    "scenery, then start again."};
// 48 and 49 name the file to edit, since no file manager may be there to
// show it, and the README, whose table of the errors met at the start says
// more; short enough for the window's error line.
inline constexpr UserError NO_LIVERY_FOLDER{
    48, "Exit first! Then set lfolder0 in {} to your liveries, see README",
    "set lfolder0 in {parameters} to a folder of AI aircraft (with aircraft.cfg files below it), then start "
    "again."};
inline constexpr UserError NO_AIRPORT_FOLDER{
    49, "Exit first! Then set afolder0 in {} to your add-on airports, see README",
    "set afolder0 in {parameters} to your add-on airports' folder, or SCAN_AIRPORTS to false, then start "
    "again."};

// LiveriesScanned.xml unreadable, without its sections or liveries: a new
// livery scan writes it again.
inline constexpr const char* RESCAN_LIVERIES_ADVICE =
    "scan the liveries again: set SCAN_LIVERIES in {parameters} to true (with a window: tick \"Scan for "
    "liveries\"), then start again; the scan writes the file anew.";
inline constexpr UserError LIVERIES_FILE_NOT_READ{51, "File {} not found", RESCAN_LIVERIES_ADVICE};
inline constexpr UserError LIVERIES_SECTION_MISSING{52, "{} does not contain a <liveries> section",
                                                    RESCAN_LIVERIES_ADVICE};
inline constexpr UserError NO_LIVERIES_IN_FILE{533, "{} does not contain liveries", RESCAN_LIVERIES_ADVICE};
inline constexpr UserError LIVERY_ATTRIBUTE_MISSING{999, "Missing required attribute '{}' in <{}>",
                                                    RESCAN_LIVERIES_ADVICE};
inline constexpr UserError LIVERIES_FILE_NOT_SAVED{UNNUMBERED_ERROR_CODE, "Saving {} failed: {}",
                                                   "make the output folder writable (and free some disk space), "
                                                   "then start again."};

inline constexpr UserError NO_LIVERIES_FOUND{
    53, "no liveries found",
    "set the lfolder parameters in {parameters} to folders of AI aircraft with aircraft.cfg files and their "
    "textures, then start again."};

// The shipped data files in input/ (dbase.enc, airports.enc).
inline constexpr const char* DATA_FILE_ADVICE =
    "bring the data files back: run scripts/make-data-files in the source folder (or reinstall {product}), "
    "then start again.";
inline constexpr UserError DBASE_NOT_READ{60, "'{}' not read because of {}", DATA_FILE_ADVICE};
inline constexpr UserError DBASE_FILE_FAULT{60, "{}", DATA_FILE_ADVICE};
inline constexpr UserError DBASE_TABLE_EMPTY{61, "In XML file section [{}], element [{}], attribute [{}] is empty.",
                                             DATA_FILE_ADVICE};
inline constexpr UserError AIRPORT_LIST_NOT_READ{88, "{}", DATA_FILE_ADVICE};

inline constexpr const char* LOG_ADVICE = "see Log.txt in the working folder, then start again.";
inline constexpr UserError STAND_FILE_WITHOUT_ALTITUDE{65, "Parameter {} not found", LOG_ADVICE};
inline constexpr UserError USER_MODEL_MISSING{
    71, "atc_model= in [General] section of your aircraft.cfg is empty or missing",
    "choose a user aircraft whose aircraft.cfg has atc_model= in its [General] section, then start again."};
inline constexpr UserError NO_USER_AIRCRAFT{73, "It looks like you have not selected an aircraft as user vehicle",
                                            "select an aircraft as user vehicle in the simulator, then start "
                                            "again."};
inline constexpr const char* SIMULATOR_ADVICE =
    "connect {product} to Prepar3D v5 or v6: close the other simulator, start Prepar3D, then start again.";
inline constexpr UserError OTHER_SIMULATOR{78, "{}, (MSFS) not being P3D connects ... ?", SIMULATOR_ADVICE};
inline constexpr UserError WRONG_SIMULATOR_VERSION{78, "wrong P3D version '{}' connects ... ?)", SIMULATOR_ADVICE};
inline constexpr UserError TOO_MANY_REFUSALS{81, "{}, see Log.txt",
                                             "see Log.txt for the liveries the simulator refused; remove or "
                                             "repair them, scan the liveries again, then start again."};
inline constexpr UserError REPEATED_STAND{94, "Parking position {} appears more than once?", LOG_ADVICE};
inline constexpr UserError SIMCONNECT_VERSION_MISMATCH{95, "SimConnect Version Mismatch, dwIndex: {}",
                                                       SIMULATOR_ADVICE};
inline constexpr UserError SETTINGS_NOT_SAVED{
    UNNUMBERED_ERROR_CODE, "The settings cannot be saved ({}). Make the folder {} writable, then start {} again",
    "make the folder of {parameters} writable (and free some disk space), then start again."};
inline constexpr const char* INSTALL_PATH_ADVICE =
    "set SIM_INSTALL_PATH in {parameters} to the simulator's folder (or set lfolder0 to run without one), then "
    "start again.";
inline constexpr UserError NO_INSTALL_PATH{151,
                                           "No P3D install path detected, type full Install Path above, and press "
                                           "Enter",
                                           INSTALL_PATH_ADVICE};
inline constexpr UserError TWO_SIMULATOR_VERSIONS{153,
                                                  "More than one P3D version detected, type full Install Path to "
                                                  "wanted version above and press Enter",
                                                  INSTALL_PATH_ADVICE};
inline constexpr UserError LIVERY_FOLDER_MISSING{243, "the folder '{}' that parameter {} names does not exist",
                                                 "create that folder, or set that lfolder parameter in {parameters} "
                                                 "to the folder of your AI aircraft, then start again."};

// Every entry, for the checks over the whole table.
std::span<const UserError* const> gf_userErrors();

// An error the user must fix: "{code}: {message}", or the message alone for
// code 99. It carries its table entry, so that whoever shows it knows what to
// advise without reading the text.
class UserErrorException : public std::runtime_error {
 public:
  UserErrorException(const UserError& error, const std::string& message);
  int32_t code() const { return error_->code; }
  const UserError& error() const { return *error_; }

 private:
  const UserError* error_;
};

// The exception of an entry, its message formatted from the arguments.
template <const UserError& error, typename... Args>
UserErrorException gf_userError(Args&&... args) {
  return UserErrorException(error, fmt::format(error.text, std::forward<Args>(args)...));
}

// The entry's advice with the path of parameters.xml and the product name
// filled in.
std::string gf_whatToDo(const UserError& error);

}  // namespace qhv
