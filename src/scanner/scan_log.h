// The report of the airports scan, AirportsScanLog.txt: its lines collect in
// memory while the scan runs, from the control thread and from every file
// task, and are written in one go at the end. A file task gathers its own
// lines and adds them together, so that the lines of one file stay together.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qhv {

inline const std::filesystem::path airportsScanLogFile{"output/info/AirportsScanLog.txt"};
// Room reserved for the report's lines at the start of a scan.
inline constexpr std::size_t SCAN_LOG_RESERVE = 2048;

// Appends one line (any thread).
void gf_addScanLogLine(std::string line);
// Appends LINES in their order without lines of other threads between them.
void gf_addScanLogLines(std::vector<std::string> lines);
// Empties the report and reserves room for a new one.
void gf_resetScanLog();
// The lines so far, and the report emptied.
std::vector<std::string> gf_takeScanLogLines();

}  // namespace qhv
