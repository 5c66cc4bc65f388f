// The livery matching cascade for live aircraft (counted per step for the
// matching summary) and for static aircraft on a stand (logged per aircraft),
// and the random choice from a list of titles that avoids the liveries
// reserved for their own registrations.
#include "liveries/livery_matching.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/random_choice.h"
#include "liveries/livery_indexes.h"
#include "liveries/regcode_processing.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

// A draw that lands on a special livery is repeated up to this many draws.
constexpr int MAX_SPECIAL_DRAWS = 5;
constexpr int MIN_MATCHING_DEPTH = 1;
constexpr int MAX_MATCHING_DEPTH = 4;
constexpr std::string_view fsltlMark = "FSLTL_";

MatchStepCounts matchStepCounts{};

// The random type of the aircraft's class for the last step; "" for the
// classes without such a list.
std::string lf_randomTypeOfClass(SizeClass aircraftClass) {
  switch (aircraftClass) {
    case SizeClass::Light:
      return randomLightType();
    case SizeClass::Buzjets:
      return randomBuzjetType();
    case SizeClass::Rotorcraft:
      return randomRotorcraftType();
    default:
      return {};
  }
}

bool lf_hasFallbackSteps(SizeClass aircraftClass) {
  return aircraftClass == SizeClass::Light || aircraftClass == SizeClass::Buzjets || aircraftClass == SizeClass::Rotorcraft;
}

const TitleViews* lf_findTitles(const TypeTitles& index, std::string_view type) {
  const auto found = index.find(type);
  return found == index.end() ? nullptr : &found->second;
}

const TitleViews* lf_findTitles(const AirlineTypeTitles& index, std::string_view airlineIn, std::string_view type) {
  const auto airline = index.find(airlineIn);
  return airline == index.end() ? nullptr : lf_findTitles(airline->second, type);
}

// One run of the cascade for one aircraft. Each match operation sets the
// aircraft's title when it succeeds; the cascades return the step that
// succeeded, 0 for none.
class LiveryCascade {
 public:
  LiveryCascade(AircraftData& aircraft, FailedLiveries failed)
      : aircraft_(aircraft),
        failed_(failed),
        depth_(std::clamp(MATCHING_DEPTH.value.load(), MIN_MATCHING_DEPTH, MAX_MATCHING_DEPTH)) {}

  int liveCascade() {
    if (matchRegistration()) return 1;
    if (depth_ < 2) return 0;
    if (aircraft_.airline == privateAirline && matchAirlineType(genericAirline, aircraft_.type)) return 4;
    const bool hasOperator = !gf_getRegcodeOperator(aircraft_.registration).empty();
    if (!aircraft_.airline.empty()) {
      if (matchAirlineType(aircraft_.airline, aircraft_.type)) return 2;
      if (hasOperator && matchAirlineType(gf_getRegcodeAirline(aircraft_.registration), aircraft_.type)) return 2;
    }
    if (depth_ < 3) return 0;
    if (!aircraft_.airline.empty()) {
      if (matchAlternatives(aircraft_.airline, aircraft_.type)) return 3;
      if (hasOperator && matchAlternatives(gf_getRegcodeAirline(aircraft_.registration), aircraft_.type)) return 3;
    }
    return matchFallbacks();
  }

  // As liveCascade, but steps 2 and 3 also run without an airline, and step 3
  // walks the own airline's alternatives without the size-class test.
  int standCascade() {
    if (matchRegistration()) return 1;
    if (depth_ < 2) return 0;
    if (aircraft_.airline == privateAirline && matchAirlineType(genericAirline, aircraft_.type)) return 4;
    const bool hasOperator = !gf_getRegcodeOperator(aircraft_.registration).empty();
    const std::string databaseAirline = hasOperator ? gf_getRegcodeAirline(aircraft_.registration) : std::string();
    if (matchAirlineType(aircraft_.airline, aircraft_.type)) return 2;
    if (hasOperator && matchAirlineType(databaseAirline, aircraft_.type)) return 2;
    if (depth_ < 3) return 0;
    const TypeTexts& alternatives = gf_getAirlineAlternatives(aircraft_.airline, aircraft_.type);
    for (const std::string& alternative : alternatives) {
      if (matchAirlineType(aircraft_.airline, alternative)) return 3;
    }
    if (hasOperator) {
      for (const std::string& alternative : alternatives) {
        if (matchAirlineType(databaseAirline, alternative)) return 3;
      }
    }
    return matchFallbacks();
  }

 private:
  bool isFailed(std::string_view title) const {
    return std::find(failed_.begin(), failed_.end(), title) != failed_.end();
  }

  // A registration whose livery the simulator refused goes on to the next
  // step like one without a livery.
  bool matchRegistration() {
    if (aircraft_.registration.empty()) return false;
    const auto found = regcodeLiveries.find(aircraft_.registration);
    if (found == regcodeLiveries.end() || isFailed(found->second)) return false;
    aircraft_.liveryTitle = found->second;
    return true;
  }

  // A cargo aircraft whose airline has no usable cargo livery of the type
  // takes one of its passenger liveries.
  bool matchAirlineType(std::string_view airlineIn, std::string_view type) {
    if (aircraft_.cargo && take(lf_findTitles(liveryIndexes.cargoAirlineTypeLiveries, airlineIn, type))) return true;
    return take(lf_findTitles(liveryIndexes.paxAirlineTypeLiveries, airlineIn, type));
  }

  bool matchAnyAirline(std::string_view type) {
    return take(lf_findTitles(aircraft_.cargo ? liveryIndexes.cargoTypeLiveries : liveryIndexes.paxTypeLiveries, type));
  }

  bool matchAlternatives(std::string_view airlineIn, std::string_view type) {
    for (const std::string& alternative : gf_getAirlineAlternatives(airlineIn, type)) {
      if (gf_getSizeClass(alternative) != aircraft_.sizeClass) continue;
      if (matchAirlineType(airlineIn, alternative)) return true;
    }
    return false;
  }

  // Steps 4 to 6: the generic livery of the type, then (small classes only)
  // any airline's livery of the type, then of a similar type or, for a type
  // without similar types, of a random type of the class.
  int matchFallbacks() {
    if (depth_ == 4 && matchAirlineType(genericAirline, aircraft_.type)) return 4;
    if (!lf_hasFallbackSteps(aircraft_.sizeClass)) return 0;
    if (depth_ >= 3 && aircraft_.airline != privateAirline && matchAirlineType(genericAirline, aircraft_.type))
      return 4;
    if (matchAnyAirline(aircraft_.type)) return 5;
    const auto similar = liveryIndexes.installedSimilarTypes.find(aircraft_.type);
    if (similar != liveryIndexes.installedSimilarTypes.end()) {
      gf_shuffle(similar->second);
      for (const std::string& type : similar->second) {
        if (matchAnyAirline(type)) return 6;
      }
      return 0;
    }
    for (const std::string& type : gf_getFallbackTypes([&] { return lf_randomTypeOfClass(aircraft_.sizeClass); })) {
      if (matchAnyAirline(type)) return 6;
    }
    return 0;
  }

  // The choice is made among the titles the simulator has not refused; a
  // list of refused titles only offers nothing, and the cascade goes on.
  bool take(const TitleViews* titles) {
    if (titles == nullptr || titles->empty()) return false;
    if (failed_.empty()) {
      aircraft_.liveryTitle = pickLivery(*titles);
      return true;
    }
    TitleViews usable;
    std::copy_if(titles->begin(), titles->end(), std::back_inserter(usable),
                 [this](std::string_view title) { return !isFailed(title); });
    if (usable.empty()) return false;
    aircraft_.liveryTitle = pickLivery(usable);
    return true;
  }

  // A random title that is not reserved for its registrations, while the
  // list offers one.
  static std::string_view pickLivery(const TitleViews& titles) {
    std::string_view title;
    for (int draw = 0; draw < MAX_SPECIAL_DRAWS; ++draw) {
      title = titles[gf_randomIndex(titles.size())];
      if (!gf_isSpecialLivery(title)) return title;
    }
    TitleViews ordinary;
    std::copy_if(titles.begin(), titles.end(), std::back_inserter(ordinary),
                 [](std::string_view t) { return !gf_isSpecialLivery(t); });
    if (ordinary.empty()) return title;
    return ordinary[gf_randomIndex(ordinary.size())];
  }

  AircraftData& aircraft_;
  const FailedLiveries failed_;
  const int depth_;
};

}  // namespace

const MatchStepCounts& gf_matchStepCounts() { return matchStepCounts; }
void gf_resetMatchStepCounts() { matchStepCounts = {}; }

void matchLivery(AircraftData& aircraft, FailedLiveries failedLiveries) {
  LiveryCascade cascade(aircraft, failedLiveries);
  const int step = cascade.liveCascade();
  if (step == 0) return;
  ++matchStepCounts[static_cast<std::size_t>(step - 1)];
  if (LOG.value) gf_log(fmt::format("          {} ={}= {}", aircraft.logText(), step, aircraft.liveryTitle));
  aircraft.fsltl = aircraft.liveryTitle.find(fsltlMark) != std::string_view::npos;
}

bool matchLiveryAtStand(AircraftData& aircraft, std::string_view standName, bool standCargo,
                        FailedLiveries failedLiveries) {
  if (!aircraft.liveryTitle.empty()) {
    if (LOG.value) gf_log(fmt::format("          {} =s= {}", aircraft.logText(), aircraft.liveryTitle));
    return true;
  }
  aircraft.cargo = standCargo;
  LiveryCascade cascade(aircraft, failedLiveries);
  const int step = cascade.standCascade();
  if (step == 0) {
    if (LOG.value) gf_log(fmt::format("{:8}: {} no livery match ...", standName, aircraft.shortText()));
    return false;
  }
  if (LOG.value) gf_log(fmt::format("          {} ={}= {}", aircraft.logText(), step, aircraft.liveryTitle));
  return true;
}

}  // namespace qhv
