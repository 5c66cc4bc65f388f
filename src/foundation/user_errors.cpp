// The list of every user error, the exception's text and the advice texts.
#include "foundation/user_errors.h"

#include <array>
#include <string_view>

#include "foundation/log.h"
#include "foundation/settings_store.h"
#include "foundation/text_utils.h"

namespace qhv {

namespace {

// Nothing fills this list from the header: a new entry has to be added here by hand, or
// gf_userErrors() does not report it. A code is no unique key, since 60, 78 and 99 each belong to
// two entries.
constexpr std::array allUserErrors{
    &NOT_IN_OWN_FOLDER,
    &STOCK_AIRPORTS_NAMED,
    &NO_LIVERY_FOLDER,
    &NO_AIRPORT_FOLDER,
    &LIVERIES_FILE_NOT_READ,
    &LIVERIES_SECTION_MISSING,
    &NO_LIVERIES_IN_FILE,
    &LIVERY_ATTRIBUTE_MISSING,
    &LIVERIES_FILE_NOT_SAVED,
    &NO_LIVERIES_FOUND,
    &DBASE_NOT_READ,
    &DBASE_FILE_FAULT,
    &DBASE_TABLE_EMPTY,
    &AIRPORT_LIST_NOT_READ,
    &STAND_FILE_WITHOUT_ALTITUDE,
    &USER_MODEL_MISSING,
    &NO_USER_AIRCRAFT,
    &OTHER_SIMULATOR,
    &WRONG_SIMULATOR_VERSION,
    &TOO_MANY_REFUSALS,
    &REPEATED_STAND,
    &SIMCONNECT_VERSION_MISMATCH,
    &SETTINGS_NOT_SAVED,
    &NO_INSTALL_PATH,
    &TWO_SIMULATOR_VERSIONS,
    &LIVERY_FOLDER_MISSING,
};

// Code 51 with "File a.xml not found" gives "51: File a.xml not found".
std::string lf_exceptionText(const UserError& error, const std::string& message) {
  return error.code == UNNUMBERED_ERROR_CODE ? message : fmt::format("{}: {}", error.code, message);
}

}  // namespace

std::span<const UserError* const> gf_userErrors() { return allUserErrors; }

// Only the address of the entry is kept, so the entry must outlive the exception. gf_userError
// ensures this by taking it as a template argument, which must have static storage.
UserErrorException::UserErrorException(const UserError& error, const std::string& message)
    : std::runtime_error(lf_exceptionText(error, message)), error_(&error) {}

std::string gf_whatToDo(const UserError& error) {
  const std::string parameters = gf_parametersPathUtf8();
  // The format string is known only at run time, hence fmt::runtime. Advice may use both names,
  // one or neither, but any other name in braces makes fmt throw.
  std::string advice =
      fmt::format(fmt::runtime(error.whatToDo), fmt::arg("parameters", parameters), fmt::arg("product", productName));
  // Advice to edit parameters.xml after the start replaced an unreadable one
  // first says where the user's own settings went.
  const auto unread = gf_unreadSettingsAtStart();
  // The search needs the raw entry text, because in advice the placeholder is already replaced by
  // the path.
  if (!unread || std::string_view(error.whatToDo).find("{parameters}") == std::string_view::npos) return advice;
  const std::string taken = unread->fromBackup ? fmt::format("the settings of {}", path_to_utf8(unread->backup))
                                               : std::string("default values");
  // With no copy kept there is nothing to correct and move back, so only the reason and the values
  // taken precede the advice.
  if (!unread->kept)
    return fmt::format("{} could not be read ({}) and {} were taken; {}", parameters, unread->reason, taken, advice);
  return fmt::format("your settings are kept in {}, since {} could not be read ({}) and was replaced with {}: "
                     "correct that copy and move it back to {}, then start again; or {}",
                     path_to_utf8(unread->copy), parameters, unread->reason, taken, parameters, advice);
}

}  // namespace qhv
