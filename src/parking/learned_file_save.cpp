// Saving the park airport's learned stand file: the stands and options that
// go into it, one kept generation of the file it replaces,
// and the status line that reports the save.
#include "parking/learned_file_save.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "foundation/time_texts.h"
#include "parking/quality_factors.h"
#include "shell/status_line.h"

namespace qhv {

AirportFile gf_learnedFileContent(const std::vector<Stand>& stands, const std::string& icao,
                                  const ParkAirportInfo& info, bool handmade) {
  AirportFile file;
  file.ident = icao;
  file.name = info.name;
  file.publisher = info.publisher;
  file.altitude = info.altitude;
  for (const Stand& stand : stands) {
    // A handmade file replaces the base file's stands when it is read, so it has to hold each
    // stand in full.
    if (handmade) {
      file.stands.push_back(stand);
      continue;
    }
    // The filter works on a copy, so the stands in use keep their options from other sources.
    Stand kept = stand;
    std::erase_if(kept.options, [](const StandOption& option) { return option.source != OPTION_SOURCE_LEARNED; });
    // Tested after the options are filtered: a stand with only base file options and no changes
    // drops out, while a widened stand stays even with no options left.
    if (kept.manual || !kept.options.empty() || kept.radiusChanged || kept.cargoChanged) file.stands.push_back(std::move(kept));
  }
  if (handmade) {
    // Needs the complete list of stands, so it follows the loop.
    const QualityFactors factors = gf_calcQualityFactors(file.stands);
    file.qfReal = factors.real;
    file.qfSoft = factors.soft;
  }
  return file;
}

bool saveLearnedFile(const std::vector<Stand>& stands, const std::string& icao, const ParkAirportInfo& info,
                     bool handmade, const std::filesystem::path& path, int32_t& updateCount, double nowS) {
  const AirportFile file = gf_learnedFileContent(stands, icao, info, handmade);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The existing file has to be copied before the write below replaces it.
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
  // The count starts again whether or not the save succeeded, and only after the status text has
  // used it.
  updateCount = 0;
  return saved;
}

}  // namespace qhv
