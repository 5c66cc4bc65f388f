// The airports scan's report lines, under their own mutex.
#include "scanner/scan_log.h"

#include <mutex>
#include <utility>

namespace qhv {

namespace {

// Keeps one list shared by the threads, which the functions below touch only while holding this
// mutex.
std::mutex scanLogMutex;
std::vector<std::string> scanLogLines;

}  // namespace

void gf_addScanLogLine(std::string line) {
  std::lock_guard lock(scanLogMutex);
  scanLogLines.push_back(std::move(line));
}

void gf_addScanLogLines(std::vector<std::string> lines) {
  std::lock_guard lock(scanLogMutex);
  for (std::string& line : lines) scanLogLines.push_back(std::move(line));
}

void gf_resetScanLog() {
  std::lock_guard lock(scanLogMutex);
  scanLogLines.clear();
  scanLogLines.reserve(SCAN_LOG_RESERVE);
}

std::vector<std::string> gf_takeScanLogLines() {
  std::lock_guard lock(scanLogMutex);
  std::vector<std::string> lines = std::move(scanLogLines);
  // A moved-from vector has unspecified contents, so clearing it is what guarantees that taken
  // lines do not turn up again.
  scanLogLines.clear();
  return lines;
}

}  // namespace qhv
