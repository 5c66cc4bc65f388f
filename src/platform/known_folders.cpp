// Looks up the known folders on Linux: the XDG config home stands in for the
// roaming application-data folder; there are no Program Files folders.
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qhv {

namespace {

std::string_view lf_env(const char* NAME) {
  const char* value = std::getenv(NAME);
  return value ? std::string_view(value) : std::string_view();
}

// The home folder recorded for the account of the real user, for a process
// started without HOME.
std::string lf_accountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  return found->pw_dir;
}

bool lf_usable(std::string_view SOURCE) { return !SOURCE.empty() && SOURCE.front() == '/'; }

}  // namespace

void gf_warnOnStderr(std::string_view TEXT) {
  std::fprintf(stderr, "==> %.*s\n", static_cast<int>(TEXT.size()), TEXT.data());
}

std::filesystem::path gf_roamingFolderFrom(std::string_view XDG_CONFIG_HOME, std::string_view HOME,
                                           std::string_view ACCOUNT_HOME) {
  if (lf_usable(XDG_CONFIG_HOME)) return std::filesystem::path(XDG_CONFIG_HOME);
  if (lf_usable(HOME)) return std::filesystem::path(HOME) / ".config";
  if (lf_usable(ACCOUNT_HOME)) return std::filesystem::path(ACCOUNT_HOME) / ".config";
  return {};
}

std::filesystem::path gf_getAppDataPath(const PlatformWarning& WARN) {
  const std::string_view xdg = lf_env("XDG_CONFIG_HOME");
  const std::string_view home = lf_env("HOME");
  // The account database is asked only when the environment names no folder.
  std::filesystem::path roaming = gf_roamingFolderFrom(xdg, home, {});
  if (roaming.empty()) roaming = gf_roamingFolderFrom({}, {}, lf_accountHome());
  if (roaming.empty() && WARN) WARN(appDataWarningText);
  return roaming;
}

std::filesystem::path gf_dataFolderPath(const PlatformWarning& WARN) {
  const std::filesystem::path roaming = gf_getAppDataPath(WARN);
  return roaming.empty() ? roaming : roaming / dataFolderName;
}

std::filesystem::path gf_parametersFilePath(const PlatformWarning& WARN) {
  const std::filesystem::path folder = gf_dataFolderPath(WARN);
  return folder.empty() ? folder : folder / parametersFileName;
}

std::optional<std::filesystem::path> gf_programFilesPath() { return std::nullopt; }
std::optional<std::filesystem::path> gf_programFilesX86Path() { return std::nullopt; }

std::filesystem::path gf_realTrafficJarPath(const PlatformWarning& WARN) {
  const std::filesystem::path roaming = gf_getAppDataPath(WARN);
  return roaming.empty() ? roaming : roaming / "InsideSystems" / "RealTraffic.jar";
}

}  // namespace qhv
