// The liveries scan driver: the folder settings, the walk of each folder
// with one file task per aircraft.cfg or sim.cfg on the scan's workers, the
// collection of their results in walk order, and the steps after the walks.
#include "liveries/livery_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/folder_walk.h"
#include "liveries/liveries_scanned_xml.h"
#include "liveries/livery_indexes.h"
#include "liveries/regcode_processing.h"
#include "liveries/scan_reports.h"
#include "shell/display_values.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds DRAIN_POLL{1};

const std::array<StringParameter*, MAX_LIVERY_FOLDERS> liveryFolderSettings{
    &lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4, &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9,
};

// The scan's own choice of the file task for a path.
LiveryList lf_defaultFileTask(int32_t lfolderIndex, const fs::path& file) {
  const std::string text = file.string();
  if (text.find("ivao_x-csl") != std::string::npos || text.find("IVAO_MTL") != std::string::npos) {
    return lf_searchIvaoFile(lfolderIndex, file);
  }
  return lf_searchLiveriesinFile(lfolderIndex, file);
}

// A started file task and its file.
struct PendingFile {
  std::future<LiveryList> result;
  fs::path file;
};

// The result of a file task. One that runs past WAIT is waited for all the
// same, with a warning: its titles are taken, so its liveries must stay.
LiveryList lf_takeResult(PendingFile& pending, std::chrono::milliseconds wait) {
  if (!gf_resultSoon(pending.result) && pending.result.wait_for(wait) != std::future_status::ready) {
    gf_logWarning(fmt::format("liveries search in {} runs longer than 10 seconds, waiting for it",
                              path_to_utf8(pending.file)));
  }
  return pending.result.get();
}

// Keeps, per airline and type, only the liveries of the lowest folder index.
void lf_keepPrioritizedFolders() {
  std::map<std::pair<std::string, std::string>, int32_t> lowestIndex;
  for (const LiveryData& livery : liveriesList) {
    const auto [it, added] = lowestIndex.try_emplace({livery.airl, livery.type}, livery.lfolderIndex);
    if (!added) it->second = std::min(it->second, livery.lfolderIndex);
  }
  liveriesList.remove_if(
      [&](const LiveryData& l) { return l.lfolderIndex > lowestIndex.at({l.airl, l.type}); });
}

// Whatever way the scan ends, the lists it shares with its file tasks are
// emptied, and only once no task (not even one whose future was dropped)
// can touch them any more.
class ScanListsGuard {
 public:
  ScanListsGuard() = default;
  ScanListsGuard(const ScanListsGuard&) = delete;
  ScanListsGuard& operator=(const ScanListsGuard&) = delete;
  ~ScanListsGuard() {
    lf_waitForFileTasks();
    lf_clearScanLists();
  }
};

}  // namespace

void LiveryScanProgress::folderStarts(const fs::path& lfolder) {
  lfolder_ = path_to_utf8(lfolder);
  show();
}

void LiveryScanProgress::folderEntered() {
  ++folders_;
  if (std::chrono::steady_clock::now() - shown_ >= LIVERY_PROGRESS_INTERVAL_MS) show();
}

void LiveryScanProgress::show() {
  gf_setStatus(fmt::format("Scanning {} for {}liveries: {} folder{} so far", lfolder_,
                           prioritized_ ? "prioritized " : "", folders_, gf_pluralS(folders_)),
               false);
  shown_ = std::chrono::steady_clock::now();
}

bool lf_isLiveryCfgName(const fs::path& file) {
  return gf_equalsUpper(".CFG", file.extension().string()) &&
         (gf_equalsUpper("AIRCRAFT", file.stem().string()) || gf_equalsUpper("SIM", file.stem().string()));
}

void lf_waitForFileTasks() {
  while (inFlightTasks.load() > 0) std::this_thread::sleep_for(DRAIN_POLL);
}

void lf_searchLiveriesInFolder(int32_t lfolderIndex, const fs::path& folder, const FolderWalkOptions& options) {
  const std::size_t pendingLimit = static_cast<std::size_t>(std::max<int32_t>(maxScanTasks, 1));
  std::deque<PendingFile> pending;
  ScanWorkers workers(maxScanTasks, options.fileTask ? options.fileTask : LiveryFileTask(lf_defaultFileTask));

  LiveryWalkHooks hooks;
  hooks.stop = [] { return gf_stopping(); };
  if (options.progress) hooks.folderEntered = [progress = options.progress] { progress->folderEntered(); };
  hooks.visit = [&](const WalkEntry& entry) {
    try {
      if (!entry.regularFile || !lf_isLiveryCfgName(entry.path)) return;
      gf_slotSoon();
      gf_waitForTaskSlot();
      pending.push_back({workers.startFileTask(lfolderIndex, entry.path), entry.path});
      if (pending.size() > pendingLimit) {
        try {
          LiveryList result = lf_takeResult(pending.front(), options.futureWait);
          liveriesList.splice(liveriesList.end(), result);
        } catch (const std::exception& e) {
          gf_logWarning(fmt::format("liveries inner search aborted: {}", e.what()));
        }
        pending.pop_front();
      }
    } catch (const std::exception& e) {
      gf_logWarning(fmt::format("liveries search in {} aborted, cause: {}", path_to_utf8(entry.path), e.what()));
    }
  };
  gf_walkLiveryFolder(folder, workers, hooks);

  for (PendingFile& file : pending) {
    try {
      LiveryList result = lf_takeResult(file, options.futureWait);
      liveriesList.splice(liveriesList.end(), result);
    } catch (const std::exception& e) {
      gf_logWarning(fmt::format("liveries search aborted, futs outer, {}", e.what()));
    }
  }
}

void lf_collectLiveryFolders(std::vector<fs::path>& liveryFolders) {
  for (const StringParameter* setting : liveryFolderSettings) {
    const std::string value = setting->value.get();
    if (value.empty()) continue;
    const fs::path path(value);
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none || type == fs::file_type::unknown) {
      gf_logWarning(fmt::format("{}: '{}' does not exist", setting->name, path_to_utf8(path)));
      throw gf_userError<LIVERY_FOLDER_MISSING>(path_to_utf8(path), setting->name);
    }
    liveryFolders.push_back(path);
  }
}

bool lf_scanLiveries(const std::vector<fs::path>& liveryFolders, const FolderWalkOptions& options) {
  liveriesList.clear();
  // LiveriesScanned.xml stays until the new one replaces it: a scan cut
  // short leaves the previous one.
  lf_removeScanFiles();
  ScanListsGuard guard;
  lf_readDontUseTitles();
  LiveryScanProgress progress(LIG_PRIORITIZE.value);
  FolderWalkOptions walkOptions = options;
  walkOptions.progress = &progress;

  int32_t index = 0;
  std::size_t total = 0;
  for (const fs::path& path : liveryFolders) {
    if (path.empty()) continue;
    const fs::file_status status = fs::status(path);
    if (!fs::exists(status)) {
      gf_log(path_to_utf8(path) + " does not exist, skipped!");
      continue;
    }
    if (!fs::is_directory(status)) {
      gf_log(path_to_utf8(path) + " is not a folder name, skipped!");
      continue;
    }
    index = std::min(index + 1, MAX_LIVERY_FOLDERS);
    if (gf_stopping()) continue;
    const std::size_t before = liveriesList.size();
    progress.folderStarts(path);
    lf_searchLiveriesInFolder(index, path, walkOptions);
    progress.show();
    if (gf_stopping()) break;
    const std::size_t found = liveriesList.size() - before;
    const std::string where = fmt::format("found in {}", path_to_utf8(path));
    if (found == 0) {
      gf_log(fmt::format("No liveries {}", where));
    } else {
      gf_log(fmt::format("{} liverie{} {}", found, gf_pluralS(found), where));
    }
    total += found;
  }
  // Tasks whose futures were dropped may still be running; the steps below
  // read the lists they write.
  lf_waitForFileTasks();

  if (gf_stopping()) {
    liveriesList.clear();
    return true;
  }
  if (liveriesList.empty()) {
    // The scan ran to its end: no livery is installed any more. The reports
    // tell the user why nothing was usable.
    lf_removeLiveriesScanned();
    lf_writeScanReports();
    gf_display().scannedLiveryCount = 0;
    gf_invalidateBand(Band::infoPanel);
    return false;
  }
  if (liveryFolders.size() > 1) gf_log(fmt::format("{} in total", total));

  lf_applyDbaseCorrections();
  if (LIG_PRIORITIZE.value) lf_keepPrioritizedFolders();
  liveriesList.sort(LiveryOrder{});
  liveriesList.unique();
  lf_writeLiveriesScanned();
  liveriesList.clear();
  lf_writeScanReports();
  gf_clearStatus();
  return true;
}

void gf_loadLiveries() {
  bool scanned = false;
  if (SCAN_LIVERIES.value) {
    gf_setStatus(fmt::format("Scanning {} for liveries ...", LIG_PRIORITIZE.value ? "prioritized " : ""), false);
    gf_log(fmt::format("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++", "manual"));
    std::vector<fs::path> liveryFolders;
    liveryFolders.reserve(MAX_LIVERY_FOLDERS);
    lf_collectLiveryFolders(liveryFolders);
    if (liveryFolders.empty()) {
      gf_openParametersFolder();
      throw gf_userError<NO_LIVERY_FOLDER>(gf_parametersPathUtf8());
    }
    if (!lf_scanLiveries(liveryFolders)) throw gf_userError<NO_LIVERIES_FOUND>();
    if (gf_stopping()) {
      // Cut short: the previous LiveriesScanned.xml stays, and the scan the
      // user asked for runs at the next start.
      gf_log("The liveries scan was stopped before its end, it runs again at the next start");
    } else {
      SCAN_LIVERIES.value = false;
      gf_saveBoolParameter(SCAN_LIVERIES);
      SCAN_LIVERIES.showValue();
      gf_invalidateBand(Band::controlPanel);
    }
    gf_log("\n++++++++++++++++++++++++ liveries scan ends ++++++++++++++++++++++++++++++++\n");
    gf_flushLog();
    scanned = true;
  }
  // A scan ended by a stop request: the run is on its way down and the next
  // start-up scans again.
  if (!(scanned && gf_stopping())) lf_processScannedLiveries();
  gf_flushLog();
}

}  // namespace qhv
