// The two questions an installer notice depends on: does the process run with
// administrator rights (here: as root), and may it write into a folder.
#pragma once

#include <filesystem>

namespace qhv {

// The effective user is root.
bool gf_processIsElevated();

// A file can be created in folder and one byte written to it; the file is gone
// afterwards. Uses an unnamed O_TMPFILE file, and where the file system cannot
// make one, a file ".write_test.tmp" created exclusively and removed again.
bool gf_folderIsWritable(const std::filesystem::path& folder);

}  // namespace qhv
