// Resolution of the Windows-style relative paths of aircraft.cfg values
// against a case-sensitive file system.
#include "liveries/windows_path_lookup.h"

#include <string>
#include <system_error>

#include "liveries/cfg_text.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// The entry of folder named part: the exact name when it exists, else the
// first entry equal to it without regard to case, else part itself.
fs::path lf_resolvePart(const fs::path& folder, std::string_view part) {
  std::error_code ec;
  const fs::path exact = folder / fs::path(std::string(part));
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  if (part == "." || part == "..") return exact;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (gf_equalNoCase(name, part)) return folder / it->path().filename();
  }
  return exact;
}

}  // namespace

std::string_view gf_windowsPathPart(std::string_view part) {
  if (part == "." || part == "..") return part;
  while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
  return part;
}

fs::path gf_findWindowsPath(const fs::path& folder, std::string_view relative) {
  fs::path result = folder;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = gf_windowsPathPart(relative.substr(start, end - start));
    if (!part.empty()) result = lf_resolvePart(result, part);
    start = end + 1;
  }
  return result;
}

const FoundPath& WindowsPathCache::find(const std::string& relative) {
  const auto cached = found_.find(relative);
  if (cached != found_.end()) return cached->second;
  // The path as written is found with one look; only a path that is not
  // there so is looked for part by part, as Windows would find it.
  std::error_code ec;
  FoundPath found{folder_ / fs::path(relative)};
  found.type = fs::status(found.path, ec).type();
  if (found.type == fs::file_type::not_found) {
    found.path = gf_findWindowsPath(folder_, relative);
    found.type = fs::status(found.path, ec).type();
  }
  if (found.type == fs::file_type::none) throw fs::filesystem_error("status", found.path, ec);
  return found_.emplace(relative, std::move(found)).first->second;
}

}  // namespace qhv
