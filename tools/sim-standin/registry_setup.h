// The stand-in's setup: writes the registry stand-in's Prepar3D v5
// SetupPath for an installation folder, as the simulator's installer writes
// the registry.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qhv::simstandin {

inline constexpr std::string_view P3D_V5_KEY = "HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5";
inline constexpr std::string_view SETUP_PATH_VALUE = "SetupPath";

// The value written: the folder's absolute path with a trailing '/', as the
// installer's value ends with a separator.
std::string gf_setupPathValue(const std::filesystem::path& install);

// Writes SetupPath of the v5 key into registryFile (the user's
// registry.ini when empty). Throws std::runtime_error when the folder does
// not exist or the file cannot be written.
void gf_writeSetupPath(const std::filesystem::path& install, const std::filesystem::path& registryFile = {});

}  // namespace qhv::simstandin
