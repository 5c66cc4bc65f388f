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

// Removes the entries of folder that select picks, one by one; the first
// failure ends the walk and is logged under the caller's name.
template <typename Fn>
void lf_removeEntries(const std::filesystem::path& folder, const char* caller, Fn&& select) {
  try {
    if (!std::filesystem::is_directory(folder)) return;
    // The names are taken first: removing while the folder is being read may skip entries.
    std::vector<std::filesystem::path> doomed;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
      if (select(entry.path())) doomed.push_back(entry.path());
    for (const std::filesystem::path& path : doomed) std::filesystem::remove(path);
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception: {}", caller, e.what()));
  }
}

}  // namespace

std::size_t gf_countFiles(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder)) return 0;
  std::size_t count = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    if (std::filesystem::is_regular_file(entry.status())) ++count;
  return count;
}

void gf_removeIfExists(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return;
  if (!ec) std::filesystem::remove(path, ec);
  if (ec) gf_logWarning(fmt::format("Warning: could not remove {}, errorcode: {}", path.string(), ec.message()));
}

void gf_removeFilesFromDirectory(const std::filesystem::path& folder) {
  lf_removeEntries(folder, "gf_removeFilesFromDirectory", [](const std::filesystem::path&) { return true; });
}

void gf_removeXMLFilesFromDirectory() {
  lf_removeEntries(tbloFolder, "gf_removeXMLFilesFromDirectory",
                   [](const std::filesystem::path& path) { return gf_equalsUpper(".XML", path.extension().string()); });
}

}  // namespace qhv
