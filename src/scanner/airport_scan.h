// The airports scan of the start-up, run on the control thread when
// SCAN_AIRPORTS is ticked: the add-on scenery folders of afolder0..afolder9
// are walked, every BGL file with an airport section is read by a file task
// on a worker thread of its own (at most one per hardware thread at once),
// each supported airport is linked to its archived stand file or given a
// generated one, the report AirportsScanLog.txt is written, and the
// generated files of thirdparty airports are packed into tblo/tblo.zip.
// The status line shows the folder and the files so far, and the end the
// airports linked and generated.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scanner/airport_stand_files.h"
#include "foundation/scan_tasks.h"

namespace qhv {

// tblo/tblo.zip was made in this scan (the main window's mail hint).
inline std::atomic<bool> tbloReady{false};

// The whole scan. Throws UserErrorException 42 (an afolder setting points
// into the simulator's stock scenery) and 49 (no afolder setting).
void gf_scanAirports();
// The same with other references and another stock scenery path (tests).
void gf_scanAirports(const AirportScanReferences& references, const std::filesystem::path& stockSceneryPath);

// The folders of the non-empty afolder settings, in setting order, each
// logged "From parameter {}: {}". Throws UserErrorException 42.
std::vector<std::filesystem::path> gf_collectAfolders(const std::filesystem::path& stockSceneryPath);

// How a scan runs; the defaults are the program's.
struct AirportScanOptions {
  AirportScanReferences references;
  std::filesystem::path stockSceneryPath;  // empty: there is none
  std::chrono::milliseconds taskWait = SCAN_TASK_WAIT_MS;
};

// The scan of the collected folders, the report and tblo; true when at
// least one airport was linked or generated.
bool gf_runAirportsScan(const std::vector<std::filesystem::path>& folders, const AirportScanOptions& options);

// Whether the walk hands the file at PATH to a file task: not below the
// stock scenery, extension ".BGL" or ".bgl", no "statics" or "_heliports"
// in its path, and an airport section (the pre-check).
bool gf_isScannedBglPath(const std::filesystem::path& path, const std::filesystem::path& stockSceneryPath);

}  // namespace qhv
