// The aircraft database: read-only tables about aircraft types (size classes,
// wing spans, similar types, code fixes), airlines, cargo operators, scenery
// publishers, archived airports and single registrations, read once from the
// shipped dbase file and then only queried, without locks, from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "foundation/data_file_decrypt.h"
#include "aircraft/size_class.h"

namespace qhv {

// Hash for text-keyed hash maps that are looked up with string views.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using TextSet = std::set<std::string, std::less<>>;
template <typename VALUE>
using TextHashMap = std::unordered_map<std::string, VALUE, TextHash, std::equal_to<>>;

// The record of one registration.
struct DbaseRecord {
  std::string airl;  // airline ICAO code
  std::string type;  // aircraft type designator
  std::string opr;   // operator code; empty when none is recorded
  bool cargo = false;
};

// The airports whose stand file the maker's archive keeps for one publisher.
struct ThirdpartyAirports {
  std::string pub;                 // publisher name as written, blanks included
  std::vector<std::string> arpts;  // "ICAO count" entries
};

// Receives the airports-scan log line that the publisher lookup adds.
using ScanLogSink = std::function<void(const std::string& line)>;

// The tables of one read database. The process-wide one is `gf_dbase()`;
// tests build their own from small documents.
struct AircraftDatabase {
  TextSet aircraftTypeSet;
  TextSet highPerfSet;
  TextSet heavySet;
  TextSet largeSet;
  TextSet buzjetSet;
  TextSet rotorcraftSet;
  TextSet cargoTypeSet;
  std::vector<std::vector<std::string>> similarGroups;  // each group sorted ascending
  TextSet icaoAirlineSet;
  TextSet cargoOperatorSet;
  std::vector<std::vector<std::string>> publisherGroups;  // first name is the one reported
  std::map<std::string, double, std::less<>> halfSpanByType;  // nautical miles
  double maxHalfSpan = 0.0;
  // Average half span per class; a class without any accepted wing span has
  // its typical value from the size-class table.
  std::array<double, sizeClassCount> sizeClassHalfSpan{};
  TextHashMap<std::string> typeFixes;
  TextSet simaddonAirportSet;
  std::vector<ThirdpartyAirports> thirdpartyList;
  TextHashMap<DbaseRecord> registrationRecords;

  SizeClass getSizeClass(std::string_view type) const;
  bool isKnownType(std::string_view type) const;
  double getHalfWingSpan(std::string_view type) const;
  bool isIcaoAirline(std::string_view code) const;
  // The record of the first form of the registration that is known; nullptr
  // for the empty registration or when none is.
  const DbaseRecord* findDbaseRecord(std::string_view registration) const;
  std::string getRegcodeOperator(std::string_view registration) const;
  std::string getRegcodeAirline(std::string_view registration) const;
  // The first registration of at most 5 characters, in file order, that
  // occurs in text (case-sensitive).
  std::optional<std::string> findRegcodeInTitle(std::string_view text) const;
  // The publisher of a scenery file from its path: "simaddon" for ORBX paths
  // (with a line to scanLog), the first name of the first publisher group
  // with a name in the path (any letter case), else "unknown".
  std::string getPublisherFromFilename(std::string_view path, const ScanLogSink& scanLog = {}) const;

  // Registrations of at most 5 characters in file order, for the title search.
  std::vector<std::string> shortRegistrations;
  // publisherGroups with every name in lower case, for the path search.
  std::vector<std::vector<std::string>> publisherGroupsLower;
};

// The forms of a registration to look up, in order: DAIPA gives DA-IPA,
// D-AIPA, DAIPA; a registration that begins with N, holds a dash or has at
// most 4 characters gives only itself.
std::vector<std::string> gf_getRegcodeVariants(std::string_view registration);

// Splits at every "," and trims each part; empty parts stay, and a text
// without a comma (the empty text too) is one part.
std::vector<std::string> gf_splitAndTrim(std::string_view text);

// Reads the tables from a loaded dbase document. Throws UserErrorException 61
// when a required set section yields no text.
AircraftDatabase gf_loadDbaseDocument(const pugi::xml_document& doc);
// Loads a dbase XML file and reads it. Throws UserErrorException 60 when the
// file cannot be parsed, 61 as above.
AircraftDatabase gf_loadDbaseXmlFile(const std::filesystem::path& xmlPath);

// The shipped files, relative to the working folder.
inline const std::filesystem::path dbaseEncPath{"input/dbase.enc"};
inline const std::filesystem::path dbaseXmlPath{"input/dbase.xml"};

// Decrypts input/dbase.enc with the data-file key to input/dbase.xml, reads it into the process-wide tables and
// removes the XML file again. Throws UserErrorException 60 naming the
// encrypted file's full path when it is missing or does not decrypt, 60/61 as
// above for its content; the tables stay as they were on failure.
void gf_readDbase(const DataFileKey& key);

// The process-wide tables; empty until gf_readDbase succeeded.
const AircraftDatabase& gf_dbase();
// Replaces the process-wide tables (tests build small ones in memory).
void gf_setDbase(AircraftDatabase database);

// Queries on the process-wide tables.
SizeClass gf_getSizeClass(std::string_view type);
bool gf_isKnownType(std::string_view type);
double gf_getHalfWingSpan(std::string_view type);
bool gf_isIcaoAirline(std::string_view code);
const DbaseRecord* gf_findDbaseRecord(std::string_view registration);
std::string gf_getRegcodeOperator(std::string_view registration);
std::string gf_getRegcodeAirline(std::string_view registration);
std::optional<std::string> gf_findRegcodeInTitle(std::string_view text);
std::string gf_getPublisherFromFilename(std::string_view path, const ScanLogSink& scanLog = {});

}  // namespace qhv
