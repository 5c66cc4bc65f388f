// The removal of the previous scan's files before a liveries scan, and of
// LiveriesScanned.xml when a scan finds no livery.
#include <array>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/program_paths.h"
#include "liveries/scan_reports.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// The removals before a scan, in this order; the folder output/errors last
// (it goes only when it is empty). LiveriesScanned.xml is not among them:
// the scan replaces it when it has a new one.
const std::array<const fs::path*, 8> previousScanFiles{
    &noFltsimSectionFile,         &inlineRegcodesFile,     &invalidAirlineCodesFile, &invalidAircraftCodesFile,
    &fixesFile,                   &invalidAircraftCfgFilesFile, &incompleteSectionsFile, &outputErrorsFolder,
};

}  // namespace

void lf_removeScanFiles() {
  try {
    for (const fs::path* path : previousScanFiles) fs::remove(*path);
  } catch (const std::exception& e) {
    gf_log(fmt::format("problems with removing previous files: {}", e.what()));
  }
}

void lf_removeLiveriesScanned() {
  std::error_code ec;
  fs::remove(liveriesScannedFile, ec);
  if (ec) gf_log(fmt::format("problems with removing {}: {}", liveriesScannedFile.string(), ec.message()));
}

}  // namespace qhv
