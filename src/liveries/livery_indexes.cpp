// Building the livery indexes from the list of installed liveries: the airline
// index that owns every title, the passenger and cargo views by airline and
// type and by type, the similar-type alternatives from the aircraft database,
// and the category check that tells per size class whether any livery is
// installed (switching off the optional classes that have none).
#include "liveries/livery_indexes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <list>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/random_choice.h"
#include "foundation/settings_store.h"
#include "foundation/text_utils.h"
#include "foundation/windows1252_text.h"
#include "liveries/liveries_scanned_xml.h"
#include "liveries/livery_data.h"
#include "liveries/regcode_processing.h"
#include "shell/display_values.h"
#include "shell/window_bands.h"

namespace qhv {

LiveryIndexes liveryIndexes;
std::atomic<bool> liveriesProcessed{false};

namespace {

// Room for the working lists while the indexes are built.
constexpr std::size_t RESERVED_LIVERIES_PER_AIRLINE_TYPE = 4048;
constexpr std::size_t RESERVED_TITLES_PER_TYPE = 15000;
// Room reserved once per process for the category lists.
constexpr std::size_t RESERVED_LIGHT_TYPES = 64;
constexpr std::size_t RESERVED_BUZJET_TYPES = 128;
constexpr std::size_t RESERVED_ROTORCRAFT_TYPES = 32;
constexpr std::size_t RESERVED_SPECIAL_LIVERIES = 4096;
// The category check logs the installed types of a class this many to a line.
constexpr std::size_t TYPES_PER_LOG_LINE = 20;
constexpr std::size_t INDEXED_AIRLINE_CHARS = 3;

// Every stored title once, for the title search of the regcode processing.
std::unordered_set<std::string_view> indexedTitles;
// The stored titles of Windows-1252 aircraft.cfg files.
std::unordered_set<std::string_view> windows1252Titles;
// Airline indexes that were emptied: their title texts live on for the
// process, since refused-livery lists and caches elsewhere keep views of them.
std::list<AirlineIndex> retiredAirlineIndexes;
// Set by gf_clearLiveryIndexes on any thread; carried out by the next
// processing on the control thread.
std::atomic<bool> clearPending{false};

const TypeTexts emptyTypes;

// What the category check does for one size class.
struct CategoryRule {
  SizeClass sizeClass;
  TypeTexts LiveryIndexes::*installedTypes;  // nullptr: not collected
  CheckBoxParameter* parameter;              // nullptr: no check box
  std::string_view switchedOffText;          // "{}": the parameter's name
};

const std::array<CategoryRule, sizeClassCount> categoryRules{{
    {SizeClass::Light, &LiveryIndexes::lightTypes, &LIGHT_AIRCRAFT,
     "{} temporarily switched off because you do not have light aircraft installed"},
    {SizeClass::Buzjets, &LiveryIndexes::buzjetTypes, nullptr, {}},
    {SizeClass::Large, nullptr, nullptr, {}},
    {SizeClass::Heavy, nullptr, nullptr, {}},
    {SizeClass::HighPerf, nullptr, &HIGH_PERF_AIRCRAFT,
     "{} temporarily switched off because you do not have High Perf aircraft installed"},
    {SizeClass::Rotorcraft, &LiveryIndexes::rotorcraftTypes, &HELICOPTERS,
     "{} temporarily switched off because you do not have Helicopters installed"},
}};

// Empties every index. The airline index is kept alive in the retired list
// rather than freed, so every title view handed out stays valid.
void lf_emptyIndexes() {
  LiveryIndexes& idx = liveryIndexes;
  gf_clearRegcodeIndex();
  indexedTitles.clear();
  windows1252Titles.clear();
  idx.lightTypes.clear();
  idx.buzjetTypes.clear();
  idx.rotorcraftTypes.clear();
  idx.paxTypeLiveries.clear();
  idx.cargoTypeLiveries.clear();
  idx.paxAirlineTypeLiveries.clear();
  idx.cargoAirlineTypeLiveries.clear();
  idx.installedSimilarTypes.clear();
  idx.airlineAlternatives.clear();
  if (!idx.airlineIndex.empty()) retiredAirlineIndexes.push_back(std::move(idx.airlineIndex));
  idx.airlineIndex.clear();
}

// An emptying asked for while a processing ran (the check box ticked during
// the start-up) must not leave the indexes empty with the processing marked
// as done: emptied indexes always go with a processing to come.
void lf_applyPendingClear() {
  if (!clearPending.exchange(false)) return;
  lf_emptyIndexes();
  liveriesProcessed = false;
}

// Consecutive liveries of the same airline and type form one list; the list
// relies on the order of `liveriesList`, and a key met again later is dropped.
void lf_buildAirlineIndex() {
  AirlineIndex& index = liveryIndexes.airlineIndex;
  std::vector<IndexedLivery> typeLiveries;
  typeLiveries.reserve(RESERVED_LIVERIES_PER_AIRLINE_TYPE);
  TextHashMap<std::vector<IndexedLivery>> airlineTypes;
  const std::string* airline = nullptr;
  const std::string* type = nullptr;

  const auto finishType = [&] {
    if (!typeLiveries.empty()) airlineTypes.try_emplace(*type, typeLiveries);
    typeLiveries.clear();
  };
  const auto finishAirline = [&] {
    finishType();
    if (!airlineTypes.empty()) index.try_emplace(*airline, std::move(airlineTypes));
    airlineTypes = {};
  };

  for (const LiveryData& livery : liveriesList) {
    if (airline == nullptr || livery.airl != *airline) {
      if (airline != nullptr) finishAirline();
      airline = &livery.airl;
      type = &livery.type;
    } else if (livery.type != *type) {
      finishType();
      type = &livery.type;
    }
    typeLiveries.push_back({livery.title, livery.cargo, livery.windows1252});
  }
  if (airline != nullptr) finishAirline();

  for (const auto& [airlineKey, types] : index) {
    for (const auto& [typeKey, liveries] : types) {
      for (const IndexedLivery& livery : liveries) {
        indexedTitles.insert(livery.title);
        if (livery.windows1252) windows1252Titles.insert(livery.title);
      }
    }
  }
}

void lf_buildAirlineTypeLiveries() {
  LiveryIndexes& idx = liveryIndexes;
  for (const auto& [airline, types] : idx.airlineIndex) {
    TypeTitles pax;
    TypeTitles cargo;
    for (const auto& [type, liveries] : types) {
      TitleViews paxTitles;
      TitleViews cargoTitles;
      for (const IndexedLivery& livery : liveries) (livery.cargo ? cargoTitles : paxTitles).push_back(livery.title);
      if (!paxTitles.empty()) pax.emplace(type, std::move(paxTitles));
      if (!cargoTitles.empty()) cargo.emplace(type, std::move(cargoTitles));
    }
    if (!pax.empty()) idx.paxAirlineTypeLiveries.emplace(airline, std::move(pax));
    if (!cargo.empty()) idx.cargoAirlineTypeLiveries.emplace(airline, std::move(cargo));
  }
}

// The titles of each type are kept in byte order of the title, so that the
// choice with RANDOM off does not depend on the hash maps' order.
void lf_buildTypeLiveries() {
  LiveryIndexes& idx = liveryIndexes;
  struct TypedTitle {
    std::string_view type;
    std::string_view title;
    bool cargo;
  };
  std::vector<TypedTitle> all;
  for (const auto& [airline, types] : idx.airlineIndex) {
    for (const auto& [type, liveries] : types) {
      for (const IndexedLivery& livery : liveries) all.push_back({type, livery.title, livery.cargo});
    }
  }
  std::sort(all.begin(), all.end(), [](const TypedTitle& a, const TypedTitle& b) {
    return std::tie(a.type, a.title) < std::tie(b.type, b.title);
  });

  TitleViews paxTitles;
  TitleViews cargoTitles;
  paxTitles.reserve(RESERVED_TITLES_PER_TYPE);
  cargoTitles.reserve(RESERVED_TITLES_PER_TYPE);
  for (auto first = all.begin(); first != all.end();) {
    const auto last = std::find_if(first, all.end(), [&](const TypedTitle& t) { return t.type != first->type; });
    paxTitles.clear();
    cargoTitles.clear();
    for (auto it = first; it != last; ++it) (it->cargo ? cargoTitles : paxTitles).push_back(it->title);
    const std::string type(first->type);
    if (!paxTitles.empty()) idx.paxTypeLiveries.emplace(type, paxTitles);
    if (!cargoTitles.empty()) idx.cargoTypeLiveries.emplace(type, cargoTitles);
    first = last;
  }
}

bool lf_typeInstalled(std::string_view typeIn) {
  const LiveryIndexes& idx = liveryIndexes;
  return idx.paxTypeLiveries.find(typeIn) != idx.paxTypeLiveries.end() ||
         idx.cargoTypeLiveries.find(typeIn) != idx.cargoTypeLiveries.end();
}

void lf_logTypeLines(const TypeTexts& types) {
  for (std::size_t first = 0; first < types.size(); first += TYPES_PER_LOG_LINE) {
    const std::size_t last = std::min(types.size(), first + TYPES_PER_LOG_LINE);
    gf_log(fmt::format("  {}", fmt::join(types.begin() + static_cast<std::ptrdiff_t>(first),
                                         types.begin() + static_cast<std::ptrdiff_t>(last), ",")));
  }
}

void lf_checkCategory(const CategoryRule& rule) {
  LiveryIndexes& idx = liveryIndexes;
  const std::string_view className = sizeClassName(rule.sizeClass);
  TypeTexts types;
  std::size_t paxCount = 0;
  std::size_t cargoCount = 0;
  const auto collect = [&](const TypeTitles& index, std::size_t& count) {
    for (const auto& [type, titles] : index) {
      if (gf_getSizeClass(type) != rule.sizeClass) continue;
      types.push_back(type);
      count += titles.size();
    }
  };
  collect(idx.paxTypeLiveries, paxCount);
  collect(idx.cargoTypeLiveries, cargoCount);

  if (paxCount > 0 || cargoCount > 0) {
    const std::string cargoPart =
        cargoCount > 0 ? fmt::format(" and {} cargo liverie{}", cargoCount, gf_pluralS(cargoCount)) : std::string();
    gf_log(fmt::format("Category {}: {} pax liverie{}{}", className, paxCount, gf_pluralS(paxCount), cargoPart));
  }
  if (!types.empty()) {
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    if (rule.installedTypes != nullptr) {
      TypeTexts& installed = idx.*rule.installedTypes;
      installed.insert(installed.end(), types.begin(), types.end());
    }
    lf_logTypeLines(types);
    if (rule.parameter != nullptr) rule.parameter->enable(true);
    return;
  }

  gf_log(fmt::format("Category {}: No livery found", className));
  if (rule.parameter == nullptr) return;
  CheckBoxParameter& parameter = *rule.parameter;
  if (parameter.value) {
    parameter.value = false;
    gf_saveBoolParameter(parameter);
    parameter.showValue();
    gf_log(fmt::format(fmt::runtime(rule.switchedOffText), parameter.name));
  }
  parameter.enable(false);
}

const std::string& lf_randomType(const TypeTexts& types) {
  if (types.empty()) return emptyString;
  return types[gf_randomIndex(types.size())];
}

}  // namespace

void lf_processScannedLiveries() {
  lf_applyPendingClear();
  if (liveriesProcessed) {
    gf_log("Processing scanned liveries skipped; already done in previous start-up");
    liveriesList.clear();
    return;
  }
  lf_readLiveriesScanned();
  gf_display().scannedLiveryCount = static_cast<int>(liveriesList.size());
  gf_invalidateBand(Band::infoPanel);
  gf_indexLiveriesList();
}

void gf_indexLiveriesList() {
  LiveryIndexes& idx = liveryIndexes;
  lf_emptyIndexes();
  lf_buildAirlineIndex();
  lf_buildAirlineTypeLiveries();

  lf_processInlineRegcodes();
  lf_processOfflineRegcodes();
  gf_log(fmt::format("{} registration codes", regcodeLiveries.size()));

  lf_buildTypeLiveries();
  gf_log(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models", idx.airlineIndex.size(),
                     idx.paxTypeLiveries.size(), idx.cargoTypeLiveries.size()));

  gf_buildSimilarModels();
  for (const CategoryRule& rule : categoryRules) lf_checkCategory(rule);

  liveriesProcessed = true;
  gf_invalidateBand(Band::whole);
  liveriesList.clear();
}

bool gf_hasLivery(std::string_view airlineIn, std::string_view typeIn) {
  const AirlineIndex& index = liveryIndexes.airlineIndex;
  const auto airline = index.find(airlineIn);
  return airline != index.end() && airline->second.find(typeIn) != airline->second.end();
}

TypeTexts gf_getIndexedAirlines() {
  TypeTexts airlines;
  airlines.reserve(liveryIndexes.airlineIndex.size());
  for (const auto& [airline, types] : liveryIndexes.airlineIndex) {
    airlines.push_back(airline.substr(0, INDEXED_AIRLINE_CHARS));
  }
  return airlines;
}

std::string gf_simulatorTitle(std::string_view title) {
  if (windows1252Titles.contains(title)) return gf_utf8ToWindows1252(title);
  return std::string(title);
}

std::string_view lf_findIndexedTitle(std::string_view title) {
  const auto found = indexedTitles.find(title);
  return found == indexedTitles.end() ? std::string_view() : *found;
}

const TypeTexts& gf_getAirlineAlternatives(std::string_view airlineIn, std::string_view typeIn) {
  auto& alternatives = liveryIndexes.airlineAlternatives;
  const auto airline = alternatives.find(airlineIn);
  if (airline == alternatives.end()) return emptyTypes;
  const auto type = airline->second.find(typeIn);
  if (type == airline->second.end()) return emptyTypes;
  gf_shuffle(type->second);
  return type->second;
}

TypeTexts gf_getFallbackTypes(const std::function<std::string()>& producer) {
  std::string type = producer();
  if (type.empty()) return {};
  return {std::move(type)};
}

std::string randomLightType() { return lf_randomType(liveryIndexes.lightTypes); }
std::string randomBuzjetType() { return lf_randomType(liveryIndexes.buzjetTypes); }
std::string randomRotorcraftType() { return lf_randomType(liveryIndexes.rotorcraftTypes); }

void gf_buildSimilarModels() {
  LiveryIndexes& idx = liveryIndexes;
  TypeTexts definitions;
  for (const std::vector<std::string>& group : gf_dbase().similarGroups) {
    for (const std::string& member : group) {
      std::string text = member;
      for (const std::string& other : group) {
        if (other != member && lf_typeInstalled(other)) text += "," + other;
      }
      if (text.find(',') != std::string::npos) definitions.push_back(std::move(text));
    }
  }
  std::sort(definitions.begin(), definitions.end());
  definitions.erase(std::unique(definitions.begin(), definitions.end()), definitions.end());
  for (const std::string& definition : definitions) {
    TypeTexts parts = gf_split(definition, ',');
    std::string type = std::move(parts.front());
    parts.erase(parts.begin());
    idx.installedSimilarTypes.try_emplace(std::move(type), std::move(parts));
  }

  for (const std::string& airline : gf_getIndexedAirlines()) {
    TextHashMap<TypeTexts> airlineTypes;
    for (const auto& [type, similar] : idx.installedSimilarTypes) {
      if (gf_hasLivery(airline, type)) continue;
      TypeTexts owned;
      std::copy_if(similar.begin(), similar.end(), std::back_inserter(owned),
                   [&](const std::string& other) { return gf_hasLivery(airline, other); });
      if (!owned.empty()) airlineTypes.emplace(type, std::move(owned));
    }
    if (!airlineTypes.empty()) idx.airlineAlternatives.try_emplace(airline, std::move(airlineTypes));
  }
  gf_log(fmt::format("{} similar model definitions", idx.installedSimilarTypes.size()));
}

void gf_clearLiveryIndexes() { clearPending = true; }

void gf_resetLiveryIndexes() {
  clearPending = false;
  lf_emptyIndexes();
  liveriesProcessed = false;
}

void gf_reserveMatchingLists() {
  liveryIndexes.lightTypes.reserve(RESERVED_LIGHT_TYPES);
  liveryIndexes.buzjetTypes.reserve(RESERVED_BUZJET_TYPES);
  liveryIndexes.rotorcraftTypes.reserve(RESERVED_ROTORCRAFT_TYPES);
  specialLiveries.reserve(RESERVED_SPECIAL_LIVERIES);
}

}  // namespace qhv
