// Copying the generated thirdparty files to tblo, packing them into
// tblo/tblo.zip with the project's libzip wrapper and checking the archive by
// reading it back before the copies go.
#include "scanner/tblo_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/program_paths.h"
#include "foundation/text_utils.h"
#include "foundation/zip_archive.h"
#include "scanner/airport_stand_files.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// Copies the files of known airports into tblo, packs that folder and compares the archive with
// the bytes kept in memory while packing. A copy that fails is logged and the next airport is
// tried, but a failure in packing or read-back ends the run with ready still false. The copies are
// cleared only after the comparison succeeded, so that order must stay. Packing takes the regular
// files it finds in tblo, including ones left from earlier, so zipped can be larger than copied.
constexpr std::size_t ICAO_LENGTH = 4;
constexpr std::size_t EXTRACT_CHUNK_BYTES = 64 * 1024;
// Stand files are text that deflates well even at the fastest level.
constexpr uint32_t TBLO_COMPRESSION_LEVEL = 1;

// The regular files directly in FOLDER, in name order.
std::vector<fs::path> lf_regularFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // An error ends the loop with the files found so far, so a missing folder gives an empty list,
  // not an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is left out without ending the
    // listing.
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path());
  }
  // Directory iteration has no defined order.
  std::sort(files.begin(), files.end());
  return files;
}

// Whether the archive at ZIP_PATH holds exactly CONTENTS (entry name to bytes).
bool lf_readsBack(const fs::path& zipPath, const std::map<std::string, std::string>& contents) {
  try {
    const ZipReader reader(zipPath);
    // Comparing the counts first catches entries that are missing from the archive, which the loop
    // over its own entries would not notice.
    if (reader.entryCount() != contents.size()) {
      gf_log(fmt::format("[zip] Read back: {} entries instead of {}", reader.entryCount(), contents.size()));
      return false;
    }
    for (std::size_t i = 0; i < reader.entryCount(); ++i) {
      const std::string name = reader.entryName(i);
      const auto it = contents.find(name);
      std::ostringstream bytes;
      // The order matters: the name must be found before it->second is used, and extract must fill
      // bytes before they are compared.
      if (it == contents.end() || reader.extract(i, bytes, EXTRACT_CHUNK_BYTES) != 0 || bytes.str() != it->second) {
        gf_log(fmt::format("[zip] Read back: entry {} does not hold what was added", name));
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    gf_log(fmt::format("[zip] Read back failed: {}", e.what()));
    return false;
  }
}

// Copies the generated file of ICAO to tblo; removes it from my_thirdparty
// when the airport is linked too. False when the copy failed.
bool lf_copyToTblo(const std::string& icao) {
  const fs::path source = myThirdpartyFolder / (icao + ".xml");
  const fs::path target = tbloFolder / (icao + ".xml");
  std::error_code ec;
  // A copy left from an earlier run is replaced instead of making this one fail.
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    gf_logWarning(fmt::format("'{}' failed to copy '{}': {}", path_to_utf8(source), path_to_utf8(target), ec.message()));
    return false;
  }
  gf_log(fmt::format("{} copied to {}", icao, path_to_utf8(target)));
  const fs::path link = myThirdpartyFolder / (icao + ".txt");
  const bool linked = fs::exists(link, ec);
  if (ec) {
    gf_logWarning(fmt::format("exists({}) failed: {}", path_to_utf8(link), ec.message()));
  } else if (linked && !fs::remove(source, ec)) {
    gf_logWarning(fmt::format("remove({}) failed: {}", path_to_utf8(source), ec.message()));
  }
  // The copy is in place by now, so trouble with removing the source is only logged.
  return true;
}

}  // namespace

std::vector<std::string> gf_listMyThirdpartyFiles() {
  std::vector<std::string> stems;
  for (const fs::path& file : lf_regularFiles(myThirdpartyFolder)) {
    const std::string stem = file.stem().string();
    if (gf_equalsUpper(".XML", file.extension().string()) && stem.size() == ICAO_LENGTH) stems.push_back(stem);
  }
  return stems;
}

std::optional<std::string> readFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets the fail bit on bytes, not on in, so it gives an empty string and not
  // nullopt.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool gf_zipFolder(const fs::path& zipPath, int32_t& added) {
  // Set first, so the early return below leaves the caller with 0.
  added = 0;
  std::error_code ec;
  if (!fs::is_directory(tbloFolder, ec)) {
    gf_log(fmt::format("[zip] Not a directory: {}", path_to_utf8(tbloFolder)));
    return false;
  }
  gf_log(fmt::format("[zip] Target file: {}", path_to_utf8(zipPath)));
  gf_log(fmt::format("[zip] Source dir : {}", path_to_utf8(tbloFolder)));
  if (fs::exists(zipPath, ec)) {
    gf_log(fmt::format("[zip] Removing old zip {}", path_to_utf8(zipPath)));
    fs::remove(zipPath, ec);
  }
  // Holds the full bytes of each added file until the read-back, so memory use grows with the
  // folder.
  std::map<std::string, std::string> contents;
  bool closed = false;
  bool allAdded = true;  // the copies may go only when every one is in the archive
  try {
    ZipWriter writer(zipPath);
    for (const fs::path& file : lf_regularFiles(tbloFolder)) {
      // The archive is written into the folder being packed and must not be packed into itself.
      if (file == zipPath) continue;
      std::optional<std::string> bytes = readFileBytes(file);
      if (!bytes) {
        gf_log(fmt::format("[zip] READ FAIL: {}", path_to_utf8(file)));
        allAdded = false;
        // The remaining files are still packed, but allAdded now rules out success.
        continue;
      }
      const std::string entry = file.filename().string();
      gf_log(fmt::format("[zip] Adding (data) {} -> {} ({} bytes)", path_to_utf8(file), entry, bytes->size()));
      try {
        writer.addFile(entry, *bytes, TBLO_COMPRESSION_LEVEL);
      } catch (const std::exception&) {
        gf_log(fmt::format("[zip] ERROR addData({})", entry));
        allAdded = false;
        break;
      }
      // Filled only after addFile returned, so its size is the number of files added; the bytes
      // can be moved because the writer call is over.
      contents.emplace(entry, std::move(*bytes));
    }
    writer.close();
    // An exception before this point leaves closed false, and with it the result.
    closed = true;
  } catch (const std::exception& e) {
    gf_log(closed ? fmt::format("[zip] {}", e.what()) : fmt::format("[zip] Could not write the archive: {}", e.what()));
  }
  const bool exists = fs::exists(zipPath, ec);
  const std::uintmax_t size = exists ? fs::file_size(zipPath, ec) : 0;
  gf_log(fmt::format("[zip] Added {} files, ok_close={}, exists={}, size={} bytes", contents.size(), closed, exists,
                     ec ? 0 : size));
  added = static_cast<int32_t>(contents.size());
  // The read-back extracts every entry, so it runs last, after the cheap tests. With three files
  // of which one was unreadable, added is 2 and the result is false without a read-back.
  return closed && allAdded && added > 0 && exists && size > 0 && lf_readsBack(zipPath, contents);
}

TbloResult gf_collectTblo(const std::vector<std::string>& stems,
                          const std::function<bool(std::string_view icao)>& isKnownAirport) {
  TbloResult result;
  for (const std::string& icao : stems) {
    if (!isKnownAirport(icao)) continue;
    // Counts only copies that succeeded.
    if (lf_copyToTblo(icao)) ++result.copied;
  }
  if (result.copied == 0) {
    gf_log("All your third party airports are recognised, no off line learning needed.");
    return result;
  }
  if (!gf_zipFolder(tbloZipFile, result.zipped)) {
    gf_logWarning("Zippen TBLO folder failed");
    // zipped may be above 0 here; ready is what tells success.
    return result;
  }
  gf_removeXMLFilesFromDirectory();
  result.ready = true;
  return result;
}

}  // namespace qhv
