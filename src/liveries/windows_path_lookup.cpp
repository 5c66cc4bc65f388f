// Resolution of the Windows-style relative paths of aircraft.cfg values
// against a case-sensitive file system.
#include "liveries/windows_path_lookup.h"

#include <string>
#include <system_error>

namespace qhv {

namespace {

namespace fs = std::filesystem;

char lf_lowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool lf_equalNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    if (lf_lowerAscii(A[i]) != lf_lowerAscii(B[i])) return false;
  }
  return true;
}

// The entry of FOLDER named PART: the exact name when it exists, else the
// first entry equal to it without regard to case, else PART itself.
fs::path lf_resolvePart(const fs::path& FOLDER, std::string_view PART) {
  std::error_code ec;
  const fs::path exact = FOLDER / fs::path(std::string(PART));
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  if (PART == "." || PART == "..") return exact;
  fs::directory_iterator it(FOLDER.empty() ? fs::path(".") : FOLDER, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (lf_equalNoCase(name, PART)) return FOLDER / it->path().filename();
  }
  return exact;
}

}  // namespace

std::string_view gf_windowsPathPart(std::string_view PART) {
  if (PART == "." || PART == "..") return PART;
  while (!PART.empty() && (PART.back() == '.' || PART.back() == ' ')) PART.remove_suffix(1);
  return PART;
}

fs::path gf_findWindowsPath(const fs::path& FOLDER, std::string_view RELATIVE) {
  fs::path result = FOLDER;
  std::size_t start = 0;
  while (start <= RELATIVE.size()) {
    std::size_t end = RELATIVE.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = RELATIVE.size();
    const std::string_view part = gf_windowsPathPart(RELATIVE.substr(start, end - start));
    if (!part.empty()) result = lf_resolvePart(result, part);
    start = end + 1;
  }
  return result;
}

}  // namespace qhv
