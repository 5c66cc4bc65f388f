// The static parking calculation: the wanted count, the four passes of the
// search (real and soft options, today's weekday and any weekday), each
// widening its time window one half-hour at a time into the past, and the
// tests that keep an option's aircraft from appearing twice.
#include <algorithm>
#include <utility>
#include <exception>
#include <random>

#include <fmt/format.h>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/random_choice.h"
#include "foundation/settings_migration.h"
#include "foundation/text_utils.h"
#include "parking/stand_learning.h"
#include "parking/static_parking.h"
#include "removal/removal_rules.h"
#include "refdata/aircraft_database.h"
#include "shell/display_values.h"
#include "shell/run_loop.h"

namespace qhv {

namespace {

// Only a starting capacity for the option numbers gathered per stand; the vector still grows past
// it.
constexpr std::size_t MATCHING_OPTIONS_RESERVE = 256;

constexpr std::array<const char*, 7> dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

const char* lf_dayName(int32_t weekday) { return weekday >= 1 && weekday <= 7 ? dayNames[weekday - 1] : "???"; }

const char* lf_passWord(bool real, bool today) {
  if (real) return today ? "real" : "week/real";
  return today ? "soft" : "week/soft";
}

// n x p / 100 to the nearest integer, halves away from zero (both are not negative).
int32_t lf_roundedShare(int64_t n, int64_t percent) { return static_cast<int32_t>((n * percent + 50) / 100); }

// The feed's set may hold a callsign with an underscore appended, so both spellings count. An
// empty callsign never matches, so an option without a coupled callsign is not taken as flying.
bool lf_inFeed(const std::unordered_set<std::string>& feed, const std::string& callsign) {
  if (callsign.empty()) return false;
  return feed.contains(callsign) || feed.contains(callsign + "_");
}

// The test for empty text matters because coupledCallsign is often empty: without it, two missing
// callsigns would compare equal and mark the option as in use.
bool lf_equalsEither(const std::string& text, const StandOption& option) {
  return !text.empty() && (text == option.callsign || text == option.coupledCallsign);
}

}  // namespace

int32_t gf_arrivalAge(WeekTime arrival, WeekTime now) { return WeekTime::halfHoursBetween(arrival, now); }

ParkingSettings ParkingSettings::fromCatalogue() {
  ParkingSettings s;
  s.parkingPercentage = parking_percentage.value;
  s.customParkingPercentage = CUSTOM_PARKING_PERCENTAGE.value;
  s.maxParkSel = MAX_PARK_SEL.value;
  // The offset must stay below one full day, because lf_searchStands corrects a negative slot by a
  // single day only.
  s.maxFit = std::clamp<int32_t>(MAX_FIT.value, 0, SLOTS_PER_DAY - 1);
  s.maxFitHours = MAX_FIT_FL.value;
  s.week = WEEK.value;
  s.parkSoft = PARK_SOFT.value;
  s.random = RANDOM.value;
  s.helicopters = HELICOPTERS.value;
  s.log = LOG.value;
  s.initialLoadOnly = INITIAL_LOAD_ONLY.value;
  return s;
}

// Slots are half-hours, so slot 27 is logged as 13.5 hours. The converted time is returned so that
// the whole calculation works with one moment.
WeekTime StaticParking::logDayAndTime(double nowS) {
  const WeekTime now = gf_weekTimeAt(nowS);
  gf_log(fmt::format("\n{} (utc) It is day {} ({}), {:.1F} hours", gf_utcTimeText(nowS), now.weekday,
                     lf_dayName(now.weekday), now.slot / 2.0));
  return now;
}

// A maxParkSel of 0 or less means no static parking at all. Otherwise the share of the stands is
// capped by maxParkSel: 10 stands at 25% give (250 + 50) / 100 = 3, and a maxParkSel of 2 lowers
// that to 2. The percentage shown is then worked out again from the capped count.
int32_t StaticParking::wantedParkCount(std::size_t standCount, const ParkingSettings& settings) {
  const auto n = static_cast<int64_t>(standCount);
  int32_t result = 0;
  int32_t percentShown = settings.parkingPercentage;
  if (settings.maxParkSel > 0) {
    // A custom percentage of 0 or more replaces the general one; a negative value means it is not
    // set.
    const int32_t p = settings.customParkingPercentage >= 0 ? settings.customParkingPercentage : settings.parkingPercentage;
    // Very small airports get at least one position: 3 stands at 10% would round to (30 + 50) /
    // 100 = 0, but count as 1.
    const int32_t d = (n < 2 || (n < 4 && p < 50)) ? 1 : lf_roundedShare(n, p);
    result = std::min(settings.maxParkSel, d);
    percentShown = n == 0 ? 0 : gf_percent(result, n);
  }
  maxParkLimit = result;
  maxParkPercent = percentShown;
  gf_display().maxParkValue = result;
  gf_display().maxParkPercent = percentShown;
  return result;
}

// Clears the marks of the previous search, then reserves the user's stands by exact name. Only the
// first stand with a given name is marked, and a name that no stand has is ignored. Empty names
// are skipped, since they would otherwise reserve an unnamed stand.
void StaticParking::prepareStands(ParkingScene& scene, std::span<const std::string> userStands) {
  for (Stand& stand : scene.stands) {
    stand.chosen = false;
    stand.reserved = false;
    stand.blocked = false;
  }
  for (const std::string& name : userStands) {
    if (name.empty()) continue;
    for (Stand& stand : scene.stands) {
      if (stand.name == name) {
        stand.reserved = true;
        break;
      }
    }
  }
}

// Starts from nothing: the lists are emptied before the search because optionInUse consults them,
// and leftovers would rule out valid options. Parking is disabled first, and this method enables
// it again only when no position was found.
void StaticParking::calcStaticParking(ParkingScene& scene, const ParkingSettings& settings, double nowS,
                                      std::unordered_set<std::string> collected,
                                      std::span<const std::string> userStands) {
  const WeekTime now = logDayAndTime(nowS);
  gf_disableParking();
  parkCandidates.clear();
  keptStatics.clear();
  parkedLiveList.clear();
  staticAverageHours = -1;
  gf_display().staticAverageParkedHours = -1;
  gf_display().liveAverageParkedHours = -1;
  softPassUsed = weekPassUsed = false;
  gf_display().searchModeS = false;
  gf_display().searchModeW = false;
  feedCallsigns = std::move(collected);
  prepareStands(scene, userStands);

  const int32_t wanted = wantedParkCount(scene.stands.size(), settings);
  if (std::cmp_less(parkCandidates.size(), wanted)) fillCandidates(scene, settings, now, wanted, 0);
  // Sorting by offset first makes the cut below drop the options found furthest back in time. With
  // offsets 0, 3, 1, 5 and three wanted, 0, 1, 3 remain, and the second sort leaves them as 3, 1,
  // 0. Both sorts are stable, so equal offsets keep the order in which the passes found them.
  std::stable_sort(parkCandidates.begin(), parkCandidates.end(),
                   [](const ParkCandidate& a, const ParkCandidate& b) { return a.offset < b.offset; });
  if (std::cmp_greater(parkCandidates.size(), wanted)) parkCandidates.resize(static_cast<std::size_t>(std::max(wanted, 0)));

  if (!parkCandidates.empty()) {
    gf_log(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={:.1F} hours)\n", parkCandidates.size(),
                       gf_percent(static_cast<int64_t>(parkCandidates.size()), static_cast<int64_t>(scene.stands.size())),
                       settings.parkingPercentage, settings.maxFitHours));
    std::stable_sort(parkCandidates.begin(), parkCandidates.end(),
                     [](const ParkCandidate& a, const ParkCandidate& b) { return a.offset > b.offset; });
  } else {
    gf_log("no parking positions found");
    gf_enableParking();
  }
  gf_display().candidateCount = static_cast<int>(parkCandidates.size());
}

// Runs the passes from the best match to the loosest: real today, real any weekday, soft today,
// soft any weekday. Each later pass needs its setting and runs only while held and found positions
// together are still fewer than wanted. Stands taken by an earlier pass stay taken.
void StaticParking::fillCandidates(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, int32_t wanted,
                                   int32_t alreadyHeld) {
  realFitIndex = 0;
  softFitIndex = -1;
  // The first active static aircraft on each stand, for the neighbour test.
  activeStaticOnStand_.assign(scene.stands.size() + 1, -1);
  // The table is indexed by stand number, which starts at 1, hence the extra element; -1 means no
  // active static aircraft. Its values are positions in scene.statics, so they hold only while
  // that vector is unchanged.
  for (std::size_t i = 0; i < scene.statics.size(); ++i) {
    const StaticAircraft& aircraft = scene.statics[i];
    if (aircraft.simState != SimState::active || aircraft.standNumber <= 0) continue;
    const auto n = static_cast<std::size_t>(aircraft.standNumber);
    if (n < activeStaticOnStand_.size() && activeStaticOnStand_[n] < 0) activeStaticOnStand_[n] = static_cast<int32_t>(i);
  }
  const auto short_ = [&] { return std::cmp_less(static_cast<std::size_t>(alreadyHeld) + parkCandidates.size(), wanted); };
  runFitPass(scene, settings, now, wanted, alreadyHeld, true, true);
  if (settings.week && short_()) runFitPass(scene, settings, now, wanted, alreadyHeld, true, false);
  if (settings.parkSoft && short_()) runFitPass(scene, settings, now, wanted, alreadyHeld, false, true);
  if (settings.week && settings.parkSoft && short_()) runFitPass(scene, settings, now, wanted, alreadyHeld, false, false);
}

// Widens the window one half-hour per round until enough stands are chosen. Rounds that do not
// reach the target are taken over whole; only the last one is trimmed. Returns false when even
// maxFit was not enough, but keeps what was found.
bool StaticParking::runFitPass(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, int32_t wanted,
                               int32_t alreadyHeld, bool real, bool today) {
  if (wanted <= 0) return true;
  const std::size_t before = parkCandidates.size();
  std::vector<ParkCandidate> step;
  bool success = false;
  int32_t i = 0;
  for (; i <= settings.maxFit; ++i) {
    step.clear();
    lf_searchStands(scene, settings, now, real, today, i, step);
    // Counts the chosen marks on the stands, which include those set by earlier passes, not just
    // this round's finds.
    const auto chosen = std::count_if(scene.stands.begin(), scene.stands.end(), [](const Stand& s) { return s.chosen; });
    if (chosen >= wanted) {
      success = true;
      break;
    }
    parkCandidates.insert(parkCandidates.end(), std::make_move_iterator(step.begin()), std::make_move_iterator(step.end()));
  }
  if (success) {
    // With 10 wanted, none held, 7 in the list and 5 in this round, the surplus is 2 and the round
    // is cut to 3. Shuffling first lets chance decide which go; otherwise the last ones in stand
    // order are dropped.
    const int64_t surplus =
        static_cast<int64_t>(alreadyHeld) + static_cast<int64_t>(parkCandidates.size() + step.size()) - wanted;
    if (surplus > 0 && std::cmp_greater_equal(step.size(), surplus)) {
      if (settings.random) std::shuffle(step.begin(), step.end(), randomEngine);
      step.resize(step.size() - static_cast<std::size_t>(surplus));
    }
    parkCandidates.insert(parkCandidates.end(), std::make_move_iterator(step.begin()), std::make_move_iterator(step.end()));
    // Catches a surplus larger than the last round, which the trim above leaves alone; the excess
    // is then cut from the end of the whole list.
    const int64_t over = static_cast<int64_t>(alreadyHeld) + static_cast<int64_t>(parkCandidates.size()) - wanted;
    if (over > 0 && std::cmp_less_equal(over, parkCandidates.size()))
      parkCandidates.resize(parkCandidates.size() - static_cast<std::size_t>(over));
  }
  // A failed pass stores maxFit + 1, one more than any offset tried, so it can be told from
  // success at the last offset.
  const int32_t reached = success ? i : settings.maxFit + 1;
  if (real) {
    realFitIndex = reached;
    softFitIndex = -1;
  } else {
    softFitIndex = reached;
  }
  // The cut above can leave the list shorter than before the pass; the comparison keeps the
  // unsigned subtraction from wrapping.
  const std::size_t found = parkCandidates.size() > before ? parkCandidates.size() - before : 0;
  if (found > 0) {
    gf_log(fmt::format("{} {} position{} found, Max fit={:.1F} hours{}{}", found, lf_passWord(real, today),
                       gf_pluralS(found), settings.maxFitHours, fmt::format(", day {}", now.weekday),
                       fmt::format(", hh:{} or {:.1F} hrs, fit: {:.1F} hour", now.slot, now.slot / 2.0,
                                   gf_fitIndexToHours(std::min(reached, SLOTS_PER_DAY - 1)))));
    if (!real) softPassUsed = true;
    if (!today) weekPassUsed = true;
    gf_display().searchModeS = softPassUsed;
    gf_display().searchModeW = weekPassUsed;
  }
  return success;
}

// Looks for stands with an option present at the half-hour lying offset slots before now, and
// takes at most one option per stand. With 48 slots, day 1, slot 2 and offset 5 give -3, which
// becomes slot 45 of day 7. The "today" pass therefore compares with the day that half-hour falls
// on, which may be yesterday.
void StaticParking::lf_searchStands(ParkingScene& scene, const ParkingSettings& settings, WeekTime now, bool real,
                                    bool today, int32_t offset, std::vector<ParkCandidate>& out) {
  int32_t t = now.slot - offset;
  int32_t d = now.weekday;
  if (t < 0) {
    t += SLOTS_PER_DAY;
    d = d - 1 == 0 ? 7 : d - 1;
  }
  try {
    if (t < 0 || t >= SLOTS_PER_DAY) return;
    const auto bit = static_cast<std::size_t>(t);
    const int32_t kind = real ? 1 : 0;
    std::vector<int32_t> numbers;
    numbers.reserve(MATCHING_OPTIONS_RESERVE);
    for (Stand& stand : scene.stands) {
      if (stand.chosen || stand.reserved || stand.blocked) continue;
      if (stand.heli && !settings.helicopters) continue;
      numbers.clear();
      for (const StandOption& option : stand.options) {
        if (option.number <= 0 || option.inUse || option.real != kind) continue;
        if (today && option.weekday != d) continue;
        if (!option.slots.test(bit)) continue;
        bool tooClose = false;
        // Wing spans are checked only against active static aircraft on adjacent stands. The
        // result depends on the option's type, so a stand can refuse a wide aircraft and still
        // accept a narrow one.
        for (int32_t adjacent : stand.adjacent) {
          if (adjacent <= 0 || std::cmp_greater_equal(adjacent, activeStaticOnStand_.size())) continue;
          const int32_t index = activeStaticOnStand_[static_cast<std::size_t>(adjacent)];
          if (index < 0) continue;
          const StaticAircraft& neighbour = scene.statics[static_cast<std::size_t>(index)];
          const double distanceNm = gf_distanceNm(LatLon{neighbour.standLatitude, neighbour.standLongitude},
                                                  LatLon{stand.latitude, stand.longitude});
          if (distanceNm < gf_getHalfWingSpan(option.type) + gf_getHalfWingSpan(neighbour.type)) {
            tooClose = true;
            break;
          }
        }
        if (!tooClose) numbers.push_back(option.number);
      }
      if (numbers.empty()) continue;
      // Without the random setting, the first matching option in the stand's own order wins.
      if (numbers.size() > 1 && settings.random) pickOption(numbers, stand, scene.statics);
      StandOption* option = nullptr;
      for (StandOption& o : stand.options)
        if (o.number == numbers.front()) option = &o;
      if (option == nullptr) continue;
      // The stand gets no candidate in this round; its other matches are not tried now. The mark
      // excludes this option from later rounds, where another option of the stand can then come
      // up.
      if (optionInUse(*option, scene.statics, out)) {
        option->inUse = true;
        continue;
      }
      ParkCandidate candidate{stand.number,     offset,           option->airline, option->type, option->callsign,
                              option->coupledCallsign, option->registration, true};
      // For an option with a coupled callsign, looks one half-hour ahead of now, not of the
      // shifted slot. In the day's last slot the answer lies in slot 0 of the next weekday (7 is
      // followed by 1), so another option of the stand with the same airline and type is sought.
      if (!option->coupledCallsign.empty()) {
        if (now.slot < SLOTS_PER_DAY - 1) {
          candidate.stays = option->slots.test(static_cast<std::size_t>(now.slot + 1));
        } else {
          const int32_t next = now.weekday == 7 ? 1 : now.weekday + 1;
          candidate.stays = std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
            return o.number > 0 && o.weekday == next && sameAirlineType(o, option->airline, option->type) && o.slots.test(0);
          });
        }
      }
      out.push_back(std::move(candidate));
      stand.chosen = true;
      // Neighbours are blocked for the rest of this round and for the following rounds and passes.
      // Adjacent numbers without a stand are skipped.
      for (int32_t adjacent : stand.adjacent)
        if (Stand* neighbour = gf_findStand(scene.stands, adjacent)) neighbour->blocked = true;
    }
  } catch (const std::exception& e) {
    // An exception ends this round only: candidates already added to out stay, and runFitPass goes
    // on with them.
    gf_logWarning(fmt::format("{}: day: {}, offset {}: {}", "lf_searchStands", fmt::format("[{},{}]", d, t), offset,
                              e.what()));
  }
}

// Brings the preferred number to the front, where the caller reads it. An option whose callsign is
// the starred twin of a static aircraft already on this stand, with the same airline and type,
// comes first; without one, the order is random.
void StaticParking::pickOption(std::vector<int32_t>& numbers, const Stand& stand,
                               const std::vector<StaticAircraft>& statics) const {
  for (const StandOption& option : stand.options) {
    if (std::find(numbers.begin(), numbers.end(), option.number) == numbers.end()) continue;
    for (const StaticAircraft& aircraft : statics) {
      if (aircraft.standNumber != stand.number) continue;
      const bool twin = gf_isStarredTwin(option.callsign, aircraft.callsign) ||
                        (!option.coupledCallsign.empty() && gf_isStarredTwin(option.coupledCallsign, aircraft.callsign));
      if (twin && sameAirlineType(option, aircraft.airline, aircraft.type)) {
        std::iter_swap(numbers.begin(), std::find(numbers.begin(), numbers.end(), option.number));
        return;
      }
    }
  }
  std::shuffle(numbers.begin(), numbers.end(), randomEngine);
}

// Both lists are searched because the current round's candidates are not yet in parkCandidates;
// without the second, two stands could take the same aircraft in one round. Empty registrations
// are never compared, as they would make unrelated aircraft look alike.
bool StaticParking::optionInUse(const StandOption& option, const std::vector<StaticAircraft>& statics,
                                const std::vector<ParkCandidate>& stepCandidates) const {
  const std::string& reg = option.registration;
  for (const auto* list : {&parkCandidates, &stepCandidates}) {
    for (const ParkCandidate& candidate : *list) {
      if (!reg.empty() && candidate.registration == reg) return true;
      if (lf_equalsEither(candidate.callsign, option)) return true;
    }
  }
  if (lf_inFeed(feedCallsigns, option.callsign) || lf_inFeed(feedCallsigns, option.coupledCallsign)) return true;
  for (const StaticAircraft& aircraft : statics) {
    if (lf_equalsEither(aircraft.coupledCallsign1, option)) return true;
    if (!reg.empty() && aircraft.registration == reg) return true;
  }
  for (const ParkedLiveEntry& parked : parkedLiveList)
    if (lf_equalsEither(parked.callsign, option)) return true;
  return false;
}

// Updates the displayed count together with the list. The stand's chosen mark and its neighbours'
// blocked marks are left as they are.
void StaticParking::dropCandidatesOn(int32_t standNumber) {
  std::erase_if(parkCandidates, [standNumber](const ParkCandidate& c) { return c.standNumber == standNumber; });
  gf_display().candidateCount = static_cast<int>(parkCandidates.size());
}

// The value -1 stands for "no result yet" in the fit indexes and the average hours, since 0 is a
// valid fit index.
void StaticParking::resetForRun() {
  parkCandidates.clear();
  feedCallsigns.clear();
  realFitIndex = softFitIndex = -1;
  softPassUsed = weekPassUsed = false;
  maxParkLimit = 0;
  maxParkPercent = 0;
  staticAverageHours = -1;
  keptStatics.clear();
  staticsToRemove.clear();
  activeStaticOnStand_.clear();
  keptOutParked.clear();
}

}  // namespace qhv
