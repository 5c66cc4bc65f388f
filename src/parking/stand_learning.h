// Learning of stand use: the option operations of a stand, the recording of
// one observed ("real") or guessed ("soft") use with the merging of repeated
// records of the same aircraft into one continuous stay, the choice of the
// stand a soft use is placed at, and the search that gives a live aircraft
// the two callsigns of its rotation. Everything works on the stands it is
// given and runs on the control thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/stand_records.h"
#include "foundation/time_texts.h"

namespace qhv {

// Half-hours within which a new record of the same aircraft at the same
// stand continues the stay it started.
inline constexpr int32_t MERGE_LIMIT_HALF_HOURS = 6;
inline constexpr int32_t MERGE_LIMIT_HEAVY_HALF_HOURS = 8;
inline constexpr int32_t MERGE_LIMIT_CARGO_HALF_HOURS = 12;

// The key by which a learned use recognises an aircraft: its registration,
// else its callsign.
std::string_view gf_aircraftKey(const AircraftData& aircraft);

// The number a new option of STAND gets: the highest number + 1.
int32_t gf_nextOptionNumber(const Stand& stand);

bool sameAirlineType(const StandOption& option, std::string_view airline, std::string_view type);
// Numbered and real, and its callsign or coupled callsign is the aircraft's
// callsign, or its airline and type are the aircraft's.
bool matchesAircraft(const StandOption& option, const AircraftData& aircraft);
// Numbered, real, of WHEN's weekday, registered KEY, with one of the slots
// WHEN.slot - 1, WHEN.slot, WHEN.slot + 1 (modulo 48, the same weekday) set.
bool matchesRegAround(const StandOption& option, WeekTime when, std::string_view key);

struct AddedOption {
  int32_t number = 0;  // the new option's number, or the number of the same one already there
  bool added = false;
};
// Appends the use KEY made of the stand at WHEN, unless the key is empty or
// the stand has the same use (registration, weekday, slot set, callsign).
// Airline and type come from the aircraft database's record of KEY (its
// operator before its airline), else from AIRCRAFT.
AddedOption addOption(Stand& stand, const AircraftData& aircraft, bool real, WeekTime when, std::string_view callsign,
                      std::string_view key);
// One trailing "_" removed: an option without callsign gets CALLSIGN; one
// with another callsign and coupled callsign gets it as coupled callsign.
void setOptionCallsign(Stand& stand, int32_t number, std::string_view callsign);
// Sets SLOTS in the option NUMBER; false when there is none.
bool updateOptions(Stand& stand, const std::vector<int32_t>& slots, int32_t number);
// SLOTS newest first, reaching back over midnight: from the oldest up to and
// including slot 47 into option NUMBER1, the rest but the newest into NUMBER2.
bool updateOptionsWrapped(Stand& stand, const std::vector<int32_t>& slots, int32_t number1, int32_t number2);
// COUNT slots back from WHEN, newest first (slot 47 follows slot 0 backwards).
std::vector<int32_t> lastSlots(int32_t count, WeekTime when);
void markOptionSlots(Stand& stand, WeekTime when, std::string_view callsign, int32_t count, int32_t number1,
                     int32_t number2);
// Continues the stay of ENTRY (the aircraft's last recorded use of STAND) up
// to WHEN: same weekday into option NUMBER, across midnight into the entry's
// option up to slot 47 and a new option of WHEN's weekday after it. False
// when WHEN lies outside the merge limit.
bool mergeUse(WeekTime when, Stand& stand, int32_t number, LastStandUse& entry, const AircraftData& aircraft,
              std::string_view key, bool real);

// Records one use of the stand STAND_NUMBER by AIRCRAFT at WHEN. EXTEND: the
// aircraft leaves the stand (its stay is continued); PROVISIONAL: a soft use
// that may be continued. True when the use counts as a learned update.
bool lt_addStandOption(std::vector<Stand>& stands, bool real, int32_t standNumber, const AircraftData& aircraft,
                       WeekTime when, bool extend, bool provisional);

// The number of the stand a soft use of AIRCRAFT at WHEN is placed at; 0 for
// none. AIRPORT_CODE: the park airport's ICAO code.
int32_t softFit(const std::vector<Stand>& stands, WeekTime when, const AircraftData& aircraft, bool retry,
                std::string_view airportCode, bool random);

// Gives AIRCRAFT the two callsigns of its rotation from the first option of
// WHEN's weekday near WHEN that names its callsign.
void lf_searchForCoupledCsAroundThisTime(const std::vector<Stand>& stands, WeekTime when, AircraftData& aircraft);

}  // namespace qhv
