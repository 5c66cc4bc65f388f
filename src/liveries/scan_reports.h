// The report files of the liveries scan: while the file tasks run, every
// finding goes as one line into the list of its report (each list with its
// own mutex, any thread may append); after the scan the lists are written to
// output/errors (what is wrong) and output/info (what is worth knowing),
// counted in the log and emptied. Also the correction of the scanned
// liveries from the aircraft database's registrations, whose changes form
// the report AirlineModelConversions.txt.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qhv {

// The report files, relative to the working folder.
inline const std::filesystem::path invalidAirlineCodesFile{"output/errors/InvalidAirlineCodes.txt"};
inline const std::filesystem::path invalidAircraftCodesFile{"output/errors/InvalidAircraftCodes.txt"};
inline const std::filesystem::path fixesFile{"output/errors/Fixes.txt"};
inline const std::filesystem::path invalidAircraftCfgFilesFile{"output/errors/InvalidAircraftCfgFiles.txt"};
inline const std::filesystem::path incompleteSectionsFile{"output/errors/IncompleFltsimSections.txt"};
inline const std::filesystem::path inlineRegcodesFile{"output/errors/InlineRegcodes.txt"};
inline const std::filesystem::path noFltsimSectionFile{"output/info/AircraftCfgWithNoFltsimSection.txt"};
inline const std::filesystem::path airlineModelConversionsFile{"output/info/AirlineModelConversions.txt"};

// A list of report lines that many threads append to.
class ReportLines {
 public:
  void add(std::string line);
  // A copy of the lines, in the order they arrived.
  std::vector<std::string> snapshot() const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline ReportLines invalidAirlineLines;     // InvalidAirlineCodes.txt
inline ReportLines invalidModelLines;       // InvalidAircraftCodes.txt
inline ReportLines fixLines;                // Fixes.txt
inline ReportLines invalidCfgFileLines;     // InvalidAircraftCfgFiles.txt
inline ReportLines incompleteSectionLines;  // IncompleFltsimSections.txt
inline ReportLines noFltsimSectionLines;    // AircraftCfgWithNoFltsimSection.txt
// AirlineModelConversions.txt; written by the control thread only.
inline std::vector<std::string> conversionLines;

// "{:12} in {} " followed by headerLine.
void lf_addInvalidAirline(std::string_view airline, std::string_view filePath, std::string_view headerLine);
// "{:16} in {}".
void lf_addInvalidModel(std::string_view typeCode, std::string_view filePath);
void lf_addFix(std::string line);
void lf_addInvalidCfgFile(std::string line);
void lf_addIncompleteSection(std::string line);
void lf_addNoFltsimSection(std::string filePath);

// Removes the reports of the previous scan and the folder output/errors
// when it is then empty. The first failure ends the removal and is logged;
// AirlineModelConversions.txt and LiveriesScanned.xml stay.
void lf_removeScanFiles();
// Removes LiveriesScanned.xml (a scan that ran to its end found no livery);
// a failure is logged.
void lf_removeLiveriesScanned();

// Corrects cargo flag, airline (the operator first) and type of every
// livery of `liveriesList` whose registration the aircraft database knows,
// adding one line per change to `conversionLines`.
void lf_applyDbaseCorrections();

// Writes every non-empty list to its file and logs its count line.
void lf_writeScanReports();

// Empties the report lists, the scanned titles and the "don't use" titles.
void lf_clearScanLists();

}  // namespace qhv
