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

std::string_view lf_env(const char* name) {
  const char* value = std::getenv(name);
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

bool lf_usable(std::string_view source) { return !source.empty() && source.front() == '/'; }

}  // namespace

void gf_warnOnStderr(std::string_view text) {
  std::fprintf(stderr, "==> %.*s\n", static_cast<int>(text.size()), text.data());
}

std::filesystem::path gf_roamingFolderFrom(std::string_view xdgConfigHome, std::string_view home,
                                           std::string_view accountHome) {
  if (lf_usable(xdgConfigHome)) return std::filesystem::path(xdgConfigHome);
  if (lf_usable(home)) return std::filesystem::path(home) / ".config";
  if (lf_usable(accountHome)) return std::filesystem::path(accountHome) / ".config";
  return {};
}

std::filesystem::path gf_getAppDataPath(const PlatformWarning& warn) {
  const std::string_view xdg = lf_env("XDG_CONFIG_HOME");
  const std::string_view home = lf_env("HOME");
  // The account database is asked only when the environment names no folder.
  std::filesystem::path roaming = gf_roamingFolderFrom(xdg, home, {});
  if (roaming.empty()) roaming = gf_roamingFolderFrom({}, {}, lf_accountHome());
  if (roaming.empty() && warn) warn(appDataWarningText);
  return roaming;
}

std::filesystem::path gf_dataFolderPath(const PlatformWarning& warn) {
  const std::filesystem::path roaming = gf_getAppDataPath(warn);
  return roaming.empty() ? roaming : roaming / dataFolderName;
}

std::filesystem::path gf_parametersFilePath(const PlatformWarning& warn) {
  const std::filesystem::path folder = gf_dataFolderPath(warn);
  return folder.empty() ? folder : folder / parametersFileName;
}

std::optional<std::filesystem::path> gf_programFilesPath() { return std::nullopt; }
std::optional<std::filesystem::path> gf_programFilesX86Path() { return std::nullopt; }

std::filesystem::path gf_realTrafficJarPath(const PlatformWarning& warn) {
  const std::filesystem::path roaming = gf_getAppDataPath(warn);
  return roaming.empty() ? roaming : roaming / "InsideSystems" / "RealTraffic.jar";
}

}  // namespace qhv
