// The list of every user error, the exception's text and the advice texts.
#include "foundation/user_errors.h"

#include <array>

#include "foundation/log.h"
#include "foundation/settings_store.h"

namespace qhv {

namespace {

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

std::string lf_exceptionText(const UserError& error, const std::string& message) {
  return error.code == UNNUMBERED_ERROR_CODE ? message : fmt::format("{}: {}", error.code, message);
}

}  // namespace

std::span<const UserError* const> gf_userErrors() { return allUserErrors; }

UserErrorException::UserErrorException(const UserError& error, const std::string& message)
    : std::runtime_error(lf_exceptionText(error, message)), error_(&error) {}

std::string gf_whatToDo(const UserError& error) {
  return fmt::format(fmt::runtime(error.whatToDo), fmt::arg("parameters", gf_parametersPathUtf8()),
                     fmt::arg("product", productName));
}

}  // namespace qhv
