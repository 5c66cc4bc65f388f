// The intake of traffic reports into the live aircraft. A report of an
// unknown hexid may become a new live aircraft in sim state "buffer"; a
// report of a known hexid may change the aircraft's identity or route, may
// make it respawn with another livery, and otherwise offers its position to
// the aircraft's stream (position_filters.h). Most rules here keep noise out:
// repeated positions, reports in quick succession, speed jumps and thinned
// steady legs are dropped without a log line. The aircraft database, the
// regcode liveries, the livery cache, the park airport, the ghost rules and
// the respawn live elsewhere and are reached through `IntakeLinks`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/aircraft_records.h"
#include "feed/traffic_report.h"

namespace qhv {

class TrafficEngine;

// Report intervals and the thinning of steady legs.
inline constexpr double MIN_REPORT_INTERVAL_S = 1.0;
inline constexpr double THIN_AIRBORNE_ABOVE_KT = 120.0;
inline constexpr double THIN_AIRBORNE_TRACK_DEG = 1.0;
inline constexpr double THIN_AIRBORNE_STEP_NM = 0.2429805615550756;  // 450 m
inline constexpr double THIN_GROUND_UPTO_KT = 30.0;
inline constexpr double THIN_GROUND_TRACK_DEG = 2.0;
inline constexpr double THIN_GROUND_STEP_NM = 20.0 / 1852.0;  // 20 m
inline constexpr double THIN_GROUND_MAX_S = 15.0;
// Speed jumps: a tenfold change above this speed, or a jump from near zero.
inline constexpr double JUMP_SLOW_KT = 5.0;
inline constexpr double JUMP_FACTOR = 10.0;
inline constexpr double JUMP_FROM_SLOW_KT = 80.0;
// Reports of aircraft below this altitude and this close to the park
// airport's elevation do not start an aircraft.
inline constexpr double NEAR_FIELD_BELOW_FT = 10000.0;
inline constexpr double NEAR_FIELD_FT = 108.0;
// The elevation taken when there is no park airport.
inline constexpr double NO_PARK_AIRPORT_ELEVATION_FT = -1000.0;

// What the database keeps about one registration.
struct RegistrationRecord {
  std::string airline;
  std::string type;
  std::string operatorCode;  // empty when none is recorded
  bool cargo = false;
};

// The park airport as the intake sees it.
struct ParkAirportFacts {
  std::string iataCode;
  double elevation_FT = 0;
};

// What the intake asks of the reference data, the liveries, the parking and
// the spawning and event rules. The defaults know every type that is not
// empty and nothing else, and do nothing.
class IntakeLinks {
 public:
  virtual ~IntakeLinks() = default;
  // `gf_isKnownType`.
  virtual bool isKnownType(std::string_view type) const;
  // `gf_findDbaseRecord`.
  virtual std::optional<RegistrationRecord> findDbaseRecord(std::string_view registration) const;
  // The title `regcodeLiveries` holds for the registration.
  virtual std::optional<std::string_view> regcodeLivery(std::string_view registration) const;
  // Removes the hexid from the hexid livery cache.
  virtual void forgetCachedLivery(uint32_t hexid);
  // `currentParkAirport`; nullopt when there is none.
  virtual std::optional<ParkAirportFacts> parkAirport() const;
  // `ghostCheck`: removes the live aircraft named callsign followed by "_".
  virtual void ghostCheck(TrafficEngine& engine, const std::string& callsign);
  // `isGhostOfLive`: callsign without its last character names a live
  // aircraft that is not being removed.
  virtual bool isGhostOfLive(const TrafficEngine& engine, const std::string& callsign) const;
  // `liveryRespawn`: the aircraft is re-created.
  virtual void liveryRespawn(TrafficEngine& engine, LiveAircraft& aircraft);
};

IntakeLinks& gf_intakeLinks();
// Installs links (nullptr: the defaults again); they must outlive their
// installation.
void gf_setIntakeLinks(IntakeLinks* links);

// One traffic report, on the control thread while trafficMutex is held.
void trafficIntake(TrafficEngine& engine, TrafficReport&& report);

// The new-aircraft path: the type completed from the database, then
// `newLiveAircraft`, which appends the aircraft in "buffer" unless its size
// class is switched off or it reports from near the park airport's ground.
void createFromTraffic(TrafficEngine& engine, TrafficReport&& report);
void newLiveAircraft(TrafficEngine& engine, TrafficReport&& report);

// True when the report's position is to be offered to the stream; on the way
// the aircraft may take the report's identity or route, or respawn.
bool respawnCheck(TrafficEngine& engine, LiveAircraft& aircraft, const TrafficReport& report);
// True when neither route nor phase changed.
bool updateRoute(LiveAircraft& aircraft, const TrafficReport& report);
// True when the registration did not change the livery, airline or type.
bool registrationCheck(LiveAircraft& aircraft, const TrafficReport& report);
// The livery is chosen anew: out of the cache, title emptied, phase "birth".
void forgetLivery(LiveAircraft& aircraft);

}  // namespace qhv
