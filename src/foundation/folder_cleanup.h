// Removing and counting files in the program's folders: the emptying of
// new_version and tblo, the removal of old report files, the file counts the
// main window shows.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qhv {

// The number of regular files (following links) directly in folder; 0 when
// it does not exist. Throws std::filesystem::filesystem_error when the folder
// cannot be walked or an entry cannot be queried.
std::size_t gf_countFiles(const std::filesystem::path& folder);

// Removes the file at path when it exists; a failure is logged as the warning
// "Warning: could not remove {}, errorcode: {}".
void gf_removeIfExists(const std::filesystem::path& path);

// Removes every entry directly in folder (a subfolder only when it is empty).
// The first failure ends it, logged as "gf_removeFilesFromDirectory exception: {}".
void gf_removeFilesFromDirectory(const std::filesystem::path& folder);

// Removes the entries of the working folder's tblo whose extension is .xml in
// any case. The first failure ends it, logged as
// "gf_removeXMLFilesFromDirectory exception: {}".
void gf_removeXMLFilesFromDirectory();

}  // namespace qhv
