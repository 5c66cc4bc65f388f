// The records of an airport's stands: the stands with their geometry and
// flags, the observed or guessed uses of each stand by weekday and half-hour,
// the whole content of one stand file, the header of the park airport's stand
// file (the park airport's state is park_airport_state.h). Positions
// are in degrees, headings in radians and radii in nautical miles in memory;
// files hold headings in degrees and radii in metres.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/time_texts.h"

namespace qhv {

inline constexpr double NM_PER_M = 0.0005399568034557236;  // 1 / 1852
inline constexpr double M_PER_NM = 1852.0;

// Option `source`: where a use of a stand comes from.
inline constexpr int32_t OPTION_SOURCE_LEARNED = 0;  // learned file, or learned at run time
inline constexpr int32_t OPTION_SOURCE_BASE = 1;     // archived, generated or handmade file

// One use of a stand (element `opt` of a stand file).
struct StandOption {
  std::string airline;          // ICAO airline code (`airl`)
  std::string type;             // ICAO aircraft type (`type`)
  std::string registration;     // `reg`; the key that recognises a learned use
  std::string callsign;         // `cs` before ':'
  std::string coupledCallsign;  // `cs` after ':' (the other leg of the rotation); may be empty
  SlotSet slots;                // the half-hour slots of the day the use was seen in
  int32_t number = 0;           // 1..n within its stand; 0: never written to a file
  int32_t weekday = 0;          // 1..7, Monday 1
  int32_t source = OPTION_SOURCE_LEARNED;
  int32_t real = 1;  // 1: observed ("real"); 0: guessed by fit ("soft")
  // The day (UTC, days since 1970) the use was last recorded (`seen`); 0:
  // recorded in this session, dated when the learned file is saved.
  int32_t seenDay = 0;
  // Its aircraft is already present (a candidate, in the feed, parked): the
  // static-parking search passes it over until the next adjustment.
  bool inUse = false;
};

// When and under which option one aircraft last used a stand.
struct LastStandUse {
  WeekTime when;
  int32_t optionNumber = 0;
};

// One stand (parking position) of an airport.
struct Stand {
  // Takes name and options over; radiusM in metres is stored in nautical
  // miles. Every other flag starts false, the number at 0, adjacency and last
  // uses empty.
  Stand(std::string name, std::vector<StandOption> options, double latitudeDeg, double longitudeDeg,
        double headingRad, double radiusM, bool cargo, bool ramp, bool heli);

  std::vector<StandOption> options;
  std::unordered_map<int32_t, LastStandUse> lastUse;  // by hexid
  std::string name;                                   // `id` in files, unique within an airport
  std::vector<int32_t> adjacent;                      // numbers of the stands whose circles overlap this one
  double latitude = 0.0;                              // degrees
  double longitude = 0.0;                             // degrees
  double heading = 0.0;                               // radians, the parked aircraft's nose
  double radius = 0.0;                                // nautical miles: half span of the largest aircraft that fits
  int32_t number = 0;                                 // index in the airport's stands + 1; 0 until numbered
  bool manual = false;         // made by the user in the learned file
  bool radiusChanged = false;  // widened at run time, or read as changed from the learned file
  bool cargoChanged = false;   // cargo flag changed at run time, or read as changed
  bool chosen = false;         // chosen for a static aircraft in the current calculation
  bool occupied = false;       // an aircraft stands on it
  bool reserved = false;       // the user's reserved stand
  bool blocked = false;        // an adjacent stand was chosen in the current calculation
  bool cargo = false;
  bool ramp = false;  // a ramp position rather than a gate
  bool heli = false;  // a helipad
};

// How `AirportFile::gf_writeApf` writes: the learned file of the park airport
// or a generated file of the airport scanner.
enum class ApfWriteMode : int32_t { learned = 0, generated = 1 };

// The whole content of one airport stand file.
struct AirportFile {
  std::string ident;      // ICAO code
  std::string name;       // the airport's name
  std::string bglPath;    // the scenery file it was scanned from; empty for files read from disk
  std::string publisher;  // "stock", "simaddon", "unknown" or a scenery publisher
  int32_t qfReal = 0;
  int32_t qfSoft = 0;
  int32_t altitude = 0;  // feet
  std::vector<Stand> stands;

  // Writes the stand file to target (stand_file.cpp). False when the meta
  // block or the parameters cannot be appended, or the file cannot be saved;
  // a failed save leaves whatever file target held as it was.
  bool gf_writeApf(const std::filesystem::path& target, ApfWriteMode mode) const;
};

// The header of the park airport's stand file.
struct ParkAirportInfo {
  std::string name;
  std::string publisher;
  int32_t altitude = 0;  // feet

  void clear() { *this = ParkAirportInfo{}; }
};

// Qf_real and Qf_soft of the park airport, 0..100; -1 where absent.
struct QualityFactors {
  int32_t real = -1;
  int32_t soft = -1;

  friend bool operator==(const QualityFactors&, const QualityFactors&) = default;
};

// other is text followed by "*" (the callsign of a static parked aircraft
// made from an option with callsign text).
bool gf_isStarredTwin(std::string_view text, std::string_view other);

// Room for the park airport's stands, reserved once at start.
inline constexpr std::size_t PARK_STANDS_RESERVE = 512;

// The stand with this number (1..n) in STANDS; nullptr when there is none.
Stand* gf_findStand(std::vector<Stand>& stands, int32_t standNumber);
const Stand* gf_findStand(const std::vector<Stand>& stands, int32_t standNumber);

// The name of stand STAND_NUMBER in log lines: its name; "sid==0?" for 0,
// "sid==?" when no stand has the number.
std::string gf_standLabelIn(const std::vector<Stand>& stands, int32_t standNumber);

}  // namespace qhv
