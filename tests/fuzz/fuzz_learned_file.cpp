// Fuzz target: a park airport's learned file (hand-edited, cut short or grown
// over years) laid over the stands of its base file as the stand reading
// does it, then saved back as at the close of the park airport.
#include <filesystem>
#include <system_error>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "fuzz_support.h"
#include "parking/learned_file.h"
#include "parking/learned_file_save.h"
#include "parking/park_airport_reading.h"
#include "../support/idle_services.h"

using namespace qhv;

namespace {

ParkAirportState lf_baseAirport() {
  ParkAirportState state;
  state.currentParkAirport.code = "EHXX";
  state.parkAirportInfo = {"Test Field", "stock", 12};
  StandOption base;
  base.registration = "PH-BXA";
  base.airline = "KLM";
  base.type = "B738";
  base.weekday = 2;
  base.slots.set(15);
  base.number = 1;
  base.source = OPTION_SOURCE_BASE;
  state.parkStands.emplace_back("G1", std::vector<StandOption>{base}, 52.30, 4.76, 0, 20, false, false, false);
  state.parkStands.emplace_back("G2", std::vector<StandOption>{}, 52.3005, 4.7605, 0, 20, false, false, false);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path folder = fuzz::scratchFolder() / "learned";
  fs::create_directories(folder);
  const fs::path path = folder / "EHXX.xml";
  fuzz::writeBytes(path, fuzz::asText(data, size));
  // A learned AUTO_RANGE sets the range from the park airport's distance,
  // which the run services answer.
  static const bool servicesInstalled = (test::installIdleServices(), true);
  (void)servicesInstalled;
  ParkAirportState state = lf_baseAirport();
  lf_readLearned(path, state);
  gf_numberStands(state.parkStands);
  int32_t updates = 0;
  // Tuesday 15 December 2026, 10:00:05 UTC: the uses read are dated and aged.
  saveLearnedFile(state.parkStands, state.currentParkAirport.code, state.parkAirportInfo, state.handmadeAirport, path,
                  updates, 1797328805.0);
  // The copies of unreadable inputs and the kept generations; the scratch
  // folder itself goes when the process ends.
  fs::remove_all(folder);
  return 0;
}
