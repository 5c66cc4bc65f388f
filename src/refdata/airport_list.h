// The airport list: every airport the program knows (ICAO and IATA codes,
// position, elevation, stand-data code), read once from the shipped airports
// file, sorted by code and then only queried: by code, and for the airport at
// a position (within 5 nm) through a latitude index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "foundation/data_file_decrypt.h"
#include "aircraft/airport_record.h"
#include "foundation/geometry.h"

namespace qhv {

// The distance within which an airport counts as the one at a position.
inline constexpr double CLOSEST_AIRPORT_RANGE_NM = 5.0;

// The distance in nautical miles from a position to the nearest stand of an
// airport (100 when it has none), with that stand's name; implemented by the
// stand files.
using NearestStandQuery =
    std::function<double(const std::string& code, const LatLon& position, std::string& standName)>;

class AirportList {
 public:
  // Appends the airport elements of a loaded airports document (skipping
  // incomplete ones with a warning), then sorts by code and rebuilds the
  // index. Throws std::runtime_error when the root `airports` is missing;
  // source names the document in that error.
  void readDocument(const pugi::xml_document& doc, const std::string& source);

  const std::vector<Airport>& airports() const { return airports_; }
  std::size_t size() const { return airports_.size(); }
  bool empty() const { return airports_.empty(); }

  // The airport at the position: the best of the airports within 5 nm met in
  // code order, or the airport that was best just before it when the
  // neighbour's nearest stand is strictly closer. nullptr when none is in range.
  const Airport* findClosest(const LatLon& position, const NearestStandQuery& nearestStand = {}) const;
  // The first entry whose code equals code exactly; nullptr when none does.
  const Airport* find(std::string_view code) const;
  bool isKnown(std::string_view code) const { return find(code) != nullptr; }

 private:
  void rebuildIndex();

  struct LatitudeEntry {
    double lat;
    uint32_t index;
  };
  std::vector<Airport> airports_;
  std::vector<LatitudeEntry> byLatitude_;  // airports with a latitude in [-90, 90], by latitude
  std::vector<uint32_t> outsideIndex_;     // other airports with a position that is a number
};

// Loads an airports XML file and reads it into a fresh list. Throws
// std::runtime_error "{path} not loaded: {parser's description}" or
// "Missing <airports> root in: {path}".
AirportList gf_loadAirportsXmlFile(const std::filesystem::path& xmlPath);

inline const std::filesystem::path airportsEncPath{"input/airports.enc"};
inline const std::filesystem::path airportsXmlPath{"input/airports.xml"};

// Once per process: decrypts input/airports.enc with key to
// input/airports.xml, reads it into the process-wide list, removes the XML
// and returns whether the list holds an airport; later calls only return
// that. An encrypted file that is missing or does not decrypt throws
// UserErrorException 88 naming its full path; a failure after the decryption
// removes the XML and throws 88 with the error's text. The list then stays
// unread.
bool gf_readAirports(const DataFileKey& key);

// The process-wide list; empty until gf_readAirports succeeded.
const AirportList& gf_airportList();
// Back to no list read (a new process): the next gf_readAirports reads.
void gf_resetAirports();

const Airport* gf_findClosestAirport(const LatLon& position, const NearestStandQuery& nearestStand = {});
const Airport* gf_findAirport(std::string_view code);
bool gf_isKnownAirport(std::string_view code);

}  // namespace qhv
