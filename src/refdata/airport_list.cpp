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
#include "foundation/version.h"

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

void lf_readAirportElement(const pugi::xml_node& ELEMENT, std::vector<Airport>& LIST) {
  const std::string code = gf_getAttribute(ELEMENT, "code");
  const pugi::xml_attribute lat = ELEMENT.attribute("lat");
  const pugi::xml_attribute lon = ELEMENT.attribute("lon");
  const pugi::xml_attribute alt = ELEMENT.attribute("alt");
  const pugi::xml_attribute stands = ELEMENT.attribute("stands");
  const pugi::xml_attribute iata = ELEMENT.attribute("iata");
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
    LIST.push_back({code, iata.as_string(), lat.as_double(), lon.as_double(), alt.as_double(),
                    stands ? stands.as_int() : 0});
  } catch (const std::exception& e) {
    gf_log(fmt::format("Error parsing coordinates for airport '{}': {}", code, e.what()));
  }
}


}  // namespace

std::string Airport::displayCodes() const {
  std::string text = code.empty() ? std::string("?") : code;
  if (!iata.empty()) text += fmt::format(" ({})", iata);
  return text;
}

void AirportList::readDocument(const pugi::xml_document& DOC, const std::string& SOURCE) {
  const pugi::xml_node root = DOC.child("airports");
  if (!root) throw std::runtime_error("Missing <airports> root in: " + SOURCE);
  airports_.reserve(std::max(airports_.size(), RESERVED_AIRPORTS));
  for (const pugi::xml_node element : root.children("airport")) lf_readAirportElement(element, airports_);
  std::stable_sort(airports_.begin(), airports_.end(),
                   [](const Airport& A, const Airport& B) { return A.code < B.code; });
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
  std::sort(byLatitude_.begin(), byLatitude_.end(), [](const LatitudeEntry& A, const LatitudeEntry& B) {
    return A.lat < B.lat || (A.lat == B.lat && A.index < B.index);
  });
}

const Airport* AirportList::findClosest(const LatLon& POSITION, const NearestStandQuery& NEAREST_STAND) const {
  if (std::isnan(POSITION.lat) || std::isnan(POSITION.lon)) return nullptr;

  // The airports that can be within range, in list (code) order. Only they
  // can become the best or the neighbour, so walking them alone gives the
  // same answer as walking the whole list.
  std::vector<uint32_t> candidates;
  if (std::fabs(POSITION.lat) <= MAX_LATITUDE_DEG) {
    auto it = std::lower_bound(byLatitude_.begin(), byLatitude_.end(), POSITION.lat - RANGE_BAND_DEG,
                               [](const LatitudeEntry& E, double LAT) { return E.lat < LAT; });
    const double top = POSITION.lat + RANGE_BAND_DEG;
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
    const double distance = gf_distanceNm(POSITION, airport.position());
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
  const double bestStandNm = NEAREST_STAND ? NEAREST_STAND(best->code, POSITION, bestStand) : NO_STAND_DISTANCE_NM;
  const double neighbourStandNm =
      NEAREST_STAND ? NEAREST_STAND(neighbour->code, POSITION, neighbourStand) : NO_STAND_DISTANCE_NM;
  if (neighbourStandNm < bestStandNm) {
    gf_log(fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closer at {:.0F} meters ...",
                       best->code, neighbourStand, neighbour->code, neighbourStandNm * METERS_PER_NM));
    return neighbour;
  }
  return best;
}

const Airport* AirportList::find(std::string_view CODE) const {
  const auto it = std::lower_bound(airports_.begin(), airports_.end(), CODE,
                                   [](const Airport& A, std::string_view C) { return A.code < C; });
  return (it != airports_.end() && it->code == CODE) ? &*it : nullptr;
}

AirportList gf_loadAirportsXmlFile(const std::filesystem::path& XML_PATH) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_file(XML_PATH.c_str(), pugi::parse_default, pugi::encoding_auto);
  if (!result) throw std::runtime_error(XML_PATH.string() + " not loaded: " + result.description());
  AirportList list;
  list.readDocument(doc, XML_PATH.string());
  return list;
}

// --- process-wide list ---------------------------------------------------

namespace {
AirportList processAirports;
bool processAirportsRead = false;
}  // namespace

bool gf_readAirports(const DataFileKey& KEY) {
  if (processAirportsRead) return !processAirports.empty();
  try {
    // Its result is not looked at: a failed decryption leaves no XML file,
    // and the load below fails on that.
    gf_streamDecrypt(airportsEncPath, airportsXmlPath, KEY);
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("{} exception : {}", "gf_readAirports", e.what()));
    throw;
  }
  try {
    processAirports = gf_loadAirportsXmlFile(airportsXmlPath);
  } catch (const std::exception& e) {
    gf_removeIfExists(airportsXmlPath);
    throw UserErrorException(88, e.what());
  }
  gf_log(fmt::format("{} airports read", processAirports.size()));
  gf_removeIfExists(airportsXmlPath);
  processAirportsRead = true;
  return !processAirports.empty();
}

const AirportList& gf_airportList() { return processAirports; }

const Airport* gf_findClosestAirport(const LatLon& POSITION, const NearestStandQuery& NEAREST_STAND) {
  return processAirports.findClosest(POSITION, NEAREST_STAND);
}
const Airport* gf_findAirport(std::string_view CODE) { return processAirports.find(CODE); }
bool gf_isKnownAirport(std::string_view CODE) { return processAirports.isKnown(CODE); }

}  // namespace qhv
