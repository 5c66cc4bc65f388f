// versions.json, the installer archive and the data-file updates.
#include "shell/self_update.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/download.h"
#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/program_paths.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "foundation/text_files.h"
#include "foundation/zip_archive.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "shell/exit_reasons.h"
#include "shell/status_line.h"

namespace qhv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compares the versions named by the download server with the installed ones and fetches what is
// newer. gf_checkVersions drives it: the program comes first, through downloadInstaller, which
// downloads, unpacks and moves the installer in separate steps that pass their result on as a file
// on disk. If that succeeds, the user is shown the folder and the run is stopped before the data
// files are looked at. Otherwise the data files follow one by one, and a failure in most steps is
// only logged so that the start-up can go on.
constexpr std::string_view versionsFileName = "versions.json";
constexpr std::string_view installerName = "install_new_version.exe";
constexpr std::string_view newVersionFolderName = "new_version";
constexpr std::string_view releaseNotesName = "ReleaseNotes.pdf";
constexpr std::string_view readmeName = "README.txt";
constexpr std::string_view programMember = "p3d";
constexpr std::string_view tryManuallyText =
    "The downloading/unzipping of the new version failed? Try manually via the Varnholt website.";

// The data files, in the order they are checked.
struct DataFileRow {
  std::string_view member;
  // Points at the setting itself, because the check both reads the installed version from it and
  // stores the new one there.
  StringParameter* installedVersion;
  std::string_view fileName;
};
const std::array<DataFileRow, 3> dataFileTable{{
    {"airports", &AIRPORTS_VERSION, "airports.enc"},
    {"aig", &AIG_VERSION, "AIG-regcodes.enc"},
    {"dbase", &DBASE_VERSION, "dbase.enc"},
}};

// Reads versions.json and deletes it (a failed delete throws). Nothing when
// it cannot be opened or is no JSON: the start-up goes on with what is
// installed, as without a server.
std::optional<json> lf_readVersionsFile(const fs::path& file) {
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      gf_logWarning("Cannot open versions.json");
      return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The inner block above has closed the stream by now; Windows would refuse to delete a file that
  // is still open.
  fs::remove(file);
  // With exceptions switched off by the last argument, bad text comes back as a discarded value
  // instead of a throw.
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    gf_logWarning("versions.json from the download server is not valid JSON; versions not checked");
    return std::nullopt;
  }
  return document;
}

// One of major, minor, patch: a whole number from 0 to the int32 maximum.
std::optional<int32_t> lf_versionPart(const json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned and signed numbers are checked in their own 64-bit type before the cast. 4294967297,
  // for example, is refused here, where a plain cast to 32 bits would have turned it into 1. A
  // text such as "3" or a fraction such as 3.0 has already been refused as no integer.
  if (it->is_number_unsigned()) {
    const auto number = it->get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(number);
  }
  const auto number = it->get<int64_t>();
  if (number < 0 || number > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(number);
}

// The server's version of memberIn; nothing (with a warning) when the document
// does not hold a readable one.
std::optional<VersionData> lf_webVersion(const json& document, std::string_view memberIn) {
  const std::string member(memberIn);
  // A document that is valid JSON but no object, such as a list, ends here like a missing member,
  // so at() below always finds its key.
  if (!document.is_object() || !document.contains(member)) {
    gf_logWarning(fmt::format("{} version not found", memberIn));
    return std::nullopt;
  }
  const json& entry = document.at(member);
  if (entry.is_object()) {
    const auto major = lf_versionPart(entry, "major");
    const auto minor = lf_versionPart(entry, "minor");
    const auto patch = lf_versionPart(entry, "patch");
    // All three parts must be readable; a version is never built from two of them with a guessed
    // third.
    if (major && minor && patch) return VersionData(*major, *minor, *patch);
  }
  gf_logWarning(fmt::format("{} version in versions.json is not three whole numbers", memberIn));
  return std::nullopt;
}

// Release notes, README and the file browser for a new version that waits
// in folder; then the program ends with "NEW VERSION".
void lf_offerNewVersion(const fs::path& folder) {
  const std::string base = DOWNLOAD_URL.value.get();
  // The documents are extras: if one fails to arrive the offer still goes ahead, since the
  // installer is already in the folder when this is called.
  const fs::path releaseNotes = folder / releaseNotesName;
  if (!Downloader().download(gf_downloadUrl(base, fmt::format("/downloads/docs/{}", releaseNotesName)), releaseNotes,
                             true)) {
    gf_logWarning(fmt::format("could not download {} to {}", releaseNotesName, folder.string()));
    // A half-received document is no release notes.
    gf_removeIfExists(releaseNotes);
  }

  const std::string notice = gf_newVersionNotice(fs::current_path());
  gf_log(notice);
  // The log is flushed early because the run is about to be stopped.
  gf_flushLog();
  if (!gf_writeTextFile(notice, folder / readmeName))
    gf_logWarning(fmt::format("could not write {}", (folder / readmeName).string()));

  if (gf_openFolderOf(folder / installerName)) {
    gf_flushLog();
  } else {
    gf_messageBox("Could not open File Explorer at new version", "QLHV", MessageIcon::warning);
    gf_setStatus("Opening file explorer at the new version failed? Try manually via the Varnholt website.", true);
  }
  gf_stopRun(ExitReason::newVersion, 0);
}

bool lf_isInstallerName(std::string_view name) {
  // Keeps the subtraction below from wrapping around for names shorter than four characters.
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  // The case is ignored, so "Setup.EXE" counts as an installer. The cast to unsigned char is
  // needed because tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII letters.
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".exe";
}

// Unpacks the archive's installer into EXTRACTED: its one ".exe" entry. An
// archive with none or with several, an entry whose name leaves the folder,
// or one larger than maxEntryBytes unpacked gives no installer; so does an entry
// that fails to unpack whole, so that a broken installer never passes for
// the new version.
void lf_unpackInstaller(const fs::path& archive, const std::string& archiveName, const fs::path& extracted,
                        std::uint64_t maxEntryBytes) {
  // Declared outside the try so that the reader outlives it; a failure to open the archive is
  // reported apart from a failure to unpack an entry.
  std::unique_ptr<ZipReader> reader;
  try {
    reader = std::make_unique<ZipReader>(archive);
  } catch (const ZipError&) {
    gf_logWarning(fmt::format("Could not open {}", archiveName));
    return;
  }
  std::error_code ec;
  try {
    std::vector<std::size_t> installers;
    for (std::size_t i = 0; i < reader->entryCount(); ++i) {
      const std::string entryName = reader->entryName(i);
      if (!gf_zipEntryNameIsSafe(entryName)) {
        gf_logWarning(fmt::format("Refused entry '{}' of {}: its name leaves the folder", entryName, archiveName));
        // A refused entry is skipped, not fatal, and does not count as an installer: one refused
        // and one acceptable ".exe" leave exactly one candidate.
        continue;
      }
      if (!reader->isFolder(i) && lf_isInstallerName(entryName)) installers.push_back(i);
    }
    if (installers.size() != 1) {
      gf_logWarning(fmt::format("{} holds {} installers (.exe entries); exactly one is needed", archiveName,
                                installers.size()));
      return;
    }
    const std::size_t entry = installers.front();
    // The declared size is checked before the output file is opened, so an oversized entry writes
    // nothing to disk.
    if (reader->entrySize(entry) > maxEntryBytes) {
      gf_logWarning(fmt::format("Refused entry '{}' of {}: {} bytes unpacked, more than {}", reader->entryName(entry),
                                archiveName, reader->entrySize(entry), maxEntryBytes));
      return;
    }
    fs::remove(extracted, ec);
    if (ec) gf_logWarning(fmt::format("Warning: could not remove old installer: {}", ec.message()));
    // The output always goes to the fixed path extracted; the entry's own name only decides
    // whether it is chosen.
    std::ofstream out(extracted, std::ios::binary | std::ios::trunc);
    if (!out) {
      gf_logWarning(fmt::format("Could not create output file {}", extracted.string()));
      return;
    }
    // The entry gives no more bytes than it declares (zipSizeMismatch).
    int result = reader->extract(entry, out, installerChunkBytes);
    // Closing writes out the last buffered bytes, so a full disk may show up only here. The stream
    // is therefore tested after the close, and a failure becomes an error code like those of
    // extract. The file must also be closed before it can be removed below.
    out.close();
    if (result == 0 && out.fail()) result = zipWriteFailed;
    if (result != 0) {
      gf_logWarning(fmt::format("Unzipping error code: {}", result));
      fs::remove(extracted, ec);
      return;
    }
    gf_log(fmt::format("{} unzipped to {}", archiveName, installerName));
  } catch (const ZipError& e) {
    gf_logWarning(fmt::format("Unzipping error code: {}", e.code()));
    // The stream was destroyed when the exception left the try block, so the partial file is
    // closed and can be removed. Its absence is what tells the caller that unpacking failed.
    fs::remove(extracted, ec);
  }
}

// Moves extracted to target through the name part, checking that the size
// survived the first move; true when target holds it.
bool lf_moveInstaller(const fs::path& extracted, const fs::path& part, const fs::path& target) {
  std::error_code ec;
  // Tested before anything is removed, so a failed download or unpacking leaves the installer in
  // target untouched.
  if (!fs::exists(extracted, ec)) {
    gf_logWarning(fmt::format("{} does not exists?", extracted.string()));
    return false;
  }
  fs::remove(target, ec);
  // Clears a part file that an interrupted earlier move may have left.
  fs::remove(part, ec);
  // Taken before the rename, as the reference for the comparison after it.
  const std::uintmax_t size = fs::file_size(extracted, ec);
  if (ec) {
    gf_log(fmt::format("file_size({}) failed: {}", extracted.string(), ec.message()));
    return false;
  }
  fs::rename(extracted, part, ec);
  if (ec) {
    gf_log(fmt::format("could not rename {} => {}: {}", extracted.string(), part.string(), ec.message()));
    return false;
  }
  const std::uintmax_t partSize = fs::file_size(part, ec);
  if (ec) {
    gf_log(fmt::format("file_size({}) failed: {}", part.string(), ec.message()));
    return false;
  }
  if (partSize != size) {
    gf_log(fmt::format("rename {} => {} suspicious: size {} != {}", extracted.string(), part.string(), size, partSize));
    return false;
  }
  // The final name is given only after the size check, so a file under that name has passed it; a
  // move broken off earlier leaves at most the part file.
  fs::rename(part, target, ec);
  if (ec) {
    gf_log(fmt::format("could not finalize rename {} => {}: {}", part.string(), target.string(), ec.message()));
    return false;
  }
  if (fs::exists(extracted, ec)) {
    fs::remove(extracted, ec);
    if (ec) gf_logWarning(fmt::format("Warning: could not remove extracted: {}", ec.message()));
  }
  return true;
}

}  // namespace

std::string gf_installerArchiveName(const VersionData& version) {
  return fmt::format("setup_{}_d_v{}.zip", productName, version.toString());
}

// Each step reports failure by leaving no extracted file, so the later steps need no flags of
// their own. The order matters: the old extracted file goes first, and new_version is emptied only
// once a new installer exists.
bool downloadInstaller(const VersionData& newVersion, const UpdateLimits& limits) {
  const fs::path workingFolder = fs::current_path();
  const std::string archiveName = gf_installerArchiveName(newVersion);
  const fs::path archive = workingFolder / archiveName;
  const fs::path extracted = workingFolder / installerName;
  const fs::path folder = workingFolder / newVersionFolderName;
  const fs::path target = folder / installerName;
  fs::path part = target;
  // Appends to the file name without a separator, giving install_new_version.exe.part in the same
  // folder as the target, so the last rename stays within one folder.
  part += ".part";

  // An installer left by an earlier attempt must not pass for this one.
  gf_removeIfExists(extracted);

  const std::string url = gf_downloadUrl(DOWNLOAD_URL.value.get(), fmt::format("/downloads/release/{}", archiveName));
  DownloadLimits transfer;
  // Caps the bytes received; the unpacked size has its own cap, because a small archive can expand
  // to far more.
  transfer.maxBytes = limits.archiveBytes;
  if (Downloader(transfer).download(url, archive, true)) {
    gf_log(fmt::format("Downloaded {}", archiveName));
    lf_unpackInstaller(archive, archiveName, extracted, limits.entryBytes);
  } else {
    gf_setStatus(fmt::format("Downloading program installer file version {} failed", newVersion.toString()), true);
  }

  std::error_code ec;
  // The archive is removed whether or not the download worked; if that fails it is only logged, as
  // the installer no longer depends on it.
  fs::remove(archive, ec);
  if (ec) gf_logWarning(fmt::format("Warning: could not remove downloaded zip: {}", ec.message()));

  // Only a new installer replaces what an earlier update left in new_version.
  if (fs::exists(extracted, ec)) {
    if (fs::exists(folder))
      gf_removeFilesFromDirectory(folder);
    else
      fs::create_directories(folder);
  }
  // Also called when nothing was unpacked; its first check then turns the missing file into false.
  return lf_moveInstaller(extracted, part, target);
}

// True means "go on", not "all is current": an unset server, a failed download and an unreadable
// document all return it.
bool gf_checkVersions() {
  const std::string base = DOWNLOAD_URL.value.get();
  if (!gf_downloadServerSet(base)) return true;

  const fs::path versionsFile = fs::path(versionsFileName);
  if (!Downloader().download(gf_downloadUrl(base, fmt::format("/downloads/{}", versionsFileName)), versionsFile,
                             false)) {
    gf_logWarning("Downloading version info from my web site failed!");
    // A broken-off download may have left part of the file behind.
    gf_removeIfExists(versionsFile);
    return true;
  }
  const std::optional<json> document = lf_readVersionsFile(versionsFile);
  if (!document) return true;

  if (const auto web = lf_webVersion(*document, programMember)) {
    gf_log(fmt::format("{} program version at web = {}", programMember, web->toString()));
    if (programVersion < *web) {
      if (downloadInstaller(*web)) {
        lf_offerNewVersion(fs::current_path() / newVersionFolderName);
        // Data files are not checked on this path, since the run has been told to stop.
        return false;
      }
      // After a failed fetch the old program keeps running, so control falls through and its data
      // files are still updated.
      gf_setStatus(tryManuallyText, true);
    } else {
      gf_log(fmt::format("{} version up-to-date", programMember));
    }
  }

  for (const DataFileRow& row : dataFileTable) {
    const auto web = lf_webVersion(*document, row.member);
    // An unreadable entry skips only its own file; the rows after it are still checked.
    if (!web) continue;
    const VersionData installed(row.installedVersion->value.get());
    const fs::path file = inputFolder / row.fileName;
    std::error_code ec;
    // Both conditions count: with 2.1.0 installed and 2.1.0 on the server, a deleted file is still
    // fetched again. An installed version newer than the server's is kept.
    if (installed >= *web && fs::exists(file, ec)) {
      gf_log(fmt::format("{} version up-to-date", row.member));
      continue;
    }
    if (gf_downloadDataFile(std::string(row.fileName), file, base)) {
      // Stored only after the download succeeded. After a failure the setting keeps its old value,
      // so the next start finds the same difference and tries again.
      gf_setStringParameter(*row.installedVersion, web->toString());
      gf_log(fmt::format("{} updated to {}", row.member, web->toString()));
    }
  }
  return true;
}

}  // namespace qhv
