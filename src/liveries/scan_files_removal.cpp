// The removal of the previous scan's files before a liveries scan.
#include <array>
#include <exception>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/program_paths.h"
#include "liveries/scan_reports.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// The removals before a scan, in this order; the folder output/errors last
// (it goes only when it is empty).
const std::array<const fs::path*, 9> previousScanFiles{
    &noFltsimSectionFile,      &liveriesScannedFile, &inlineRegcodesFile,          &invalidAirlineCodesFile,
    &invalidAircraftCodesFile, &fixesFile,           &invalidAircraftCfgFilesFile, &incompleteSectionsFile,
    &outputErrorsFolder,
};

}  // namespace

void lf_removeScanFiles() {
  try {
    for (const fs::path* path : previousScanFiles) fs::remove(*path);
  } catch (const std::exception& e) {
    gf_log(fmt::format("problems with removing previous files: {}", e.what()));
  }
}

}  // namespace qhv
