// Folder clean-up and file counts.
#include "foundation/folder_cleanup.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"

namespace qhv {

namespace {

const std::filesystem::path tbloFolder = "tblo";

// Removes the entries of FOLDER that SELECT picks, one by one; the first
// failure ends the walk and is logged under the caller's name.
template <typename Fn>
void lf_removeEntries(const std::filesystem::path& FOLDER, const char* CALLER, Fn&& SELECT) {
  try {
    if (!std::filesystem::is_directory(FOLDER)) return;
    // The names are taken first: removing while the folder is being read may skip entries.
    std::vector<std::filesystem::path> doomed;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(FOLDER))
      if (SELECT(entry.path())) doomed.push_back(entry.path());
    for (const std::filesystem::path& path : doomed) std::filesystem::remove(path);
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception: {}", CALLER, e.what()));
  }
}

}  // namespace

std::size_t gf_countFiles(const std::filesystem::path& FOLDER) {
  if (!std::filesystem::exists(FOLDER)) return 0;
  std::size_t count = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(FOLDER))
    if (std::filesystem::is_regular_file(entry.status())) ++count;
  return count;
}

void gf_removeIfExists(const std::filesystem::path& PATH) {
  std::error_code ec;
  if (!std::filesystem::exists(PATH, ec) && !ec) return;
  if (!ec) std::filesystem::remove(PATH, ec);
  if (ec) gf_logWarning(fmt::format("Warning: could not remove {}, errorcode: {}", PATH.string(), ec.message()));
}

void gf_removeFilesFromDirectory(const std::filesystem::path& FOLDER) {
  lf_removeEntries(FOLDER, "gf_removeFilesFromDirectory", [](const std::filesystem::path&) { return true; });
}

void gf_removeXMLFilesFromDirectory() {
  lf_removeEntries(tbloFolder, "gf_removeXMLFilesFromDirectory",
                   [](const std::filesystem::path& path) { return gf_equalsUpper(".XML", path.extension().string()); });
}

}  // namespace qhv
