// What the airports scan makes of one supported airport: the link to the
// stand file that the maker's archive holds for it (a link file naming the
// archived file), and, when there is none or it has fewer stands than the
// scenery, a generated stand file of the scenery's parking spots and
// helipads. Link and generated files are written whole or not at all (a
// temporary file renamed over the target), one at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/stand_records.h"
#include "refdata/aircraft_database.h"
#include "scanner/bgl_airports.h"

namespace qhv {

// The scanner's folders below the working folder.
inline const std::filesystem::path myOrbxFolder{"airports/my_ORBX"};
inline const std::filesystem::path myThirdpartyFolder{"airports/my_thirdparty"};

inline constexpr std::string_view simaddonPublisher = "simaddon";
inline constexpr std::string_view unknownScanPublisher = "unknown";

// What the scan links and generates against: the publishers and archive
// lists of an aircraft database, and the airports RealTraffic supports.
struct AirportScanReferences {
  const AircraftDatabase* dbase = nullptr;
  std::function<bool(std::string_view icao)> isKnownAirport;
};
// The process-wide aircraft database and airport list.
AirportScanReferences gf_processScanReferences();

// The scan's lines about one file, in the order they arose.
using ScanLines = std::vector<std::string>;

// "archive/simaddon/ICAO.xml" when the database's simaddon set holds ICAO.
std::optional<std::string> gf_simaddonArchiveName(const AircraftDatabase& dbase, std::string_view icao);

// Whether ENTRY is PUBLISHER's (compared as written) and lists an airport
// item that begins with ICAO; that item is then in ITEM.
bool matchesThirdpartyEntry(const ThirdpartyAirports& entry, std::string_view publisher, std::string_view icao,
                            std::string* item = nullptr);

// "archive/thirdparty/" + PUBLISHER (blanks as "%20") + "/ICAO.xml" when the
// thirdparty list has the airport for the publisher; ARCHIVED_COUNT gets the
// number after the item's first four characters (0 with the warning
// "{publisher} {icao} {item} invalid number" when it is none).
std::optional<std::string> gf_thirdpartyArchiveName(const AircraftDatabase& dbase, std::string_view publisher,
                                                    std::string_view icao, int32_t& archivedCount);

// One supported airport of a BGL file, from its link to its generated file.
struct ScannedAirport {
  AirportFile file;           // ident, BGL path and publisher; then name, altitude, stands
  bool linked = false;        // a link file names its archived stand file
  int32_t archivedCount = 0;  // the stands of the archived file; 0 when unknown
};

// Links the airport ICAO of the BGL file at BGL_PATH to its archived stand
// file, when the archive has one: sets the airport's BGL path and publisher
// and writes its link file (airports/my_ORBX or airports/my_thirdparty +
// ICAO + ".txt"). A link file that cannot be written leaves the airport
// unlinked, with a report line.
ScannedAirport gf_linkToArchive(const std::string& icao, const std::filesystem::path& bglPath,
                                const AirportScanReferences& references, ScanLines& lines);

// Takes the decoded airport into SCANNED, compares its stand count with the
// archived one and generates its stand file when it is not linked or the
// archive has fewer stands (simaddon airports excepted).
void gf_completeScannedAirport(ScannedAirport& scanned, BglAirport&& decoded, ScanLines& lines);

// Writes the generated stand file of SCANNED (airports/my_ORBX for simaddon,
// else airports/my_thirdparty, ICAO + ".xml"), its stands sorted by name.
// Nothing for an airport without stands. True when the file was written.
bool gf_generateStandFile(ScannedAirport& scanned, ScanLines& lines);

// Counts of this scan: airports linked and stand files generated (any
// thread); gf_resetScanCounts starts a scan.
int32_t gf_linkedAirportCount();
int32_t gf_generatedAirportCount();
void gf_resetScanCounts();

// Writes TEXT and a line feed to PATH + ".tmp" and renames that over PATH;
// false, with no temporary file left, when either fails.
bool gf_writeTextFileReplacing(std::string_view text, const std::filesystem::path& path);

}  // namespace qhv
