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

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/stand_records.h"
#include "aircraft/traffic_state.h"
#include "foundation/geometry.h"
#include "foundation/time_texts.h"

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

// A live aircraft removed for the max-park limit: it stays out while RealTraffic
// reports it standing at its stand. A report that moves it, or none for
// MAX_PARK_OUT_GONE_S (it left the feed), ends that.
struct KeptOutParked {
  LatLon stand;
  std::chrono::steady_clock::time_point lastReport;
};
inline constexpr double MAX_PARK_OUT_GONE_S = 900.0;
// A report within this distance of the stand point, standing, is at the stand.
inline constexpr double MAX_PARK_OUT_AT_STAND_M = 55.0;

// A static aircraft that a parking adjustment removes.
struct StaticToRemove {
  std::string callsign;
  int32_t standNumber = 0;
};

// What the static parking works on: the park airport's stands and the
// program's traffic state with its static and live aircraft and the queues
// through which creations and removals go to the simulator.
struct ParkingScene {
  ParkingScene(std::vector<Stand>& standList, TrafficState& trafficState)
      : stands(standList),
        traffic(trafficState),
        statics(trafficState.staticAircraft),
        live(trafficState.liveAircraft),
        staticCreationQueue(trafficState.staticCreationQueue) {}

  std::vector<Stand>& stands;
  TrafficState& traffic;
  std::vector<StaticAircraft>& statics;
  std::vector<LiveAircraft>& live;
  std::deque<CreationRequest>& staticCreationQueue;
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

  // Live aircraft removed for the max-park limit, by hexid.
  std::unordered_map<uint32_t, KeptOutParked> keptOutParked;

  // ---- The adjustments (the parked live aircraft are the removal rules'
  // `parkedLiveList`).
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

  // ---- Allocation and limits.
  // Creates at most one static aircraft from the last candidate at NOW.
  void allocateStatic(ParkingScene& scene, const ParkingSettings& settings, WeekTime now);
  // After a live aircraft parked: keeps live + static parked aircraft within
  // the max-park limit at NOW. COUNT_NEW: the parked aircraft is not yet
  // counted.
  void checkMaxPark(ParkingScene& scene, const ParkingSettings& settings, bool countNew, WeekTime now);
  // True when the live aircraft HEXID, removed for the max-park limit, is
  // reported standing (STANDING) at AT, at its stand, at NOW: it stays out.
  // Any other report ends its keeping out.
  bool keepsOutParked(uint32_t hexid, LatLon at, bool standing, std::chrono::steady_clock::time_point now);
  // Removes the N longest-parked live aircraft.
  void removeLongestParked(ParkingScene& scene, int32_t n);
  // Static aircraft that are active or being removed; with WITH_HOURS the
  // average parked hours at NOW too.
  int32_t countStaticParked(const ParkingScene& scene, bool withHours, WeekTime now);

  // ---- Adjustments.
  // One parking adjustment at NOW_S (arguments as for the calculation).
  void adjustParking(ParkingScene& scene, const ParkingSettings& settings, double nowS,
                     std::unordered_set<std::string> feedCallsigns, std::span<const std::string> userStands);
  // Sorts every active static aircraft into `keptStatics` or
  // `staticsToRemove` against the new candidates.
  void reviewStatics(ParkingScene& scene, WeekTime now);
  // Removes what exceeds WANTED: candidates, kept static aircraft, then the
  // longest-parked live aircraft (these only when WANTED is above 0).
  void trimToWanted(ParkingScene& scene, int32_t wanted);

  // Takes every candidate for STAND_NUMBER out (a live aircraft stands
  // there now); the others keep their order.
  void dropCandidatesOn(int32_t standNumber);

  // Back to the start of a run (the static id counter stays).
  void resetForRun();

 private:
  bool runFitPass(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, int32_t wanted,
                  int32_t alreadyHeld, bool real, bool today);
  void pickOption(std::vector<int32_t>& numbers, const Stand& stand, const std::vector<StaticAircraft>& statics) const;
  // The aircraft that arrived later keeps the stand.
  void keepLaterArrival(const StaticAircraft& aircraft, std::size_t candidateIndex, WeekTime now);
  void keepStatic(const StaticAircraft& aircraft);
  void prepareStands(ParkingScene& scene, std::span<const std::string> userStands);

  // The first active static aircraft on each stand number (index = number),
  // built once per calculation for the neighbour test.
  std::vector<int32_t> activeStaticOnStand_;
};

}  // namespace qhv
