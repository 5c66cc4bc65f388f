// The shell's liveries service, carried out by the functions of this folder.
#include "liveries/livery_service.h"

#include <utility>

#include "liveries/livery_indexes.h"
#include "liveries/livery_scan.h"
#include "liveries/matching_summary.h"

namespace qhv {

// Forwards the shell's liveries calls to the free functions of this folder. The object itself
// holds just the source of the refused liveries' lines, which is asked again for each summary.
InstalledLiveryService::InstalledLiveryService(FailedLiveryLinesSource failedLines)
    : failedLines_(std::move(failedLines)) {}

void InstalledLiveryService::loadLiveries() { gf_loadLiveries(); }

void InstalledLiveryService::reserveMatchingLists() { gf_reserveMatchingLists(); }

void InstalledLiveryService::logMatchingSummary() {
  // Calling an empty std::function throws std::bad_function_call, so without a source the summary
  // gets an empty list.
  const std::vector<std::string> lines = failedLines_ ? failedLines_() : std::vector<std::string>{};
  gf_logMatchingSummary(lines);
}

void InstalledLiveryService::clearLiveryIndexes() {
  gf_clearLiveryIndexes();
  liveriesProcessed = false;
}

}  // namespace qhv
