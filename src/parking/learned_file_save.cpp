// Saving the park airport's learned stand file: the stands and options that
// go into it, one kept generation of the file it replaces,
// and the status line that reports the save.
#include "parking/learned_file_save.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "foundation/time_texts.h"
#include "parking/quality_factors.h"
#include "shell/status_line.h"

namespace qhv {

namespace {

constexpr double DAY_S = 86400.0;

// Dates the uses recorded in this session; then drops those not recorded
// again on more than LEARNED_USE_KEEP_DAYS later days of learning (days on
// which some use of the airport was recorded), so that the days an airport
// was not watched do not count.
void lf_dateAndAge(std::vector<Stand>& stands, int32_t todayDay) {
  std::vector<int32_t> learningDays;
  for (Stand& stand : stands) {
    for (StandOption& option : stand.options) {
      if (option.seenDay == 0) option.seenDay = todayDay;
      learningDays.push_back(option.seenDay);
    }
  }
  std::sort(learningDays.begin(), learningDays.end());
  learningDays.erase(std::unique(learningDays.begin(), learningDays.end()), learningDays.end());
  for (Stand& stand : stands) {
    std::erase_if(stand.options, [&learningDays](const StandOption& option) {
      const auto later = learningDays.end() - std::upper_bound(learningDays.begin(), learningDays.end(), option.seenDay);
      return later > LEARNED_USE_KEEP_DAYS;
    });
  }
}

}  // namespace

AirportFile gf_learnedFileContent(const std::vector<Stand>& stands, const std::string& icao,
                                  const ParkAirportInfo& info, bool handmade, int32_t todayDay) {
  AirportFile file;
  file.ident = icao;
  file.name = info.name;
  file.publisher = info.publisher;
  file.altitude = info.altitude;
  if (handmade) {
    file.stands = stands;
  } else {
    std::vector<Stand> learned = stands;
    for (Stand& stand : learned)
      std::erase_if(stand.options, [](const StandOption& option) { return option.source != OPTION_SOURCE_LEARNED; });
    if (todayDay > 0) lf_dateAndAge(learned, todayDay);
    for (Stand& kept : learned)
      if (kept.manual || !kept.options.empty() || kept.radiusChanged || kept.cargoChanged) file.stands.push_back(std::move(kept));
  }
  if (handmade) {
    const QualityFactors factors = gf_calcQualityFactors(file.stands);
    file.qfReal = factors.real;
    file.qfSoft = factors.soft;
  }
  return file;
}

bool saveLearnedFile(const std::vector<Stand>& stands, const std::string& icao, const ParkAirportInfo& info,
                     bool handmade, const std::filesystem::path& path, int32_t& updateCount, double nowS) {
  const auto todayDay = static_cast<int32_t>(std::floor(nowS / DAY_S));
  const AirportFile file = gf_learnedFileContent(stands, icao, info, handmade, todayDay);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (std::filesystem::exists(path, error)) gf_save1GenerationOf(path);
  const bool saved = !error && file.gf_writeApf(path, ApfWriteMode::learned);
  const std::string clock = gf_clockText(nowS);
  if (saved) {
    gf_setStatus(fmt::format("{}{} '{}' saved with {} update{}", clock, handmade ? " handmade" : "", path.string(),
                             updateCount, gf_pluralS(updateCount)),
                 true);
  } else {
    gf_setStatus(fmt::format("{} saving '{}' did not succeed", clock, path.string()), true);
  }
  updateCount = 0;
  return saved;
}

}  // namespace qhv
