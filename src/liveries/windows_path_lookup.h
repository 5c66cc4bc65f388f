// Paths that aircraft.cfg values name, looked up the way Windows would find
// them: backslashes separate the parts, letter case does not count, and a
// part loses its trailing dots and blanks ("model." is the folder "model").
// On a case-sensitive file system each part is matched exactly first and
// otherwise by the first directory entry that equals it without regard to
// ASCII letter case.
#pragma once

#include <filesystem>
#include <string_view>

namespace qhv {

// folder joined with the parts of relative, each part resolved against the
// entries of the folder before it. A part that no entry matches is appended
// as written (after the Windows trimming), so that the result names the
// missing path. Never throws; listing errors count as "no match".
std::filesystem::path gf_findWindowsPath(const std::filesystem::path& folder, std::string_view relative);

// The part as Windows stores it: trailing dots and blanks dropped ("." and
// ".." stay).
std::string_view gf_windowsPathPart(std::string_view part);

}  // namespace qhv
