// The airports scan driver: the afolder settings, the walk of each folder
// with one joinable file task per BGL file, the report, tblo, and the steps
// before and after that the start-up expects.
#include "scanner/airport_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stop_token>
#include <system_error>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/program_paths.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"
#include "scanner/bgl_file_walk.h"
#include "scanner/scan_log.h"
#include "scanner/scenery_walk.h"
#include "scanner/tblo_archive.h"
#include "shell/control_thread.h"
#include "shell/display_values.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// The status line shows the files so far at most this often.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL_MS{250};

const std::array<StringParameter*, 10> airportFolderSettings{
    &afolder0, &afolder1, &afolder2, &afolder3, &afolder4, &afolder5, &afolder6, &afolder7, &afolder8, &afolder9,
};

bool lf_contains(const fs::path& path, const fs::path& part) {
  return !part.empty() && path_to_utf8(path).find(path_to_utf8(part)) != std::string::npos;
}

// Folders and files the walk passes over: the stock scenery, statics and
// heliports.
bool lf_isPassedOver(const fs::path& path, const fs::path& stockSceneryPath) {
  const std::string text = path_to_utf8(path);
  return lf_contains(path, stockSceneryPath) || text.find("statics") != std::string::npos ||
         text.find("_heliports") != std::string::npos;
}

bool lf_hasBglExtension(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".BGL" || extension == ".bgl";
}

// The status line during the walks: the folder and the BGL files so far.
class ScanProgress {
 public:
  void folderStarts(const fs::path& folder) {
    folder_ = path_to_utf8(folder);
    show();
  }
  void fileStarted() {
    ++files_;
    if (std::chrono::steady_clock::now() - shown_ >= PROGRESS_INTERVAL_MS) show();
  }
  void show() {
    gf_setStatus(fmt::format("Scanning {} for addon airports: {} BGL file{} so far", folder_, files_,
                             gf_pluralS(files_)),
                 false);
    shown_ = std::chrono::steady_clock::now();
  }

 private:
  std::string folder_;
  std::size_t files_ = 0;
  std::chrono::steady_clock::time_point shown_{};
};

// The file task of one BGL file: links, decodes and generates its supported
// airports; its report lines go to the scan log together when it ends.
void lf_scanBglFile(const fs::path& path, uint64_t scanOrder, const AirportScanReferences& references,
                    const std::stop_token& stop) {
  ScanLines lines;
  struct LinesToLog {
    ScanLines& lines;
    ~LinesToLog() {
      try {
        gf_addScanLogLines(std::move(lines));
      } catch (const std::exception& e) {
        gf_logWarning(fmt::format("lf_scanBglFile exception: {}", e.what()));
      }
    }
  } linesToLog{lines};

  // The airport found last; an airport whose record cannot be decoded keeps
  // its link.
  std::optional<ScannedAirport> current;
  const auto publishCurrent = [&] {
    if (current) gf_publishScannedAirport(*current, lines);
    current.reset();
  };
  BglAirportHooks hooks;
  hooks.isKnownAirport = references.isKnownAirport;
  hooks.addReportLine = [&lines](std::string line) { lines.push_back(std::move(line)); };
  hooks.stop = [&stop] { return stop.stop_requested() || gf_stopping(); };
  hooks.airportStarts = [&](const std::string& icao) {
    publishCurrent();
    current = gf_linkToArchive(icao, path, scanOrder, references, lines);
  };
  hooks.airportDecoded = [&](BglAirport&& airport) {
    if (!current) return;
    gf_completeScannedAirport(*current, std::move(airport), lines);
    publishCurrent();
  };
  try {
    gf_processBglFile(path, hooks);
  } catch (...) {
    publishCurrent();
    throw;
  }
  publishCurrent();
}

// SCAN_ORDER counts the BGL files of the whole scan in walk order.
void lf_scanFolder(const fs::path& folder, const AirportScanOptions& options, ScanProgress& progress,
                   uint64_t& scanOrder) {
  const std::string folderText = path_to_utf8(folder);
  gf_addScanLogLine(fmt::format("Scanning for {} airports in {}", "addon ", folderText));
  progress.folderStarts(folder);
  const auto pendingLimit = static_cast<std::size_t>(std::max<int32_t>(maxScanTasks, 1));
  ScanTaskGroup tasks;
  std::string startedLast;

  SceneryWalkHooks hooks;
  hooks.skip = [&options](const fs::path& path) { return lf_isPassedOver(path, options.stockSceneryPath); };
  hooks.report = [](std::string line) { gf_addScanLogLine(std::move(line)); };
  hooks.stop = [] { return gf_stopping(); };
  hooks.visitFile = [&](const fs::path& file) {
    try {
      if (!lf_hasBglExtension(file) || !gf_hasAirportSection(file)) return;
      const uint64_t order = ++scanOrder;
      tasks.start([file, order, &options](std::stop_token stop) {
        lf_scanBglFile(file, order, options.references, stop);
      });
      startedLast = path_to_utf8(file);
      progress.fileStarted();
      if (tasks.pendingCount() > pendingLimit) {
        try {
          tasks.finishOldest(options.taskWait);
        } catch (const std::exception& e) {
          gf_addScanLogLine(fmt::format("{} airports search aborted, futs inner,\n{}\n{}\n{}", "===> ", e.what(),
                                        tasks.pendingCount(), startedLast));
        }
      }
    } catch (const std::exception& e) {
      gf_addScanLogLine(
          fmt::format("{} airports search in folder {} aborted, cause: {}", "===> ", folderText, e.what()));
    }
  };
  gf_walkSceneryFolder(folder, hooks);

  while (tasks.pendingCount() > 0) {
    try {
      tasks.finishOldest(options.taskWait);
    } catch (const std::exception& e) {
      gf_addScanLogLine(fmt::format("{} airports search in {} aborted, futs outer error: {}", "===> ", folderText,
                                    e.what()));
    }
  }
  progress.show();
}

void lf_scanFolders(const std::vector<fs::path>& folders, const AirportScanOptions& options) {
  ScanProgress progress;
  uint64_t scanOrder = 0;
  for (const fs::path& folder : folders) {
    if (gf_stopping()) return;
    const fs::file_status status = fs::status(folder);  // errors other than a missing path are thrown
    if (!fs::exists(status)) {
      gf_setStatus(path_to_utf8(folder) + " does not exist, skipped!", true);
    } else if (!fs::is_directory(status)) {
      gf_setStatus(path_to_utf8(folder) + " is not a folder name, skipped!", true);
    } else if (!lf_contains(folder, options.stockSceneryPath)) {
      lf_scanFolder(folder, options, progress, scanOrder);
    }
  }
}

// The mail hint and the Mail button for a tblo.zip made in this scan.
void lf_showTblo(const TbloResult& tblo) {
  tbloReady = tblo.ready;
  gf_display().tbloAirportCount = tblo.ready ? tblo.zipped : 0;
  if (!tblo.ready) return;
  TBLO_BUTTON.enable(true);
  gf_log(fmt::format("\nPlease mail {} to the support address of {}, so that its airports can be learned.\n",
                     path_to_utf8(fs::absolute(tbloZipFile)), productName));
  gf_invalidateBand(Band::controlPanel);
}

// tblo holds copies that did not reach the archive.
bool lf_tbloKeepsCopies() {
  std::error_code ec;
  for (fs::directory_iterator it(tbloFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (gf_equalsUpper(".XML", it->path().extension().string())) return true;
  }
  return false;
}

// Empties FOLDER, or creates it.
void lf_emptyFolder(const fs::path& folder) {
  if (fs::exists(folder)) {
    gf_removeFilesFromDirectory(folder);
  } else {
    fs::create_directories(folder);
  }
}

}  // namespace

bool gf_isScannedBglPath(const fs::path& path, const fs::path& stockSceneryPath) {
  std::error_code ec;
  return !lf_isPassedOver(path, stockSceneryPath) && fs::is_regular_file(path, ec) && lf_hasBglExtension(path) &&
         gf_hasAirportSection(path);
}

std::vector<fs::path> gf_collectAfolders(const fs::path& stockSceneryPath) {
  std::vector<fs::path> folders;
  for (const StringParameter* setting : airportFolderSettings) {
    const std::string value = setting->value.get();
    if (value.empty()) continue;
    if (lf_contains(value, stockSceneryPath)) {
      throw gf_userError<STOCK_AIRPORTS_NAMED>(setting->name);
    }
    gf_log(fmt::format("From parameter {}: {}", setting->name, value));
    folders.emplace_back(value);
  }
  return folders;
}

bool gf_runAirportsScan(const std::vector<fs::path>& folders, const AirportScanOptions& options) {
  gf_log(fmt::format("The scan will search {} folder{}", folders.size(), gf_pluralS(folders.size())));
  std::error_code ec;
  fs::remove(airportsScanLogFile, ec);
  if (ec) gf_log("problems with removing previous files (maybe still open?): " + ec.message());
  tbloReady = false;
  gf_resetScanLog();
  gf_resetScanCounts();

  lf_scanFolders(folders, options);
  gf_addScanLogLines(gf_replacedAirportLines());

  const std::string report = path_to_utf8(airportsScanLogFile);
  fs::create_directories(airportsScanLogFile.parent_path(), ec);
  if (gf_writeLines(gf_takeScanLogLines(), airportsScanLogFile)) {
    gf_log(report + " written");
  } else {
    gf_logWarning(report + " could not be written");
  }
  gf_clearStatus();

  lf_showTblo(gf_collectTblo(gf_listMyThirdpartyFiles(), options.references.isKnownAirport));
  const bool succeeded = gf_linkedAirportCount() + gf_generatedAirportCount() > 0;
  if (succeeded) gf_log("Airports scan successful");
  return succeeded;
}

void gf_scanAirports(const AirportScanReferences& references, const fs::path& stockSceneryPath) {
  gf_setStatus("Scanning for addon airports ...", false);
  gf_log(fmt::format("\n++++++++++++++++++++++++ airports scan {} starts +++++++++++++++++++++++++++++", "manual "));
  lf_emptyFolder(tbloFolder);
  const std::vector<fs::path> folders = gf_collectAfolders(stockSceneryPath);
  if (folders.empty()) {
    gf_openParametersFolder();
    throw gf_userError<NO_AIRPORT_FOLDER>(gf_parametersPathUtf8());
  }
  lf_emptyFolder(myOrbxFolder);
  lf_emptyFolder(myThirdpartyFolder);

  AirportScanOptions options;
  options.references = references;
  options.stockSceneryPath = stockSceneryPath;
  if (!gf_runAirportsScan(folders, options)) {
    gf_setStatus("Warning: Scan has not found any add-on airports", true);
  } else {
    const int32_t linked = gf_linkedAirportCount();
    const int32_t generated = gf_generatedAirportCount();
    gf_setStatus(fmt::format("Airports scan: {} airport{} linked, {} stand file{} generated", linked,
                             gf_pluralS(linked), generated, gf_pluralS(generated)),
                 true);
  }
  if (gf_stopping()) {
    // Cut short: the next start scans again.
    gf_log("The airports scan was stopped before its end, it runs again at the next start");
  } else {
    SCAN_AIRPORTS.value = false;
    gf_saveBoolParameter(SCAN_AIRPORTS);
    SCAN_AIRPORTS.showValue();
    gf_invalidateBand(Band::controlPanel);
  }
  std::error_code ec;
  if (!tbloReady && !lf_tbloKeepsCopies()) fs::remove_all(tbloFolder, ec);
  gf_log("-------------------------- airports scan ends    ----------------------------\n");
  gf_flushLog();
}

void gf_scanAirports() { gf_scanAirports(gf_processScanReferences(), gf_stockSceneryPath()); }

}  // namespace qhv
