// The static parking of the park airport: which free stands get a static
// parked aircraft and which aircraft (the full calculation from the stands'
// learned and archived uses by weekday and half-hour), the creation of the
// chosen aircraft one at a time within the max-park limit, and the renewal of
// the parking every 20 minutes. `StaticParking` holds the state of all of it;
// it belongs to the control thread and carries no lock. The stands and the
// aircraft it works on are handed to it as a `ParkingScene`, the settings as
// `ParkingSettings` and the time as Unix seconds, so that tests can give it
// their own.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/sim_work_queues.h"
#include "foundation/time_texts.h"
#include "aircraft/stand_records.h"

namespace qhv {

// One stand chosen for a static aircraft.
struct ParkCandidate {
  int32_t standNumber = 0;
  // The option matched the slot OFFSET half-hours before now: the static
  // aircraft arrived OFFSET half-hours ago.
  int32_t offset = 0;
  std::string airline;
  std::string type;
  std::string callsign;
  std::string coupledCallsign;
  std::string registration;
  // The aircraft is still on the stand in the half-hour after now.
  bool stays = false;
};

inline constexpr std::size_t PARK_CANDIDATES_RESERVE = 512;

// The settings the static parking reads, taken once per calculation.
struct ParkingSettings {
  int32_t parkingPercentage = 0;         // parking_percentage
  int32_t customParkingPercentage = -1;  // CUSTOM_PARKING_PERCENTAGE; -1 = not used
  int32_t maxParkSel = 500;              // MAX_PARK_SEL; 0 = no static aircraft, no limit on live ones
  int32_t maxFit = 47;                   // MAX_FIT, half-hours
  float maxFitHours = 21.0f;             // MAX_FIT_FL
  bool week = false;
  bool parkSoft = false;
  bool random = true;
  bool helicopters = true;
  bool log = true;
  bool initialLoadOnly = false;

  static ParkingSettings fromCatalogue();
};

// A live aircraft parked at the park airport, as the parking adjustments see it.
struct ParkedLive {
  std::string callsign;
  int32_t standNumber = 0;
  int32_t parkedMinutes = 0;  // 0 for an aircraft still reported at its stand
  uint32_t hexid = 0;
};

// A static aircraft that stays through a parking adjustment.
struct KeptStatic {
  std::string callsign;
  std::string coupledCallsign1;
  std::string coupledCallsign2;
  std::string registration;
  std::string airline;
  std::string type;
  WeekTime arrival;
  int32_t standNumber = 0;
  bool departs = false;
};

// A static aircraft that a parking adjustment removes.
struct StaticToRemove {
  std::string callsign;
  int32_t standNumber = 0;
};

// What the static parking works on: the park airport's stands and the
// program's static and live aircraft, with the queues through which
// creations and removals go to the simulator.
struct ParkingScene {
  std::vector<Stand>& stands;
  std::vector<StaticAircraft>& statics;
  std::vector<LiveAircraft>& live;
  std::deque<CreationRequest>& staticCreationQueue;
  std::deque<CreationRequest>& liveCreationQueue;
  std::deque<int32_t>& removalQueue;
};

// The age of ARRIVAL at NOW in half-hours, counted back on the week circle:
// 0..335, so that an arrival late on Sunday is older than one early on Monday.
int32_t gf_arrivalAge(WeekTime arrival, WeekTime now);

// The callsign (without the static "*") of a static aircraft made from
// CANDIDATE: its callsign when it stays past the next half-hour, else its
// coupled callsign; the other when that is empty; trailing "_" removed.
std::string lf_detcs(const ParkCandidate& candidate);

class StaticParking {
 public:
  // ---- The calculation.
  std::vector<ParkCandidate> parkCandidates;
  // Callsigns seen in the live feed while the update collected them.
  std::unordered_set<std::string> feedCallsigns;
  int32_t realFitIndex = -1;  // -1 = none
  int32_t softFitIndex = -1;
  bool softPassUsed = false;
  bool weekPassUsed = false;
  // The wanted count of the last calculation; 0 or less: no limit.
  int32_t maxParkLimit = 0;
  int32_t maxParkPercent = 0;
  double staticAverageHours = -1;

  // ---- The allocation. Static ids run 1..9999 for the whole program run.
  int32_t staticIdCounter = 0;

  // ---- The adjustments.
  std::vector<ParkedLive> parkedLiveList;
  std::vector<KeptStatic> keptStatics;
  std::vector<StaticToRemove> staticsToRemove;

  StaticParking() { parkCandidates.reserve(PARK_CANDIDATES_RESERVE); }

  // Logs the day line of a calculation for the time NOW_S and returns its
  // week time.
  static WeekTime logDayAndTime(double nowS);

  // The number of stands to fill for STAND_COUNT stands; also the max-park
  // limit. Shown in the main window.
  int32_t wantedParkCount(std::size_t standCount, const ParkingSettings& settings);

  // The full calculation at NOW_S: FEED_CALLSIGNS are the callsigns the
  // feed collected; USER_STANDS the names of the user's reserved stand and
  // of the stand under the user aircraft (empty names are ignored).
  void calcStaticParking(ParkingScene& scene, const ParkingSettings& settings, double nowS,
                         std::unordered_set<std::string> feedCallsigns, std::span<const std::string> userStands);

  // Runs the passes until ALREADY_HELD + candidates reaches WANTED.
  void fillCandidates(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, int32_t wanted,
                      int32_t alreadyHeld);
  // One step of the search: the options REAL (or soft) of the slot OFFSET
  // half-hours before NOW, of that weekday only when TODAY.
  void lf_searchStands(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, bool real, bool today,
                       int32_t offset, std::vector<ParkCandidate>& out);
  // The option's aircraft is already present: a candidate (of the earlier
  // steps or of STEP_CANDIDATES, the current one), in the feed, a static
  // aircraft or a parked live aircraft.
  bool optionInUse(const StandOption& option, const std::vector<StaticAircraft>& statics,
                   const std::vector<ParkCandidate>& stepCandidates) const;

  // ---- Allocation.
  // Creates at most one static aircraft from the last candidate at NOW.
  void allocateStatic(ParkingScene& scene, const ParkingSettings& settings, WeekTime now);
  // Static aircraft that are active or being removed; with WITH_HOURS the
  // average parked hours at NOW too.
  int32_t countStaticParked(const ParkingScene& scene, bool withHours, WeekTime now);

  // Back to the start of a run (the static id counter stays).
  void resetForRun();

 private:
  bool runFitPass(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, int32_t wanted,
                  int32_t alreadyHeld, bool real, bool today);
  void pickOption(std::vector<int32_t>& numbers, const Stand& stand, const std::vector<StaticAircraft>& statics) const;
  void prepareStands(ParkingScene& scene, std::span<const std::string> userStands);

  // The first active static aircraft on each stand number (index = number),
  // built once per calculation for the neighbour test.
  std::vector<int32_t> activeStaticOnStand_;
};

}  // namespace qhv
