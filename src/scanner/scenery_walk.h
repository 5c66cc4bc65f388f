// The walk of one add-on scenery folder for the airports scan: depth first,
// the entries of each folder in name order, following links to folders as
// the simulator does but never entering a folder twice, so a link that leads
// back up cannot make the walk go round for ever. A folder that cannot be
// read is passed over with one report line.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qhv {

struct SceneryWalkHooks {
  // True for a folder or file to pass over (a folder's content with it).
  std::function<bool(const std::filesystem::path& path)> skip;
  // Every regular file that is not passed over, in walk order.
  std::function<void(const std::filesystem::path& file)> visitFile;
  // A line for the scan report.
  std::function<void(std::string line)> report;
  // Asked before every entry; true ends the walk.
  std::function<bool()> stop;
};

// Walks FOLDER (which the caller has checked to be a folder).
void gf_walkSceneryFolder(const std::filesystem::path& folder, const SceneryWalkHooks& hooks);

}  // namespace qhv
