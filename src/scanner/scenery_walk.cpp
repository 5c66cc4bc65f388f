// The scenery folder walk: a stack of folders to enter, the set of folders
// entered (by their canonical path, links resolved), and one report line for
// each folder that cannot be listed or leads back into one already entered.
#include "scanner/scenery_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

#include "foundation/text_utils.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

class SceneryWalk {
 public:
  explicit SceneryWalk(const SceneryWalkHooks& hooks) : hooks_(hooks) {}

  void walk(const fs::path& folder) {
    if (!enter(folder)) return;
    listFolder(folder);
  }

 private:
  // False for a folder already entered through another path.
  bool enter(const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec) {
      hooks_.report(fmt::format("{} skipped, it cannot be read: {}", path_to_utf8(folder), ec.message()));
      return false;
    }
    if (!entered_.insert(canonical).second) {
      hooks_.report(fmt::format("{} skipped, it leads to {}, which is scanned already", path_to_utf8(folder),
                                path_to_utf8(canonical)));
      return false;
    }
    return true;
  }

  // The entries of FOLDER in name order; none when it cannot be listed.
  std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) {
      hooks_.report(fmt::format("{} skipped, it cannot be read: {}", path_to_utf8(folder), ec.message()));
      return {};
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
  }

  void listFolder(const fs::path& folder) {
    for (const fs::directory_entry& entry : entriesOf(folder)) {
      if (hooks_.stop()) return;
      const fs::path& path = entry.path();
      if (hooks_.skip(path)) continue;
      std::error_code ec;
      const fs::file_status status = entry.status(ec);  // links followed
      if (ec) continue;                                 // a dangling link
      if (fs::is_directory(status)) {
        walk(path);
      } else if (fs::is_regular_file(status)) {
        hooks_.visitFile(path);
      }
    }
  }

  const SceneryWalkHooks& hooks_;
  std::set<fs::path> entered_;
};

}  // namespace

void gf_walkSceneryFolder(const fs::path& folder, const SceneryWalkHooks& hooks) { SceneryWalk(hooks).walk(folder); }

}  // namespace qhv
