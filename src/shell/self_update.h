// The version check at every program start: versions.json from the download
// server names the current versions of the program and of the three data
// files. A newer program is fetched as an installer archive and unpacked into
// the folder new_version beside its release notes and a README, the folder is
// shown to the user and the program ends; the installer is never started by
// the program. Data files older than the server's, or missing, are fetched
// into input and their version is kept in a setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/version.h"

namespace qhv {

// The block size in which the installer is unpacked.
inline constexpr std::size_t installerChunkBytes = 524288;

// "setup_Quillhaven_P3D_d_v<major>.<minor>.<patch>.zip"
std::string gf_installerArchiveName(const VersionData& version);

// The whole check, in the working folder, against the server of DOWNLOAD_URL
// (no check when it is empty). False when a new program version waits in
// new_version: "NEW VERSION" and the stop flag are set and the start-up must
// end; true when the start-up goes on.
bool gf_checkVersions();

// The caps on the installer archive's download and on its entries' unpacked
// size.
struct UpdateLimits {
  std::uint64_t archiveBytes = 512ull * 1024 * 1024;
  std::uint64_t entryBytes = 512ull * 1024 * 1024;
};

// Fetches the installer archive of newVersion, unpacks its one ".exe" entry
// as install_new_version.exe and moves that into an emptied new_version. True
// only when new_version/install_new_version.exe arrived whole. An archive
// with no or several ".exe" entries, entries whose names leave the working
// folder or that pass the caps, and an entry that fails to unpack give no
// installer, and then an earlier new_version stays as it was. The archive
// carries no signature; the program never runs what it unpacks.
bool downloadInstaller(const VersionData& newVersion, const UpdateLimits& limits = {});

}  // namespace qhv
