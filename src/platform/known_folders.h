// The per-user and system folders that the program looks up: the roaming
// application-data folder (XDG config home on Linux) with the program's data
// folder and parameters.xml inside it, the Program Files folders (which Linux
// does not have) and the place where RealTraffic keeps its jar file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qhv {

// Receives a warning of the platform layer (which cannot log by itself); the
// foundation passes gf_logWarning.
using PlatformWarning = std::function<void(std::string_view text)>;

// Writes the warning to standard error: the default of the lookups below.
void gf_warnOnStderr(std::string_view text);

inline constexpr std::string_view appDataWarningText = "Could not find the AppData path";
inline constexpr std::string_view dataFolderName = "Quillhaven_P3D";
inline constexpr std::string_view parametersFileName = "parameters.xml";

// The roaming folder from its sources in order of preference: XDG_CONFIG_HOME
// itself, else <HOME>/.config, else <accountHome>/.config (the home folder of
// the user's account). Empty and relative sources are skipped; an empty path
// when none is usable.
std::filesystem::path gf_roamingFolderFrom(std::string_view xdgConfigHome, std::string_view home,
                                           std::string_view accountHome);

// The roaming application-data folder of the current user: $XDG_CONFIG_HOME,
// else ~/.config. When neither can be found: warn receives "Could not find the
// AppData path" and the result is empty.
std::filesystem::path gf_getAppDataPath(const PlatformWarning& warn = gf_warnOnStderr);

// <roaming folder>/Quillhaven_P3D; empty when the roaming folder is unknown.
std::filesystem::path gf_dataFolderPath(const PlatformWarning& warn = gf_warnOnStderr);
// <data folder>/parameters.xml; empty when the roaming folder is unknown.
std::filesystem::path gf_parametersFilePath(const PlatformWarning& warn = gf_warnOnStderr);

// The known folders Program Files and Program Files (x86): none on Linux.
std::optional<std::filesystem::path> gf_programFilesPath();
std::optional<std::filesystem::path> gf_programFilesX86Path();

// <roaming folder>/InsideSystems/RealTraffic.jar, whose presence tells that
// RealTraffic is installed for this user; empty when the roaming folder is
// unknown.
std::filesystem::path gf_realTrafficJarPath(const PlatformWarning& warn = gf_warnOnStderr);

}  // namespace qhv
