// Fuzz target: output/LiveriesScanned.xml as a start-up reads it, however it
// was damaged or edited. A file that reads is written back and read again:
// every livery must come back as it was.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/user_errors.h"
#include "fuzz_support.h"
#include "liveries/liveries_scanned_xml.h"
#include "liveries/livery_data.h"

using namespace qhv;

namespace {

bool lf_sameLiveries(const LiveryList& a, const LiveryList& b) {
  if (a.size() != b.size()) return false;
  auto other = b.begin();
  for (const LiveryData& livery : a) {
    if (!(livery == *other) || livery.windows1252 != other->windows1252 || other->lfolderIndex != 0) return false;
    ++other;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    const auto made = fuzz::scratchFolder() / "liveries";
    std::filesystem::create_directories(made / "output");
    std::filesystem::current_path(made);
    return made;
  }();
  fuzz::writeBytes(folder / liveriesScannedFile, fuzz::asText(data, size));
  try {
    lf_readLiveriesScanned();
  } catch (const UserErrorException&) {
    // 51, 52, 999 or 533: the start-up shows it and asks for a new scan.
    liveriesList.clear();
    return 0;
  }
  const LiveryList read = liveriesList;
  lf_writeLiveriesScanned();
  lf_readLiveriesScanned();
  if (!lf_sameLiveries(read, liveriesList)) std::abort();
  liveriesList.clear();
  return 0;
}
