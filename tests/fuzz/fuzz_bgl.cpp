// Fuzz target: a BGL scenery file, decoded for its airports, parking spots
// and helipads (every four-letter ident counts as a known airport).
#include "fuzz_support.h"
#include "scanner/bgl_file_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qhv::BglFile file;
  file.path = "fuzz.bgl";
  file.bytes.assign(data, data + size);
  std::vector<std::string> report;
  qhv::gf_decodeBglAirports(file, [](std::string_view) { return true; }, &report);
  return 0;
}
