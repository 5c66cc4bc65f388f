// The program's static parking on the park airport's stands and the
// program's traffic state: the calculation, the adjustments, the tick's
// allocation, the max-park limit and the count for the main window.
#include "parking/static_parking_program.h"

#include <chrono>
#include <vector>

#include "aircraft/traffic_state.h"
#include "feed/feed_state.h"
#include "feed/traffic_reader.h"
#include "foundation/time_texts.h"
#include "parking/learned_file_save.h"
#include "parking/stand_choice.h"
#include "parking/stand_file_choice.h"
#include "shell/run_state.h"

namespace qhv {

namespace {

// Built afresh by each entry point, so every call works on the stands and traffic of that moment.
ParkingScene lf_scene() { return ParkingScene{gf_parkAirport().parkStands, gf_trafficState()}; }

// The reserved stand and the stand under the user aircraft.
std::vector<std::string> lf_userStands() {
  // Either name may be empty without harm, because prepareStands skips empty names.
  ParkAirportState& state = gf_parkAirport();
  return {state.reservedStandName, gf_standUnderUser(state)};
}

}  // namespace

// The object is created on the first call and lives until the program ends, so candidates found by
// one call are there for later ticks. The language guards only its creation against concurrent
// calls, not its use.
StaticParking& gf_staticParking() {
  static StaticParking parking;
  return parking;
}

// Collecting stops before the set is taken, and the set is emptied only after its contents are in
// the local one. The call uses up the callsigns: a second call does not return them again.
std::unordered_set<std::string> takeFeedCallsigns() {
  TrafficReader& reader = gf_trafficReader();
  reader.collectCallsigns = false;
  std::unordered_set<std::string> seen = reader.seenCallsigns();
  reader.clearSeenCallsigns();
  return seen;
}

void calcStaticParking() {
  ParkingScene scene = lf_scene();
  // Kept in a local variable because the calculation receives only a span, which needs the names
  // to outlive the call.
  const auto userStands = lf_userStands();
  gf_staticParking().calcStaticParking(scene, ParkingSettings::fromCatalogue(), gf_trafficTimeNow(),
                                       takeFeedCallsigns(), userStands);
}

// Uses up the collected callsigns just as calcStaticParking does.
void adjustParking() {
  ParkingScene scene = lf_scene();
  const auto userStands = lf_userStands();
  gf_staticParking().adjustParking(scene, ParkingSettings::fromCatalogue(), gf_trafficTimeNow(), takeFeedCallsigns(),
                                   userStands);
}

bool gf_hasParkCandidates() { return !gf_staticParking().parkCandidates.empty(); }

void allocateStatic() {
  ParkingScene scene = lf_scene();
  gf_staticParking().allocateStatic(scene, ParkingSettings::fromCatalogue(), gf_run().weekNow.load());
}

void checkMaxPark(bool countNew) {
  ParkingScene scene = lf_scene();
  gf_staticParking().checkMaxPark(scene, ParkingSettings::fromCatalogue(), countNew, gf_run().weekNow.load());
}

// The steady clock does not jump when the PC's time is changed, so intervals measured with it stay
// correct.
bool gf_keptOutParked(uint32_t hexid, LatLon at, bool standing) {
  return gf_staticParking().keepsOutParked(hexid, at, standing, std::chrono::steady_clock::now());
}

int32_t countStaticParked(bool withHours) {
  const ParkingScene scene = lf_scene();
  return gf_staticParking().countStaticParked(scene, withHours, gf_run().weekNow.load());
}

// Clearing a vector keeps its capacity, so the room survives the clear at the start of each
// calculation.
void gf_reserveParkingVectors() { gf_staticParking().parkCandidates.reserve(PARK_CANDIDATES_RESERVE); }

void saveLearnedFile(ParkAirportState& state) {
  const std::string& code = state.currentParkAirport.code;
  const std::filesystem::path path =
      gf_learnedFilePath(code, state.parkAirportInfo.publisher, gf_standFileName(code));
  // Without a path nothing is written, and the learned-update count is kept.
  if (path.empty()) return;
  saveLearnedFile(state.parkStands, code, state.parkAirportInfo, state.handmadeAirport, path,
                  state.learnedUpdateCount, gf_pcClockNow());
  // Comes after the save because the count is one of its arguments; if the save throws, the count
  // is also kept.
  state.resetLearnedUpdates();
}

}  // namespace qhv
