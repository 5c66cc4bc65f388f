// The liveries as the shell's start-up, run loop and shutdown use them: the
// shell's LiveryService carried out by the scan and the processing of the
// scanned liveries, the matching lists and the matching summary of this
// folder. The program's entry installs one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/run_services.h"

namespace qhv {

class InstalledLiveryService final : public LiveryService {
 public:
  // The lines of the liveries the simulator refused to create ("  TYPE
  // AIRLINE"), for the matching summary; the simulator link provides them.
  using FailedLiveryLinesSource = std::function<std::vector<std::string>()>;
  explicit InstalledLiveryService(FailedLiveryLinesSource failedLines = nullptr);

  // The liveries step of the start-up (gf_loadLiveries).
  void loadLiveries() override;
  // Once per process, before the first run (gf_reserveMatchingLists).
  void reserveMatchingLists() override;
  // The matching summary block of Log.txt (gf_logMatchingSummary).
  void logMatchingSummary() override;
  // The SCAN_LIVERIES check box before the run connected: the indexes are
  // emptied (gf_clearLiveryIndexes) and the processing marked as not run.
  void clearLiveryIndexes() override;

 private:
  FailedLiveryLinesSource failedLines_;
};

}  // namespace qhv
