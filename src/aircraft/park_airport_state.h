// The park airport as the control thread keeps it: which airport it is, the
// candidates of my_park_airports.txt, the stands read from its stand file
// with their header and quality factors, the user's reserved stand, the
// last stand use of each live aircraft by half-hour, and the count of changes
// that the learned stand file must receive. One object holds all of it, so a
// test builds its own airport and the program has exactly one
// (`gf_parkAirport`). It belongs to the control thread and carries no lock;
// the main window reads only the copies published in `gf_display()`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geometry.h"
#include "aircraft/airport_record.h"
#include "aircraft/stand_records.h"

namespace qhv {

// One candidate park airport of the list.
struct ParkAirport {
  std::string code;           // ICAO code as the airport list writes it
  std::string reservedStand;  // the user's stand there; empty: none
  double latitude = 0.0;      // degrees, from the airport list
  double longitude = 0.0;
  double distanceNm = 0.0;  // from the user aircraft; 0 until measured

  LatLon position() const { return {latitude, longitude}; }
};

// The half-hour slot of the last recorded stand use of one live aircraft.
struct HexidSlot {
  int32_t hexid = 0;
  int32_t slot = 0;
};

// The last position asked for its stand name, and the answer.
struct StandNameCache {
  LatLon position;
  std::string name;
  bool valid = false;
};

// Failed readings of one airport's stands, so that they are not retried
// every 16 s without end.
struct StandReadBackoff {
  std::string code;
  int32_t failures = 0;
  int32_t checksToWait = 0;
};

class ParkAirportState {
 public:
  // ---- The park airport and the candidates.
  // The airport-list record of the park airport; an empty code: none.
  Airport currentParkAirport;
  // The candidates in order; the first is the one the in-sight rule tests.
  std::vector<ParkAirport> parkAirports;
  // A new park airport was set and its stands must be read.
  bool parkAirportChanged = false;
  // Soft learning may run at this park airport.
  bool learnSoftAllowed = false;
  // The last reading of the stands succeeded; the reserved stand is one of them.
  bool standsReadOk = false;
  bool reservedStandFound = false;
  // The user position of the last 16-second check.
  LatLon lastCheckPosition;
  StandReadBackoff standReadBackoff;

  // ---- The stands, read from the park airport's stand file.
  std::vector<Stand> parkStands;
  ParkAirportInfo parkAirportInfo;
  QualityFactors parkQualityFactors;
  bool handmadeAirport = false;
  int32_t rtTrafficWeek = 0;  // RT_traffic_week of the stand file, 0 when absent

  // ---- The user's stands and what the live aircraft did on the stands.
  // The user's reserved stand at this park airport; empty when none.
  std::string reservedStandName;
  // At most one entry per hexid; kept for the whole program run.
  std::vector<HexidSlot> recentHexidSlots;
  // Changes for the learned stand file since the stands were read or saved.
  int32_t learnedUpdateCount = 0;
  // Kept for the whole run; emptied whenever the stands are read anew.
  StandNameCache standNameCache;

  bool hasParkAirport() const { return !currentParkAirport.code.empty(); }
  // The first stand of that exact name; nullptr when none.
  Stand* findStandByName(std::string_view name);
  const Stand* findStandByName(std::string_view name) const;
  // The stand with that number (1..n); nullptr for 0 or an unknown number.
  Stand* standByNumber(int32_t number);
  const Stand* standByNumber(int32_t number) const;
  // The name of a stand in log lines: its name, "sid==0?" for number 0,
  // "sid==?" for a number no stand has.
  std::string standLabel(int32_t number) const;
  // One more change for the learned file; the main window shows the count.
  void countLearnedUpdate();
  // The count back to 0 (after reading or saving), shown when it changed.
  void resetLearnedUpdates();
  // The recent slot of HEXID; none when the aircraft recorded no use yet.
  std::optional<int32_t> recentSlot(int32_t hexid) const;
  // Stores SLOT for HEXID, replacing its entry or appending one.
  void setRecentSlot(int32_t hexid, int32_t slot);
  void forgetRecentSlot(int32_t hexid);
  // The run reset: no park airport, no stands, the stand-file header empty
  // with the altitude -1, no reserved stand, no recent slots, no learned
  // updates, no cached stand name; the candidate list stays.
  void resetForRun();
};

// The program's park airport (control thread).
ParkAirportState& gf_parkAirport();

}  // namespace qhv
