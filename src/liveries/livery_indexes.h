// The indexes that the livery matching searches: every installed livery by
// airline and type, the passenger and cargo titles by airline and type and by
// type alone, the installed types of the small size classes, and the similar
// types that stand in for a type an airline has no livery of. They are built
// once per process from LiveriesScanned.xml on the control thread and then
// only read. `airlineIndex` owns every title text; all other indexes (and the
// registration index of the regcode processing) hold views into those texts.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/aircraft_database.h"

namespace qhv {

// One installed livery of the airline index; the title is owned here.
struct IndexedLivery {
  std::string title;
  bool cargo = false;
  bool windows1252 = false;  // the simulator holds the title in Windows-1252
};

using TitleViews = std::vector<std::string_view>;
using TypeTitles = TextHashMap<TitleViews>;         // type -> titles
using AirlineTypeTitles = TextHashMap<TypeTitles>;  // airline -> type -> titles
using TypeTexts = std::vector<std::string>;
using AirlineIndex = TextHashMap<TextHashMap<std::vector<IndexedLivery>>>;

// The indexes; no index holds an empty list. "ZZZ" is the airline of the
// generic liveries, "PVT" that of private aircraft.
struct LiveryIndexes {
  AirlineIndex airlineIndex;
  AirlineTypeTitles paxAirlineTypeLiveries;
  AirlineTypeTitles cargoAirlineTypeLiveries;
  TypeTitles paxTypeLiveries;
  TypeTitles cargoTypeLiveries;
  TypeTexts lightTypes;  // ascending, without repeats
  TypeTexts buzjetTypes;
  TypeTexts rotorcraftTypes;
  TextHashMap<TypeTexts> installedSimilarTypes;             // type -> other installed members of its group
  TextHashMap<TextHashMap<TypeTexts>> airlineAlternatives;  // airline -> type -> similar types it has
};

// The process's indexes. Written only by the processing below (control
// thread, before the run loop); read by the matching on the same thread.
extern LiveryIndexes liveryIndexes;

// The processing has run in this process; a restart of the run then skips
// it. The check box of SCAN_LIVERIES clears it from the GUI thread.
extern std::atomic<bool> liveriesProcessed;

inline constexpr std::string_view genericAirline = "ZZZ";
inline constexpr std::string_view privateAirline = "PVT";

// Reads LiveriesScanned.xml into `liveriesList` and builds every index from it
// (see gf_indexLiveriesList); skipped, with a log line, when the processing
// has already run in this process. Raises the reader's UserErrorException.
void lf_processScannedLiveries();

// Builds the indexes from the sorted `liveriesList`, fills the registration
// index (in-line, then offline regcodes), derives the similar-type
// alternatives, runs the category check of every size class, sets
// `liveriesProcessed` and empties `liveriesList`.
void gf_indexLiveriesList();

// `airlineIndex` holds the airline and, under it, the type.
bool gf_hasLivery(std::string_view airlineIn, std::string_view typeIn);

// The first 3 characters of every airline key, in the map's order.
TypeTexts gf_getIndexedAirlines();

// The stored title equal to title; an empty view when no installed livery
// has it.
std::string_view lf_findIndexedTitle(std::string_view title);

// TITLE as the simulator holds it, for the requests that name a livery: the
// title of a Windows-1252 aircraft.cfg goes back to Windows-1252, any other
// stays as it is.
std::string gf_simulatorTitle(std::string_view title);

// The similar types the airline has liveries of, for a type it has none of;
// empty when none. The stored list is shuffled in place first (when RANDOM is
// on), so callers walk it in random order. Valid until the next processing.
const TypeTexts& gf_getAirlineAlternatives(std::string_view airlineIn, std::string_view typeIn);

// The producer's type as a one-element list; empty when it gives "".
TypeTexts gf_getFallbackTypes(const std::function<std::string()>& producer);

// A random installed type of the class ("" when there is none).
std::string randomLightType();
std::string randomBuzjetType();
std::string randomRotorcraftType();

// Derives `installedSimilarTypes` and `airlineAlternatives` from the aircraft
// database's similar-type groups and the passenger and cargo type indexes.
void gf_buildSimilarModels();

// Asks for the indexes (and the registration index and special liveries) to
// be emptied. Callable from any thread: the emptying itself happens on the
// control thread at the start of the next processing, so it never overlaps
// a matching, and the title texts of the emptied index stay alive for the
// process, so views that others keep (refused liveries) never dangle.
void gf_clearLiveryIndexes();
// Empties the indexes at once and marks the processing as not run: the
// state of a new process. Only while nothing matches (no run).
void gf_resetLiveryIndexes();

// Once per process, before the first run: room for the type lists of the
// small classes and the special liveries.
void gf_reserveMatchingLists();

}  // namespace qhv
