// Paths that aircraft.cfg values name, looked up the way Windows would find
// them: backslashes separate the parts, letter case does not count, and a
// part loses its trailing dots and blanks ("model." is the folder "model").
// On a case-sensitive file system each part is matched exactly first and
// otherwise by the first directory entry that equals it without regard to
// ASCII letter case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qhv {

// folder joined with the parts of relative, each part resolved against the
// entries of the folder before it. A part that no entry matches is appended
// as written (after the Windows trimming), so that the result names the
// missing path. Never throws; listing errors count as "no match".
std::filesystem::path gf_findWindowsPath(const std::filesystem::path& folder, std::string_view relative);

// The part as Windows stores it: trailing dots and blanks dropped ("." and
// ".." stay).
std::string_view gf_windowsPathPart(std::string_view part);

// A path that a section names, found, with what it is (not_found when
// nothing is there).
struct FoundPath {
  std::filesystem::path path;
  std::filesystem::file_type type = std::filesystem::file_type::not_found;
};

// The lookups of the sections of one file: a path that several sections name
// (they often share the model and the flight model) is looked up once.
class WindowsPathCache {
 public:
  explicit WindowsPathCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // RELATIVE below the folder (gf_findWindowsPath) and its type, links
  // followed. Throws std::filesystem::filesystem_error when the file system
  // cannot tell (a name too long for it, for instance); "not found" is no
  // error.
  const FoundPath& find(const std::string& relative);

 private:
  std::filesystem::path folder_;
  std::unordered_map<std::string, FoundPath> found_;
};

}  // namespace qhv
