// Helpers shared by the benchmark programs.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace qhv::bench {

// The source tree, for the repository's data files and fixtures: QHV_SOURCE_DIR
// from the environment, else the tree the benchmark was built from (from
// any working folder).
inline std::filesystem::path gf_sourceDir() {
  if (const char* dir = std::getenv("QHV_SOURCE_DIR"); dir && *dir) return dir;
  return QHV_BUILT_FROM_SOURCE_DIR;
}

}  // namespace qhv::bench
