// Where Prepar3D is installed and which major version runs: the registry keys
// of v5 and v6 (read once per process), the start-up's detection that fills
// the install-path setting, the major version the SimConnect side asks for,
// and the Enter key of the install-path field, which saves a typed path and
// restarts the run with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qhv {

// The registry key of a Prepar3D major version:
// "HKLM\SOFTWARE\Lockheed Martin\Prepar3D v<MAJOR>".
std::string p3dRegistryKey(int32_t majorVersion);

// True when the key of the version can be opened for reading. Never throws.
bool p3dInstalled(int32_t majorVersion);
// The key's "SetupPath" value; empty when the key or the value cannot be
// read. Never throws.
std::string p3dSetupPath(int32_t majorVersion);

struct InstalledP3dVersions {
  bool p3dV5Installed = false;
  bool p3dV6Installed = false;
};

// The installed versions, asked from the registry by the first call of the
// process and kept from then on. The entry calls it before the window exists.
const InstalledP3dVersions& gf_installedP3dVersions();

// The start-up step that runs when SIM_INSTALL_PATH is empty: finds the
// install path of the one installed version and saves it. Throws
// UserErrorException 153 when both versions are installed and 151 when no
// path can be found and no livery or airport folder is set.
void detectInstallPath();
// The same with the installed versions given.
void detectInstallPath(const InstalledP3dVersions& installed);

// "5" or "6": from a word "v5"/"V5"/"v6"/"V6" of a component of
// SIM_INSTALL_PATH (words are separated by blanks, '_' and '-'; looked for in
// that order), else P3D_VERSION.
std::string gf_p3dMajorVersion();

// The Enter key in the install-path field, on the GUI thread, with the
// field's text: an empty text empties the setting; a path that exists is
// saved and restarts the run ("NEW SETTINGS", also out of the wait after an
// install-path error); any other text is only reported. Errors of the
// settings store reach the caller.
void onInstallPathEntered(std::string_view textIn);

}  // namespace qhv
