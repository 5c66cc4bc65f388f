// Reading the park airport's stand file, and the nearest stand of an airport.
#include "parking/park_airport_reading.h"

#include <cmath>
#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "feed/feed_state.h"
#include "refdata/airport_list.h"
#include "feed/traffic_reader.h"
#include "foundation/download.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/user_errors.h"
#include "foundation/xml_meta.h"
#include "parking/learned_file.h"
#include "parking/park_airports.h"
#include "parking/quality_factors.h"
#include "parking/stand_file.h"
#include "parking/stand_file_choice.h"
#include "shell/display_values.h"
#include "shell/run_state.h"
#include "shell/window_bands.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

// Turns a stand file into the park airport's state and finds an airport's nearest stand.
// gf_readApf checks its preconditions and hands over to lf_readApf, which fetches and parses the
// XML, fills header, stands and quality factors, and then either lays a learned file over them or
// derives settings from the factors. Numbering comes after that, because a learned file can add or
// replace stands. gf_readDestApfForClosestStand shares only the download: it works on a temporary
// file and leaves the park airport's state alone.
constexpr const char* readApf = "gf_readApf";
// Doubles as the starting best of the search, so a stand 100 nm away or farther is not reported.
constexpr double NO_STAND_NM = 100.0;
constexpr int32_t SOFT_FACTORS_REAL_AT_MOST = 2;
constexpr int32_t REAL_FACTOR_ABOVE = 45;
constexpr int32_t FULL_DAY_FIT_INDEX = 47;  // 24 hours
// Kept apart from downloadedStandFile, so that a search does not overwrite the park airport's
// file.
const fs::path closestStandFile{"airport.xml"};
constexpr std::string_view downloadsPath = "/downloads/P3D/";
constexpr double NM_PER_DEGREE_LATITUDE = 60.0;  // the sphere of gf_distanceNm

// A name that starts with "airports" is used as a path on disk as it stands; any other name is
// fetched from the download server.
bool lf_isLocal(std::string_view name) { return name.starts_with("airports"); }

void lf_setCheck(CheckBoxParameter& setting, bool on) {
  setting.value = on;
  setting.showValue();
}

// The settings that follow from the quality factors of a base file without
// a learned file.
void lf_settingsFromQuality(const QualityFactors& factors, const std::string& code) {
  // A real factor of 46 switches both off, 3 to 45 leaves them as they are, and 2 or less switches
  // them on if the soft factor is above 0. A missing real factor arrives as -1 and so counts as
  // low.
  if (factors.real > REAL_FACTOR_ABOVE) {
    lf_setCheck(PARK_SOFT, false);
    lf_setCheck(WEEK, false);
  } else if (factors.real <= SOFT_FACTORS_REAL_AT_MOST && factors.soft > 0) {
    lf_setCheck(PARK_SOFT, true);
    lf_setCheck(WEEK, true);
    gf_logMaxFit(FULL_DAY_FIT_INDEX, true);
  }
  const Airport* airport = gf_findAirport(code);
  const int32_t standsCode = airport ? airport->stands : 0;
  // An airport that is not in the list has code 0 and gets 30, like every code other than 1 and 2.
  parking_percentage.value = standsCode == 1 ? 100 : standsCode == 2 ? 50 : 30;
  gf_logDetail(fmt::format("{:24}: {}%", parking_percentage.name, parking_percentage.value.load()));
  setControlValue(parking_percentage);
  parking_percentage.enable();
}

void lf_logSummary(const ParkAirportState& state) {
  gf_logDetail(fmt::format("{:24}: {}", "publisher", state.parkAirportInfo.publisher));
  gf_logDetail(fmt::format("{:24}: {} ft", "altitude", state.parkAirportInfo.altitude));
  gf_logDetail(fmt::format("{:24}: {}", "num_parkpos", state.parkStands.size()));
  gf_logDetail(fmt::format("{:24}: {}", "quality factor", formatQualityFactors(state.parkQualityFactors)));
  gf_logDetail(fmt::format("{:24}: {}", "RT traffic week", state.rtTrafficWeek));
}

std::string lf_readApf(const std::string& name, ParkAirportState& state) {
  fs::path path = name;
  if (!lf_isLocal(name)) {
    path = downloadedStandFile;
    if (std::string failed = lf_downloadStandFile(name, path); !failed.empty()) return failed;
  }
  // Cleared here because lf_readLearned runs only when a learned file exists; without one, nothing
  // below would clear the flag.
  state.handmadeAirport = false;
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return fmt::format("{}: could not load file: {}", name, path.string());
  if (!gf_metaAccepted(document)) return fmt::format("{}: refused to load (copyright)", name);

  ParkAirportInfo& info = state.parkAirportInfo;
  state.rtTrafficWeek = readIntParameter(document, apf::rtTrafficWeek).value_or(0);
  info.publisher = readStringParameter(document, apf::publisher).value_or("");
  const auto altitude = readIntParameter(document, apf::altitude);
  if (!altitude)
    throw gf_userError<STAND_FILE_WITHOUT_ALTITUDE>(apf::altitude);
  info.altitude = *altitude;
  state.currentParkAirport.alt = *altitude;
  // Published a second time: setParkAirport sent the altitude of the airport list, which the
  // file's altitude has now replaced.
  gf_publishParkAirport(state);
  info.name = readStringParameter(document, apf::airportName).value_or("");

  readParkpositions(document, state.parkStands);
  // -1 marks a factor the file does not hold, which keeps it apart from a factor of 0.
  state.parkQualityFactors = {readIntParameter(document, apf::qfReal).value_or(-1),
                              readIntParameter(document, apf::qfSoft).value_or(-1)};

  // The publisher takes part in choosing the path, so the header has to be read before this.
  const fs::path learned = gf_learnedFilePath(state.currentParkAirport.code, info.publisher, name);
  std::error_code error;
  if (fs::is_regular_file(learned, error)) {
    lf_readLearned(learned, state);
    // The factors stored in the base file no longer describe the stands after the merge, so they
    // are computed from the result.
    state.parkQualityFactors = gf_calcQualityFactors(state.parkStands);
    if (state.handmadeAirport) gf_log("A handmade airport file overruled the archived file!");
  } else {
    lf_settingsFromQuality(state.parkQualityFactors, state.currentParkAirport.code);
  }

  gf_numberStands(state.parkStands);
  state.standNameCache = {};
  gf_log(fmt::format("Airport file read from '{}' for {}", state.handmadeAirport ? learned.string() : name, info.name));

  auto& display = gf_display();
  display.parkStandCount = static_cast<int>(state.parkStands.size());
  display.setText(DisplayText::parkPublisherText, info.publisher);
  display.parkHandmadeShown = state.handmadeAirport;
  lf_logSummary(state);
  display.setText(DisplayText::parkQualityText, formatQualityFactors(state.parkQualityFactors));
  gf_invalidateBand(Band::statistics);
  // A file without stands still shows its header in the window but returns before
  // parkAirportLoaded is set, so closeParkAirport saves no learned file for it.
  if (state.parkStands.empty()) return "no stands found";

  gf_run().parkAirportLoaded = true;
  FLUSH_STATIC_BUTTON.enable();
  gf_trafficReader().setReferenceElevation(static_cast<double>(info.altitude));
  return {};
}

}  // namespace

// Number n belongs to stands[n - 1], and the adjacent lists hold these numbers, so adding,
// removing or reordering stands later requires numbering again.
void gf_numberStands(std::vector<Stand>& stands) {
  for (std::size_t i = 0; i < stands.size(); ++i) {
    stands[i].number = static_cast<int32_t>(i + 1);
    stands[i].adjacent.clear();
  }
  double largestRadius = 0.0;
  for (const Stand& stand : stands) largestRadius = std::max(largestRadius, stand.radius);
  for (std::size_t q = 0; q < stands.size(); ++q) {
    Stand& first = stands[q];
    for (std::size_t r = q + 1; r < stands.size(); ++r) {
      Stand& second = stands[r];
      const double reach = first.radius + second.radius;
      // The great circle is never shorter than the difference in latitude:
      // far stands are passed over without the distance.
      if (std::abs(first.latitude - second.latitude) * NM_PER_DEGREE_LATITUDE * ADJACENT_FACTOR > reach * 1.000001)
        continue;
      const double distance = gf_distanceNm({first.latitude, first.longitude}, {second.latitude, second.longitude});
      // Radii of 0.02 nm each reach 0.04: at a distance of 0.035 the limit is 0.0385 and the
      // stands overlap, at 0.037 it is 0.0407 and they do not.
      if (reach > ADJACENT_FACTOR * distance) {
        first.adjacent.push_back(second.number);
        second.adjacent.push_back(first.number);
      }
    }
  }
  for (Stand& stand : stands) {
    std::sort(stand.adjacent.begin(), stand.adjacent.end());
    stand.adjacent.shrink_to_fit();
  }
}

std::string gf_readApf(const std::string& name, ParkAirportState& state) {
  if (name.empty()) return fmt::format("{}: xml is empty", readApf);
  if (!state.hasParkAirport()) return fmt::format("{}: no park airport set", readApf);
  try {
    return lf_readApf(name, state);
  } catch (const UserErrorException&) {
    // A user error, such as a file without altitude, goes on to the caller; the other standard
    // exceptions become a returned text below.
    throw;
  } catch (const std::exception& e) {
    return fmt::format("{}: {}", readApf, e.what());
  }
}

std::string lf_downloadStandFile(const std::string& name, const fs::path& target) {
  const std::string baseUrl = DOWNLOAD_URL.value.get();
  if (!gf_downloadServerSet(baseUrl)) return fmt::format("failed to download: '{}' (no download server set)", name);
  const std::string url = gf_downloadUrl(baseUrl, std::string(downloadsPath) + name);
  Downloader downloader;
  if (downloader.download(url, target, false)) return {};
  std::error_code error;
  fs::remove(target, error);
  const std::string failed = fmt::format("failed to download: '{}'", url);
  gf_log(failed);
  return failed;
}

// standName is written only when a nearer stand turns up, so without one it keeps what the caller
// put in.
double gf_readDestApfForClosestStand(std::string_view code, const LatLon& position, std::string& standName) {
  double best = NO_STAND_NM;
  try {
    const std::string name = gf_standFileName(code);
    if (name.empty()) return NO_STAND_NM;
    fs::path path = name;
    if (!lf_isLocal(name)) {
      path = closestStandFile;
      if (!lf_downloadStandFile(name, path).empty()) return NO_STAND_NM;
    }
    pugi::xml_document document;
    if (document.load_file(path.c_str())) {
      for (pugi::xml_node parkpos : document.child(apf::parkpositionsElement).children(apf::parkposElement)) {
        const LatLon at{parkpos.attribute("latitude").as_double(0.0), parkpos.attribute("longitude").as_double(0.0)};
        const double distance = gf_distanceNm(position, at);
        if (distance < best) {
          best = distance;
          standName = parkpos.attribute("id").value();
        }
      }
    }
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{}: {}", "gf_readDestApfForClosestStand", e.what()));
    // A distance found before the exception is dropped, so the caller sees the value for no stand.
    best = NO_STAND_NM;
  }
  std::error_code error;
  if (fs::exists(closestStandFile, error)) fs::remove(closestStandFile, error);
  return best;
}

}  // namespace qhv
