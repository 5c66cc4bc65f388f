// The option operations of a stand and the learning of stand use: recording
// a real or soft use, merging repeated records into one stay (also across
// midnight), the soft fit of an aircraft to a stand, and the coupled
// callsigns of a rotation.
#include "parking/stand_learning.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/random_choice.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

// A stand fits an aircraft when its half span exceeds the stand's radius by
// at most this.
constexpr double FIT_TOLERANCE_NM = 1.8 * NM_PER_M;
// Steps of the tight soft-fit score, by the aircraft's half span.
constexpr double SMALL_HALF_SPAN_M = 17.8;
constexpr double SMALL_SCORE_STEP_M = 14.0;
constexpr double LARGE_SCORE_STEP_M = 21.0;
// Starting value of a pass's best score. It also caps the scores, because a stand above 100 fails
// the first comparison.
constexpr int32_t NO_SCORE_YET = 100;
// Airports with at most this many stands try the next half-hour when no stand fits.
constexpr std::size_t SMALL_AIRPORT_STANDS = 10;
// Out of 100 draws, this many put the ramps before the gates.
constexpr uint32_t RAMPS_FIRST_PER_100 = 10;
// The window of the coupled-callsign search, in half-hours either side.
constexpr int32_t COUPLED_WINDOW_HALF_HOURS = 10;
// This is seven hours either side for heavy aircraft, against five for the others.
constexpr int32_t COUPLED_WINDOW_HEAVY_HALF_HOURS = 14;

// Returns a view into TEXT, so the caller's string must outlive it. Only one underscore goes:
// "AB1__" becomes "AB1_".
std::string_view lf_withoutTrailingUnderscore(std::string_view text) {
  if (!text.empty() && text.back() == '_') text.remove_suffix(1);
  return text;
}

// The pointer leads into the stand's option vector and is lost when an option is appended, so
// callers pass option numbers around and look them up again. A number of 0 or less finds nothing,
// even if an option carries it.
StandOption* lf_findOption(Stand& stand, int32_t number) {
  if (number <= 0) return nullptr;
  for (StandOption& option : stand.options)
    if (option.number == number) return &option;
  return nullptr;
}

bool lf_slotValid(int32_t slot) { return slot >= 0 && slot < SLOTS_PER_DAY; }

// Cargo is tested first, so a heavy freighter gets the cargo limit and not the heavy one.
int32_t lf_mergeLimit(const AircraftData& aircraft) {
  if (aircraft.cargo) return MERGE_LIMIT_CARGO_HALF_HOURS;
  if (aircraft.sizeClass == SizeClass::Heavy) return MERGE_LIMIT_HEAVY_HALF_HOURS;
  return MERGE_LIMIT_HALF_HOURS;
}

// --- soft fit

bool lf_fits(double halfSpanNm, double radiusNm) { return halfSpanNm - radiusNm <= FIT_TOLERANCE_NM; }

// Tight scoring drops stands that are too small for the aircraft. Loose scoring drops none for its
// size.
enum class Scoring { tight, loose };

// Which stands one pass of the soft fit looks at.
enum class StandGroup { heli, ramp, cargoNotHeli, notHeli, rampNotCargoNotHeli, gateNotCargoNotHeli };

// The groups overlap: `ramp` also takes ramps that are cargo stands or helipads, while
// `rampNotCargoNotHeli` leaves both out.
bool lf_inGroup(const Stand& stand, StandGroup group) {
  switch (group) {
    case StandGroup::heli: return stand.heli;
    case StandGroup::ramp: return stand.ramp;
    case StandGroup::cargoNotHeli: return stand.cargo && !stand.heli;
    case StandGroup::notHeli: return !stand.heli;
    case StandGroup::rampNotCargoNotHeli: return stand.ramp && !stand.cargo && !stand.heli;
    case StandGroup::gateNotCargoNotHeli: return !stand.ramp && !stand.cargo && !stand.heli;
  }
  return false;
}

struct SoftCandidate {
  int32_t standNumber = 0;
  int32_t score = 0;
  bool hasMatchingOption = false;
};

// A stand whose options already hold this half-hour of the weekday.
bool lf_slotTaken(const Stand& stand, WeekTime when) {
  // Real and soft options both block the stand, and whose option it is does not matter. The slot
  // must be in range, which softFit ensures by testing WHEN first.
  return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
    return option.number > 0 && option.weekday == when.weekday && option.slots.test(static_cast<std::size_t>(when.slot));
  });
}

// Appends to OUT each free stand of the group that scores no worse than the best accepted before
// it. OUT can therefore hold worse stands from early in the list: scores 2, 1, 3, 1 leave 2, 1, 1.
// The sort in softFit puts them in order.
void lf_softPass(const std::vector<Stand>& stands, WeekTime when, const AircraftData& aircraft, StandGroup group,
                 Scoring scoring, std::vector<SoftCandidate>& out) {
  // Half span and radius are held in nautical miles, while the score steps are in metres.
  const double halfSpanM = aircraft.halfSpan * M_PER_NM;
  const double stepM = halfSpanM <= SMALL_HALF_SPAN_M ? SMALL_SCORE_STEP_M : LARGE_SCORE_STEP_M;
  int32_t best = NO_SCORE_YET;
  for (const Stand& stand : stands) {
    if (!lf_inGroup(stand, group)) continue;
    int32_t score = 0;
    if (scoring == Scoring::tight) {
      if (!lf_fits(aircraft.halfSpan, stand.radius)) continue;
      // Counts the spare radius in rounded steps, so stands of similar size tie. A half span of 17
      // m on a 30 m stand gives 13 / 14, rounded to 1. The fit tolerance allows at most 1.8 m too
      // little, which still rounds to 0, so a tight score is not negative.
      score = static_cast<int32_t>(std::lround((stand.radius * M_PER_NM - halfSpanM) / stepM));
    } else {
      score = static_cast<int32_t>(std::lround(std::fabs(aircraft.halfSpan - stand.radius)));
    }
    // An equal score passes, which keeps ties for the later shuffle. A taken stand is skipped
    // before it can lower `best`, so it does not shut out free stands with a worse score.
    if (score > best || lf_slotTaken(stand, when)) continue;
    best = score;
    // An aircraft without a callsign gets no preference here, not even for its airline and type.
    const bool matching = !aircraft.callsign.empty() &&
                          std::any_of(stand.options.begin(), stand.options.end(),
                                      [&](const StandOption& option) { return matchesAircraft(option, aircraft); });
    out.push_back({stand.number, score, matching});
  }
}

struct SoftStep {
  StandGroup group;
  Scoring scoring;
};

// The order of the steps is the order of preference, and softFit stops at the first step that
// yields a stand. A loose find in the first group therefore beats a tight one in the second.
std::vector<SoftStep> lf_softSteps(const AircraftData& aircraft, std::string_view airportCode, bool random) {
  using enum StandGroup;
  using enum Scoring;
  // Rotorcraft are tested before cargo, so a cargo helicopter still looks for helipads first.
  if (aircraft.sizeClass == SizeClass::Rotorcraft) return {{heli, tight}, {ramp, tight}, {heli, loose}, {ramp, loose}};
  // The last two steps widen the search to every stand that is no helipad, gates and ramps alike.
  if (aircraft.cargo) return {{cargoNotHeli, tight}, {cargoNotHeli, loose}, {notHeli, tight}, {notHeli, loose}};
  // These aircraft have no step for gates: when no ramp is free, the search finds nothing.
  if (aircraft.sizeClass == SizeClass::Light || aircraft.sizeClass == SizeClass::Buzjets || aircraft.airline == "PVT")
    return {{rampNotCargoNotHeli, tight}, {rampNotCargoNotHeli, loose}};
  // With RANDOM off the gates always come first, so that a run can be repeated.
  const bool rampsFirst = random && !airportCode.starts_with('K') && randomEngine() % 100 < RAMPS_FIRST_PER_100;
  // The draw above is made only when RANDOM is on and the code does not start with "K"; otherwise
  // gates lead and the random engine is not advanced.
  const StandGroup first = rampsFirst ? rampNotCargoNotHeli : gateNotCargoNotHeli;
  const StandGroup second = rampsFirst ? gateNotCargoNotHeli : rampNotCargoNotHeli;
  return {{first, tight}, {first, loose}, {second, tight}, {second, loose}};
}


}  // namespace

// The view points into AIRCRAFT's own strings, so it must not outlive them or a change to them.
std::string_view gf_aircraftKey(const AircraftData& aircraft) {
  return aircraft.registration.empty() ? std::string_view(aircraft.callsign) : std::string_view(aircraft.registration);
}

// Gaps are not refilled: options 1, 2 and 5 give 6, and a stand without options gives 1.
int32_t gf_nextOptionNumber(const Stand& stand) {
  int32_t highest = 0;
  for (const StandOption& option : stand.options) highest = std::max(highest, option.number);
  return highest + 1;
}

bool sameAirlineType(const StandOption& option, std::string_view airline, std::string_view type) {
  return option.airline == airline && option.type == type;
}

bool matchesAircraft(const StandOption& option, const AircraftData& aircraft) {
  if (option.number <= 0 || option.real == 0) return false;
  // The test for an empty callsign matters: without it, an aircraft with no callsign would match
  // every real option that has no coupled callsign.
  if (!aircraft.callsign.empty() && (option.callsign == aircraft.callsign || option.coupledCallsign == aircraft.callsign))
    return true;
  return sameAirlineType(option, aircraft.airline, aircraft.type);
}

bool matchesRegAround(const StandOption& option, WeekTime when, std::string_view key) {
  if (option.number <= 0 || option.real == 0 || option.weekday != when.weekday || option.registration != key) return false;
  if (!lf_slotValid(when.slot)) return false;
  for (int32_t delta : {-1, 0, 1}) {
    // Adding a day before the modulo keeps the result from going negative: slot 0 with delta -1
    // gives 47, and slot 47 with delta 1 gives 0.
    const int32_t slot = (when.slot + delta + SLOTS_PER_DAY) % SLOTS_PER_DAY;
    if (option.slots.test(static_cast<std::size_t>(slot))) return true;
  }
  return false;
}

AddedOption addOption(Stand& stand, const AircraftData& aircraft, bool real, WeekTime when, std::string_view callsign,
                      std::string_view key) {
  // The empty result has number 0 and `added` false, so callers test `added` before they use the
  // number.
  if (key.empty() || !lf_slotValid(when.slot)) return {};
  StandOption option;
  option.callsign = std::string(lf_withoutTrailingUnderscore(callsign));
  option.registration = std::string(key);
  option.slots.set(static_cast<std::size_t>(when.slot));
  option.weekday = when.weekday;
  option.source = OPTION_SOURCE_LEARNED;
  option.real = real ? 1 : 0;
  if (const DbaseRecord* record = gf_findDbaseRecord(key)) {
    option.airline = record->opr.empty() ? record->airl : record->opr;
    option.type = record->type;
  } else {
    option.airline = aircraft.airline;
    option.type = aircraft.type;
  }
  // The new option holds one slot, so an existing one that has grown to several is not the same
  // use, even if it covers this slot. Real or soft is not compared.
  for (const StandOption& existing : stand.options) {
    if (existing.registration == option.registration && existing.weekday == option.weekday &&
        existing.slots == option.slots && existing.callsign == option.callsign)
      return {existing.number, false};
  }
  option.number = gf_nextOptionNumber(stand);
  // Appending may move the whole vector, so pointers and references to this stand's options must
  // not be used after this call.
  stand.options.push_back(std::move(option));
  return {stand.options.back().number, true};
}

void setOptionCallsign(Stand& stand, int32_t number, std::string_view callsign) {
  StandOption* option = lf_findOption(stand, number);
  if (option == nullptr) return;
  callsign = lf_withoutTrailingUnderscore(callsign);
  // The first callsign fills the empty field, and a different one becomes the coupled callsign.
  // With "AB1" and "AB2" stored, a later "AB3" replaces "AB2".
  if (option->callsign.empty()) {
    option->callsign = std::string(callsign);
  } else if (option->callsign != callsign && option->coupledCallsign != callsign) {
    option->coupledCallsign = std::string(callsign);
  }
}

bool updateOptions(Stand& stand, const std::vector<int32_t>& slots, int32_t number) {
  try {
    StandOption* option = lf_findOption(stand, number);
    if (option == nullptr) return false;
    // Slots are only added; those already set stay.
    for (int32_t slot : slots) option->slots.set(static_cast<std::size_t>(slot));
    option->seenDay = 0;
    return true;
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception:{}", "updateOptions", e.what()));
    return false;
  }
}

bool updateOptionsWrapped(Stand& stand, const std::vector<int32_t>& slots, int32_t number1, int32_t number2) {
  try {
    StandOption* first = lf_findOption(stand, number1);
    StandOption* second = lf_findOption(stand, number2);
    // Both options are looked up before either is changed, so a missing one leaves the other
    // untouched.
    if (first == nullptr || second == nullptr) return false;
    first->seenDay = 0;
    second->seenDay = 0;
    // From the oldest (the back) forward: the earlier day up to slot 47.
    std::size_t i = slots.size();
    bool pastMidnight = false;
    while (i > 0) {
      --i;
      const auto slot = static_cast<std::size_t>(slots[i]);
      if (!pastMidnight) {
        first->slots.set(slot);
        // Slots 1, 0, 47, 46 are read from the back: 46 and 47 go into the first option, and 47
        // turns the switch. Then 0 goes into the second.
        pastMidnight = slots[i] == SLOTS_PER_DAY - 1;
      } else if (i > 0) {
        // The newest slot, at index 0, is left out here because addOption set it when it created
        // the second option.
        second->slots.set(slot);
      }
    }
    return true;
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception:{}", "updateOptionsWrapped", e.what()));
    return false;
  }
}

std::vector<int32_t> lastSlots(int32_t count, WeekTime when) {
  std::vector<int32_t> slots;
  if (count <= 0 || !lf_slotValid(when.slot)) return slots;
  slots.reserve(static_cast<std::size_t>(count));
  // The inner modulo can be negative, and the added day with the outer modulo brings it back into
  // range. COUNT 4 at slot 1 gives 1, 0, 47, 46.
  for (int32_t i = 0; i < count; ++i) slots.push_back(((when.slot - i) % SLOTS_PER_DAY + SLOTS_PER_DAY) % SLOTS_PER_DAY);
  return slots;
}

void markOptionSlots(Stand& stand, WeekTime when, std::string_view callsign, int32_t count, int32_t number1,
                     int32_t number2) {
  // NUMBER1 is the option of the earlier weekday and NUMBER2 that of the later one. Both then get
  // the callsign, since they are parts of one stay.
  updateOptionsWrapped(stand, lastSlots(count, when), number1, number2);
  setOptionCallsign(stand, number1, callsign);
  setOptionCallsign(stand, number2, callsign);
}

bool mergeUse(WeekTime when, Stand& stand, int32_t number, LastStandUse& entry, const AircraftData& aircraft,
              std::string_view key, bool real) {
  // With no option to extend, or a record of the same half-hour, there is nothing to write. That
  // counts as merged, and ENTRY stays as it is.
  if (number == 0 || when == entry.when) return true;
  const int32_t gap = WeekTime::halfHoursBetween(entry.when, when);
  // The limit itself is already too long: with a limit of 6, a gap of 5 merges and a gap of 6 does
  // not.
  if (gap < 1 || gap >= lf_mergeLimit(aircraft)) return false;
  if (when.weekday == entry.when.weekday) {
    // GAP slots back from WHEN stop just after the entry's own slot, which is already set. From
    // slot 20 to 23 this sets 23, 22 and 21.
    updateOptions(stand, lastSlots(gap, when), number);
    setOptionCallsign(stand, number, aircraft.callsign);
  } else {
    // Across midnight: the stay began in the entry's option, of the earlier
    // weekday; the new weekday's part goes into an option of its own.
    const AddedOption added = addOption(stand, aircraft, real, when, aircraft.callsign, key);
    // The new weekday already has this very use, so no option was made to continue into. ENTRY is
    // not changed.
    if (!added.added) return false;
    markOptionSlots(stand, when, aircraft.callsign, gap, entry.optionNumber, added.number);
    // The stay now goes on in the new option, and a later merge across midnight must start from
    // there.
    entry.optionNumber = added.number;
  }
  entry.when = when;
  return true;
}

bool lt_addStandOption(std::vector<Stand>& stands, bool real, int32_t standNumber, const AircraftData& aircraft,
                       WeekTime when, bool extend, bool provisional) {
  try {
    // The key is copied because everything below compares and stores it as a string.
    const std::string key(gf_aircraftKey(aircraft));
    Stand* stand = gf_findStand(stands, standNumber);
    if (key.empty() || stand == nullptr || !when.valid()) return false;
    const int32_t kind = real ? 1 : 0;
    const auto slot = static_cast<std::size_t>(when.slot);
    const auto hexid = static_cast<int32_t>(aircraft.hexid);

    // The base file describes this aircraft's day at this stand.
    for (const StandOption& option : stand->options) {
      if (option.number > 0 && option.source == OPTION_SOURCE_BASE && option.real == kind &&
          option.weekday == when.weekday && option.registration == key && !option.slots.test(slot))
        return false;
    }

    // Points into the option vector, so it must not be used after an addOption or mergeUse call
    // below. Only the first matching option counts as the learned one.
    StandOption* learned = nullptr;
    for (StandOption& option : stand->options) {
      if (option.source == OPTION_SOURCE_LEARNED && option.real == kind && option.number > 0 &&
          option.weekday == when.weekday && option.registration == key) {
        learned = &option;
        break;
      }
    }
    // Seen again: the use is kept for another while.
    if (learned != nullptr) learned->seenDay = 0;
    // Real uses and provisional soft uses continue a stay.
    const bool continuing = real || provisional;
    // An entry is the aircraft's open stay at this stand, kept by hexid. It holds the last
    // recorded time and the option that time went into.
    auto entry = stand->lastUse.find(hexid);

    if (learned == nullptr) {
      // A stay that crosses midnight finds no option of the new weekday yet.
      const bool crossing = extend && continuing && entry != stand->lastUse.end() && !(entry->second.when == when) &&
                            entry->second.when.weekday != when.weekday;
      // On success the stay is complete and its entry goes. On failure the use starts an option of
      // its own, and the entry is overwritten if that option is new.
      if (crossing && mergeUse(when, *stand, entry->second.optionNumber, entry->second, aircraft, key, real)) {
        stand->lastUse.erase(entry);
      } else {
        const AddedOption added = addOption(*stand, aircraft, real, when, aircraft.callsign, key);
        if (added.added) stand->lastUse[hexid] = {when, added.number};
      }
    } else if (learned->slots.test(slot)) {
      // Already known.
    } else if (!extend && !provisional) {
      // A plain repeat sets its own half-hour only. After uses at slots 20 and 22, slot 21 stays
      // empty.
      learned->slots.set(slot);
    } else if (entry == stand->lastUse.end()) {
      // There is no open stay to join, so this half-hour gets an option of its own.
      const AddedOption added = addOption(*stand, aircraft, real, when, aircraft.callsign, key);
      if (!real && !provisional && added.added) stand->lastUse[hexid] = {when, added.number};
    } else if (entry->second.when == when) {
      // The stay began in this same half-hour, so there is no slot to fill and it only has to be
      // closed.
      if (continuing) stand->lastUse.erase(entry);
    } else {
      const int32_t number = learned->number;
      // NUMBER is the option of WHEN's weekday. If the stay began on another weekday, mergeUse
      // extends the entry's option instead.
      const bool merged = mergeUse(when, *stand, number, entry->second, aircraft, key, real);
      if (continuing) {
        // The gap was too long, so this use is kept apart from the earlier stay.
        if (!merged) addOption(*stand, aircraft, real, when, aircraft.callsign, key);
        stand->lastUse.erase(hexid);
      }
    }
    // True also when the half-hour was already known, since the sighting has renewed the option.
    return true;
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: hh_now: {}, {}", "lt_addStandOption", when.slot, e.what()));
    return false;
  }
}

int32_t softFit(const std::vector<Stand>& stands, WeekTime when, const AircraftData& aircraft, bool retry,
                std::string_view airportCode, bool random) {
  if (!when.valid()) return 0;
  std::vector<SoftCandidate> found;
  for (const SoftStep& step : lf_softSteps(aircraft, airportCode, random)) {
    lf_softPass(stands, when, aircraft, step.group, step.scoring, found);
    if (!found.empty()) break;
  }
  if (found.empty()) {
    // The second call passes false for RETRY, so the time shifts by one half-hour at most.
    if (retry && stands.size() <= SMALL_AIRPORT_STANDS)
      return softFit(stands, when.plusHalfHours(1), aircraft, false, airportCode, random);
    return 0;
  }
  // Shuffling before a stable sort puts equal candidates in random order. Without RANDOM they keep
  // the order in which they were found, so the same stands give the same choice.
  if (random) std::shuffle(found.begin(), found.end(), randomEngine);
  std::stable_sort(found.begin(), found.end(), [](const SoftCandidate& a, const SoftCandidate& b) {
    // A matching option outweighs the score: a match with score 2 comes before a stand with score
    // 0 and no match.
    if (a.hasMatchingOption != b.hasMatchingOption) return a.hasMatchingOption;
    return a.score < b.score;
  });
  return found.front().standNumber;
}

void lf_searchForCoupledCsAroundThisTime(const std::vector<Stand>& stands, WeekTime when, AircraftData& aircraft) {
  try {
    if (!when.valid()) return;
    const int32_t window =
        aircraft.sizeClass == SizeClass::Heavy ? COUPLED_WINDOW_HEAVY_HALF_HOURS : COUPLED_WINDOW_HALF_HOURS;
    SlotSet windowSlots;
    // The window stops at the ends of the day and does not wrap, because only options of WHEN's
    // own weekday are compared. Slot 3 with a window of 10 covers 0 to 13.
    for (int32_t slot = std::max(0, when.slot - window); slot <= std::min(SLOTS_PER_DAY - 1, when.slot + window); ++slot)
      windowSlots.set(static_cast<std::size_t>(slot));
    const std::string_view callsign = lf_withoutTrailingUnderscore(aircraft.callsign);
    for (const Stand& stand : stands) {
      for (const StandOption& option : stand.options) {
        if (option.number <= 0 || option.weekday != when.weekday || (option.slots & windowSlots).none() ||
            option.airline != aircraft.airline || option.coupledCallsign.empty())
          continue;
        // Either half of the rotation may be the aircraft's own callsign.
        if (option.callsign != callsign && option.coupledCallsign != callsign) continue;
        // The order is the option's, not the aircraft's: its own callsign can end up in either
        // field. The first hit ends the search, and without one the aircraft keeps what it had.
        aircraft.coupledCallsign1 = option.callsign;
        aircraft.coupledCallsign2 = option.coupledCallsign;
        return;
      }
    }
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: {}", "lf_searchForCoupledCsAroundThisTime", e.what()));
  }
}

}  // namespace qhv
