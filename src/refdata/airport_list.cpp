// Reading of the airports document into the airport list, the latitude index
// behind the closest-airport search, and the queries on the list.
#include "refdata/airport_list.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"

namespace qhv {

namespace {

constexpr std::size_t RESERVED_AIRPORTS = 15000;
// The best distance the search starts from.
constexpr double NO_AIRPORT_DISTANCE_NM = 100.0;
// The distance the stand query reports for an airport without stands.
constexpr double NO_STAND_DISTANCE_NM = 100.0;
// A great-circle distance is never shorter than the difference of the
// latitudes (one nautical mile is one minute of arc), so only airports in this
// latitude band around a position can be within range. The small margin
// covers rounding.
constexpr double RANGE_BAND_DEG = CLOSEST_AIRPORT_RANGE_NM / 60.0 + 1e-6;
constexpr double MAX_LATITUDE_DEG = 90.0;
constexpr double METERS_PER_NM = 1852.0;

void lf_readAirportElement(const pugi::xml_node& element, std::vector<Airport>& list) {
  const std::string code = gf_getAttribute(element, "code");
  const pugi::xml_attribute lat = element.attribute("lat");
  const pugi::xml_attribute lon = element.attribute("lon");
  const pugi::xml_attribute alt = element.attribute("alt");
  const pugi::xml_attribute stands = element.attribute("stands");
  const pugi::xml_attribute iata = element.attribute("iata");
  if (!lat || !lon) {
    gf_logWarning(fmt::format("Missing latLons for airport '{}'", code));
    return;
  }
  if (!alt) {
    gf_logWarning(fmt::format("Missing alt for airport '{}'", code));
    return;
  }
  if (!stands) gf_logWarning(fmt::format("Missing stands for airport '{}'", code));
  if (!iata) {
    gf_logWarning(fmt::format("Missing IATA for airport '{}'", code));
    return;
  }
  try {
    list.push_back({code, iata.as_string(), lat.as_double(), lon.as_double(), alt.as_double(),
                    stands ? stands.as_int() : 0});
  } catch (const std::exception& e) {
    gf_log(fmt::format("Error parsing coordinates for airport '{}': {}", code, e.what()));
  }
}


}  // namespace

void AirportList::readDocument(const pugi::xml_document& doc, const std::string& source) {
  const pugi::xml_node root = doc.child("airports");
  if (!root) throw std::runtime_error("Missing <airports> root in: " + source);
  airports_.reserve(std::max(airports_.size(), RESERVED_AIRPORTS));
  for (const pugi::xml_node element : root.children("airport")) lf_readAirportElement(element, airports_);
  std::stable_sort(airports_.begin(), airports_.end(),
                   [](const Airport& a, const Airport& b) { return a.code < b.code; });
  airports_.shrink_to_fit();
  rebuildIndex();
}

void AirportList::rebuildIndex() {
  byLatitude_.clear();
  outsideIndex_.clear();
  for (std::size_t i = 0; i < airports_.size(); ++i) {
    const Airport& airport = airports_[i];
    // An airport whose position is no number is never within range.
    if (std::isnan(airport.lat) || std::isnan(airport.lon)) continue;
    const auto index = static_cast<uint32_t>(i);
    if (std::fabs(airport.lat) <= MAX_LATITUDE_DEG) {
      byLatitude_.push_back({airport.lat, index});
    } else {
      outsideIndex_.push_back(index);
    }
  }
  std::sort(byLatitude_.begin(), byLatitude_.end(), [](const LatitudeEntry& a, const LatitudeEntry& b) {
    return a.lat < b.lat || (a.lat == b.lat && a.index < b.index);
  });
}

const Airport* AirportList::findClosest(const LatLon& position, const NearestStandQuery& nearestStand) const {
  if (std::isnan(position.lat) || std::isnan(position.lon)) return nullptr;

  // The airports that can be within range, in list (code) order. Only they
  // can become the best or the neighbour, so walking them alone gives the
  // same answer as walking the whole list.
  std::vector<uint32_t> candidates;
  if (std::fabs(position.lat) <= MAX_LATITUDE_DEG) {
    auto it = std::lower_bound(byLatitude_.begin(), byLatitude_.end(), position.lat - RANGE_BAND_DEG,
                               [](const LatitudeEntry& e, double lat) { return e.lat < lat; });
    const double top = position.lat + RANGE_BAND_DEG;
    for (; it != byLatitude_.end() && it->lat <= top; ++it) candidates.push_back(it->index);
    candidates.insert(candidates.end(), outsideIndex_.begin(), outsideIndex_.end());
  } else {
    for (const LatitudeEntry& entry : byLatitude_) candidates.push_back(entry.index);
    candidates.insert(candidates.end(), outsideIndex_.begin(), outsideIndex_.end());
  }
  std::sort(candidates.begin(), candidates.end());

  double bestDistance = NO_AIRPORT_DISTANCE_NM;
  const Airport* best = nullptr;
  const Airport* neighbour = nullptr;
  for (const uint32_t index : candidates) {
    const Airport& airport = airports_[index];
    const double distance = gf_distanceNm(position, airport.position());
    if (distance <= CLOSEST_AIRPORT_RANGE_NM && distance < bestDistance) {
      neighbour = best;
      best = &airport;
      bestDistance = distance;
    }
  }
  if (best == nullptr || neighbour == nullptr) return best;

  gf_log(fmt::format("Airport {} is closest, neighbour is {}", best->code, neighbour->code));
  std::string bestStand;
  std::string neighbourStand;
  const double bestStandNm = nearestStand ? nearestStand(best->code, position, bestStand) : NO_STAND_DISTANCE_NM;
  const double neighbourStandNm =
      nearestStand ? nearestStand(neighbour->code, position, neighbourStand) : NO_STAND_DISTANCE_NM;
  if (neighbourStandNm < bestStandNm) {
    gf_log(fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closer at {:.0F} meters ...",
                       best->code, neighbourStand, neighbour->code, neighbourStandNm * METERS_PER_NM));
    return neighbour;
  }
  return best;
}

const Airport* AirportList::find(std::string_view code) const {
  const auto it = std::lower_bound(airports_.begin(), airports_.end(), code,
                                   [](const Airport& a, std::string_view c) { return a.code < c; });
  return (it != airports_.end() && it->code == code) ? &*it : nullptr;
}

AirportList gf_loadAirportsXmlFile(const std::filesystem::path& xmlPath) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_file(xmlPath.c_str(), pugi::parse_default, pugi::encoding_auto);
  if (!result) throw std::runtime_error(xmlPath.string() + " not loaded: " + result.description());
  AirportList list;
  list.readDocument(doc, xmlPath.string());
  return list;
}

// --- process-wide list ---------------------------------------------------

namespace {
AirportList processAirports;
bool processAirportsRead = false;
}  // namespace

bool gf_readAirports(const DataFileKey& key) {
  if (processAirportsRead) return !processAirports.empty();
  try {
    if (!gf_streamDecrypt(airportsEncPath, airportsXmlPath, key))
      throw gf_userError<AIRPORT_LIST_NOT_READ>(gf_dataFileFault(airportsEncPath));
  } catch (const UserErrorException&) {
    throw;
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception : {}", "gf_readAirports", e.what()));
    throw;
  }
  try {
    processAirports = gf_loadAirportsXmlFile(airportsXmlPath);
  } catch (const std::exception& e) {
    gf_removeIfExists(airportsXmlPath);
    throw gf_userError<AIRPORT_LIST_NOT_READ>(e.what());
  }
  gf_log(fmt::format("{} airports read", processAirports.size()));
  gf_removeIfExists(airportsXmlPath);
  processAirportsRead = true;
  return !processAirports.empty();
}

void gf_resetAirports() {
  processAirports = {};
  processAirportsRead = false;
}

const AirportList& gf_airportList() { return processAirports; }

const Airport* gf_findClosestAirport(const LatLon& position, const NearestStandQuery& nearestStand) {
  return processAirports.findClosest(position, nearestStand);
}
const Airport* gf_findAirport(std::string_view code) { return processAirports.find(code); }
bool gf_isKnownAirport(std::string_view code) { return processAirports.isKnown(code); }

}  // namespace qhv
