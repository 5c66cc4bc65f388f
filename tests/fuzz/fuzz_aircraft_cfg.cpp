// Fuzz target: an aircraft.cfg file of a livery folder, read by the livery
// scan's file task with the test aircraft database loaded (so that sections
// of known types reach the section processing).
#include <filesystem>
#include <stdexcept>

#include "foundation/data_file_decrypt.h"
#include "fuzz_support.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/scan_reports.h"
#include "encrypt_stream.h"
#include "refdata/aircraft_database.h"

using namespace qhv;

namespace {

std::filesystem::path lf_prepare() {
  const auto folder = fuzz::scratchFolder() / "liveries";
  std::filesystem::create_directories(folder / "input");
  std::filesystem::create_directories(folder / "output" / "errors");
  std::filesystem::create_directories(folder / "output" / "info");
  std::filesystem::create_directories(folder / "SimObjects" / "Airplanes" / "Fuzz");
  std::filesystem::current_path(folder);
  const DataFileKey key = gf_parseDataFileKey(defaultDataFileKeyHex);
  gf_encryptStream(key, (fuzz::sourceFolder() / "tests/fixtures/liveries/dbase-liveries.xml").string(), "input/dbase.enc");
  gf_readDbase(key);
  return folder / "SimObjects" / "Airplanes" / "Fuzz" / "aircraft.cfg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = lf_prepare();
  fuzz::writeBytes(file, fuzz::asText(data, size));
  try {
    lf_searchLiveriesinFile(1, file);
  } catch (const std::exception&) {
    // The file task ends with errors of the file system and of conversions.
  }
  lf_clearScanLists();
  return 0;
}
