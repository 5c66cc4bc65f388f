// The report lists of the liveries scan, their files, and the correction of
// the scanned liveries from the aircraft database. (The removal of the
// previous files is in scan_files_removal.cpp.)
#include "liveries/scan_reports.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "liveries/livery_data.h"
#include "liveries/livery_sections.h"
#include "liveries/regcode_processing.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// How one error list is written and counted.
enum class LineOrder { sorted, sortedUnique, arrival };
// A row of the table below, which drives both the writing of the error lists and their emptying.
// The pointers refer to the global lists and paths of scan_reports.h, so a row owns nothing.
struct ErrorReport {
  ReportLines* lines;
  const fs::path* file;
  // Also decides the writer: arrival goes through lf_writeFixes, the two sorted orders through
  // lf_writeReportList.
  LineOrder order;
  // The count line; "{0}" the count, "{1}" the plural suffix, "{2}" the file.
  const char* countLine;
};

// The row order is the order of the files and of their count lines in the log. A list missing here
// would be neither written nor emptied by the loops over this table. Only addresses are stored, so
// the table does not depend on the paths being constructed first.
const std::array<ErrorReport, 5> errorReports{{
    {&invalidAirlineLines, &invalidAirlineCodesFile, LineOrder::sorted, "{0} invalid airline code{1}, see {2}"},
    {&invalidModelLines, &invalidAircraftCodesFile, LineOrder::sorted, "{0} invalid model code{1}, see {2}"},
    {&fixLines, &fixesFile, LineOrder::arrival, "{0} code fixes, see {2}"},
    {&invalidCfgFileLines, &invalidAircraftCfgFilesFile, LineOrder::sorted, "{0} invalid aircraft.cfg files, see {2}"},
    {&incompleteSectionLines, &incompleteSectionsFile, LineOrder::sortedUnique,
     "{0} incomplete [fltsim.x] sections, see {2}"},
}};

// Writes Fixes.txt with its folders; a failure is logged, never raised.
void lf_writeFixes(const std::vector<std::string>& lines, const fs::path& file) {
  std::error_code ec;
  // Returns false without an error when the folder exists already, so ec is tested and not the
  // result.
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    gf_log(fmt::format("Error writing file {}: {}", file.string(), ec.message()));
    return;
  }
  if (!gf_writeLines(lines, file)) gf_log(fmt::format("Error writing file {}: {}", file.string(), "write failed"));
}

// Writes a sorted list; a file that cannot be written is named in the log.
void lf_writeReportList(const std::vector<std::string>& lines, const fs::path& file) {
  if (!lf_writeLineList(lines, file)) {
    gf_log(fmt::format("Error writing file {}: {}", file.string(), "could not be opened or written"));
  }
}

}  // namespace

// --- report lists ------------------------------------------------------------

void ReportLines::add(std::string line) {
  // The caller has built the line before the lock is taken, so threads wait for each other just
  // during the append.
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> ReportLines::snapshot() const {
  // The copy is finished before the lock is released; the caller can then sort it and drop
  // duplicates without changing the list.
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ReportLines::size() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void ReportLines::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void lf_addInvalidAirline(std::string_view airline, std::string_view filePath, std::string_view headerLine) {
  // The width is a minimum: a three-letter code is padded with nine spaces, a longer one is not
  // cut. With the code in front, sorting the report groups equal codes.
  invalidAirlineLines.add(fmt::format("{:12} in {} {}", airline, filePath, headerLine));
}

void lf_addInvalidModel(std::string_view typeCode, std::string_view filePath) {
  invalidModelLines.add(fmt::format("{:16} in {}", typeCode, filePath));
}

void lf_addFix(std::string line) { fixLines.add(std::move(line)); }
void lf_addInvalidCfgFile(std::string line) { invalidCfgFileLines.add(std::move(line)); }
void lf_addIncompleteSection(std::string line) { incompleteSectionLines.add(std::move(line)); }
void lf_addNoFltsimSection(std::string filePath) { noFltsimSectionLines.add(std::move(filePath)); }

// --- after the folder walks --------------------------------------------------

void lf_applyDbaseCorrections() {
  // Changes the liveries and conversionLines without a lock, so no file task may still be running.
  for (LiveryData& livery : liveriesList) {
    if (livery.atcid.empty()) continue;
    const DbaseRecord* record = gf_findDbaseRecord(livery.atcid);
    if (record == nullptr) continue;
    // Each of the three checks adds its line before it overwrites the field, because the line
    // shows the old and the new value. One livery can give up to three lines.
    if (livery.cargo != record->cargo) {
      conversionLines.push_back(
          fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atcid, livery.cargo, record->cargo));
      livery.cargo = record->cargo;
    }
    // With operator "AAA" and airline "BBB" the livery becomes "AAA"; "BBB" is used when the
    // operator is empty.
    const std::string& airline = record->opr.empty() ? record->airl : record->opr;
    if (livery.airl != airline) {
      conversionLines.push_back(fmt::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airl, airline));
      livery.airl = airline;
    }
    if (livery.type != record->type) {
      conversionLines.push_back(
          fmt::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, record->type));
      livery.type = record->type;
    }
  }
}

// Works on copies of the locked lists and leaves them filled; lf_clearScanLists empties them, so
// it has to run after this.
void lf_writeScanReports() {
  const bool anyError =
      std::any_of(errorReports.begin(), errorReports.end(), [](const ErrorReport& r) { return r.lines->size() > 0; });
  gf_log(anyError ? "\nErrors:" : "\nNo errors");

  for (const ErrorReport& report : errorReports) {
    std::vector<std::string> lines = report.lines->snapshot();
    if (lines.empty()) continue;
    // Taken before duplicates are dropped: five lines of which two are equal are logged as 5,
    // while the sortedUnique file holds four.
    const std::size_t count = lines.size();
    if (report.order != LineOrder::arrival) std::sort(lines.begin(), lines.end());
    // std::unique removes equal neighbours only, so it relies on the sort above.
    if (report.order == LineOrder::sortedUnique) lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (report.order == LineOrder::arrival) {
      lf_writeFixes(lines, *report.file);
    } else {
      fs::create_directories(report.file->parent_path());
      lf_writeReportList(lines, *report.file);
    }
    // The format text comes from the table and is checked only when it runs: a malformed countLine
    // compiles but throws fmt::format_error here. A text may leave out "{1}", as fmt ignores
    // unused arguments.
    gf_log(fmt::format(fmt::runtime(report.countLine), count, gf_pluralS(count), report.file->string()));
  }

  gf_log("\nInformation:");
  // Kept out of the error table, so these files alone still give "No errors" above.
  std::vector<std::string> noSection = noFltsimSectionLines.snapshot();
  if (!noSection.empty()) {
    std::sort(noSection.begin(), noSection.end());
    lf_writeReportList(noSection, noFltsimSectionFile);
    gf_log(fmt::format("{} empty aircraft.cfg files, see {}", noSection.size(), noFltsimSectionFile.string()));
  }
  if (!conversionLines.empty()) {
    if (!gf_writeLines(conversionLines, airlineModelConversionsFile)) {
      gf_log(fmt::format("Error writing file {}: {}", airlineModelConversionsFile.string(), "write failed"));
    }
    gf_log(fmt::format("{} liveries updated with real live data from dbase, see {}", conversionLines.size(),
                       airlineModelConversionsFile.string()));
  }
}

// Emptying the scanned titles lets the next scan register the same titles again; otherwise it
// would refuse them as taken.
void lf_clearScanLists() {
  for (const ErrorReport& report : errorReports) report.lines->clear();
  noFltsimSectionLines.clear();
  conversionLines.clear();
  scannedTitles.clear();
  dontUseTitles.clear();
}

}  // namespace qhv
