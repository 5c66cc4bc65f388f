// The registry stand-in: a text file <roaming folder>/registry.ini whose
// sections are key paths ("[HKLM\SOFTWARE\Lockheed Martin\Prepar3D v5]") and
// whose lines are "name=value". Key paths and value names match without
// regard to ASCII case, as the registry does. Installers (the simulator
// stand-in's setup) write values; the program reads them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qhv {

// <roaming folder>/registry.ini; empty when the roaming folder is unknown.
std::filesystem::path gf_registryFilePath();

// Whether the key exists (its section is present) in file.
bool gf_registryKeyExists(const std::filesystem::path& file, std::string_view keyPath);
// The value nameIn of the key; absent when the file, the key or the value is
// missing. Blanks around names and values are not part of them.
std::optional<std::string> gf_readRegistryValue(const std::filesystem::path& file, std::string_view keyPath,
                                                std::string_view nameIn);

// The same in the user's registry.ini.
bool gf_registryKeyExists(std::string_view keyPath);
std::optional<std::string> gf_readRegistryValue(std::string_view keyPath, std::string_view nameIn);

// Sets the value nameIn of the key, adding the key and the value when missing
// and keeping every other line; the file is replaced as a whole (written
// beside it, then renamed). Throws std::invalid_argument for a key path, name
// or value that the file format cannot hold (a line break, a name with '=',
// a key path with ']') and std::runtime_error when the file cannot be written.
void gf_writeRegistryValue(const std::filesystem::path& file, std::string_view keyPath, std::string_view nameIn,
                           std::string_view value);

}  // namespace qhv
