// The liveries step of the start-up: when SCAN_LIVERIES asks for it, every
// aircraft.cfg and sim.cfg below the livery folders lfolder0..lfolder9 is
// read by a file task on the scan's workers (at most one task per hardware
// thread in flight), the liveries are collected in walk order,
// corrected from the aircraft database, optionally thinned by folder
// priority, sorted, saved as LiveriesScanned.xml and reported; then the
// scanned liveries are processed into the matching indexes. Runs on the
// control thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "liveries/folder_walk.h"
#include "liveries/livery_data.h"

namespace qhv {

// How long the walk waits for the oldest pending file task before it warns
// that the task runs long (and goes on waiting).
inline constexpr std::chrono::seconds FUTURE_WAIT_S{10};
// The most livery folders, and the highest folder index.
inline constexpr int32_t MAX_LIVERY_FOLDERS = 10;

// The liveries step. Raises UserErrorException 243 (an lfolder setting names
// a missing path), 48 (no lfolder setting), 53 (no livery found) and the
// errors of reading LiveriesScanned.xml.
void gf_loadLiveries();

// The paths of the non-empty lfolder settings, in setting order. Raises 243.
void lf_collectLiveryFolders(std::vector<std::filesystem::path>& liveryFolders);

// The status line during a scan: the livery folder walked and the folders
// so far, at most every PROGRESS_INTERVAL_MS.
inline constexpr std::chrono::milliseconds LIVERY_PROGRESS_INTERVAL_MS{250};

class LiveryScanProgress {
 public:
  explicit LiveryScanProgress(bool prioritized) : prioritized_(prioritized) {}
  void folderStarts(const std::filesystem::path& lfolder);
  void folderEntered();
  void show();

 private:
  bool prioritized_;
  std::string lfolder_;
  std::size_t folders_ = 0;
  std::chrono::steady_clock::time_point shown_{};
};

// How a folder walk runs its file tasks; the defaults are the scan's own.
struct FolderWalkOptions {
  // Empty: lf_searchIvaoFile for IVAO model-matching paths, else
  // lf_searchLiveriesinFile.
  LiveryFileTask fileTask;
  std::chrono::milliseconds futureWait = FUTURE_WAIT_S;
  // Told of every folder walked; none: nothing is shown.
  LiveryScanProgress* progress = nullptr;
};

// The scan of the collected folders; false when no livery was found. A stop
// or close request ends it between two folders; it then writes nothing and
// the previous LiveriesScanned.xml stays.
bool lf_scanLiveries(const std::vector<std::filesystem::path>& liveryFolders, const FolderWalkOptions& options = {});

// Walks folder and appends the liveries of its files to `liveriesList`, in
// the order in which the walk met the files; every file task's result is
// taken, however long it runs. A stop or close request ends the walk before
// the next folder.
void lf_searchLiveriesInFolder(int32_t lfolderIndex, const std::filesystem::path& folder,
                               const FolderWalkOptions& options = {});

// Whether the walk takes the file: extension ".cfg" and stem "aircraft" or
// "sim", without regard to case.
bool lf_isLiveryCfgName(const std::filesystem::path& file);

// Waits until no file task of the scan is running any more.
void lf_waitForFileTasks();

}  // namespace qhv
