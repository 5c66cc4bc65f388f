// Writing the installation's SetupPath through the platform's registry
// stand-in.
#include "registry_setup.h"

#include "platform/registry.h"

#include <fmt/format.h>

#include <stdexcept>

namespace qhv::simstandin {

// Stores an installation folder's normalised absolute path as a registry value, after checking
// that the folder exists and that a registry file is known.
std::string gf_setupPathValue(const std::filesystem::path& install) {
  std::string value = std::filesystem::absolute(install).lexically_normal().string();
  // Normalising keeps a trailing slash that was given, so "/opt/p3d" and "/opt/p3d/" both become
  // "/opt/p3d/".
  if (value.empty() || value.back() != '/') value += '/';
  return value;
}

void gf_writeSetupPath(const std::filesystem::path& install, const std::filesystem::path& registryFile) {
  if (!std::filesystem::is_directory(install))
    throw std::runtime_error(fmt::format("the installation folder {} does not exist", install.string()));
  // An empty registryFile selects the user's own file; that path can be empty too, which the next
  // line refuses before any folder is created.
  const std::filesystem::path file = registryFile.empty() ? gf_registryFilePath() : registryFile;
  if (file.empty()) throw std::runtime_error("the roaming folder is unknown (neither XDG_CONFIG_HOME nor HOME is set)");
  std::filesystem::create_directories(file.parent_path());
  gf_writeRegistryValue(file, P3D_V5_KEY, SETUP_PATH_VALUE, gf_setupPathValue(install));
}

}  // namespace qhv::simstandin
