// Fuzz target: my_park_airports.txt as the user edits it, read into the
// candidate park airports, and written back with a reserved stand as when
// the user leaves a stand.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "aircraft/park_airport_state.h"
#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "fuzz_support.h"
#include "parking/park_airports.h"
#include "refdata/airport_list.h"

using namespace qhv;

namespace {

namespace fs = std::filesystem;

// A working folder of this process with the small airport list read, so
// that lines name airports the list knows.
void lf_prepare() {
  static const bool prepared = [] {
    const fs::path folder = fuzz::scratchFolder() / "park_airports";
    fs::create_directories(folder / "input");
    fs::create_directories(folder / "airports");
    fs::current_path(folder);
    const DataFileKey key = gf_parseDataFileKey(defaultDataFileKeyHex);
    gf_encryptStream(key, (fuzz::sourceFolder() / "tests/fixtures/refdata/airports-small.xml").string(),
                     airportsEncPath.string());
    return gf_readAirports(key);
  }();
  (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lf_prepare();
  fuzz::writeBytes(myParkAirportsPath, fuzz::asText(data, size));
  ParkAirportState state;
  lf_readMyParkAirports(state);
  if (state.parkAirports.empty()) state.parkAirports.push_back({"KLAX", "", 33.94, -118.40, 0});
  state.parkAirports.front().reservedStand = "G1";
  writeMyParkAirports(state);
  lf_readMyParkAirports(state);
  return 0;
}
