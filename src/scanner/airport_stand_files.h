// What the airports scan makes of one supported airport: the link to the
// stand file that the maker's archive holds for it (a link file naming the
// archived file), and, when there is none or it has fewer stands than the
// scenery, a generated stand file of the scenery's parking spots and
// helipads. Link and generated files are written whole or not at all (a
// temporary file renamed over the target), one airport at a time.
//
// Publishers ship an airport in several BGL files (for several versions of
// the simulator, for instance) side by side; the simulator shows one of
// them, and so the scan's files of an airport come from that one: the BGL
// file the scan met last, in the order of the afolder settings and within
// a folder in name order (the order in which the simulator loads them, a
// later file covering an earlier one). Whichever task finishes first, the
// result is the same every scan, and the report names the file taken and
// each one it replaces.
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
  AirportFile file;                         // ident, BGL path and publisher; then name, altitude, stands
  uint64_t scanOrder = 0;                   // the BGL file's place in the scan; the later one is shown
  std::optional<std::string> archivedName;  // the archived stand file it links to
  int32_t archivedCount = 0;                // the stands of the archived file; 0 when unknown
  bool generate = false;                    // its stand file is generated from the scenery
  std::size_t linkLineAt = 0;               // where its link line goes among the file's lines
};

// Finds the archived stand file of the airport ICAO of the BGL file at
// BGL_PATH (the SCAN_ORDER-th file of the scan): sets the airport's BGL path
// and publisher and the archived name, when the archive has one. Writes
// nothing (gf_publishScannedAirport does).
ScannedAirport gf_linkToArchive(const std::string& icao, const std::filesystem::path& bglPath, uint64_t scanOrder,
                                const AirportScanReferences& references, ScanLines& lines);

// Takes the decoded airport into SCANNED, compares its stand count with the
// archived one and decides on generating its stand file: when it is not
// linked or the archive has fewer stands (simaddon airports excepted).
void gf_completeScannedAirport(ScannedAirport& scanned, BglAirport&& decoded, ScanLines& lines);

// Writes the files of SCANNED unless a later BGL file of the scan holds the
// same airport: its link file (airports/my_ORBX or airports/my_thirdparty +
// ICAO + ".txt") and its generated stand file (ICAO + ".xml", stands sorted
// by name; none for an airport without stands). Files of an earlier version
// that this one does not write again are removed. A link file that cannot
// be written leaves the airport unlinked, with a report line.
void gf_publishScannedAirport(const ScannedAirport& scanned, ScanLines& lines);

// Counts of this scan's files: airports linked and stand files generated
// (any thread); gf_resetScanCounts starts a scan.
int32_t gf_linkedAirportCount();
int32_t gf_generatedAirportCount();
void gf_resetScanCounts();

// The report lines of the airports found in more than one BGL file: for
// each airport (in ICAO order) and each file replaced, latest first,
// "{ICAO} from {BGL taken} replaces the one from {BGL replaced}".
ScanLines gf_replacedAirportLines();

// Writes TEXT and a line feed to PATH + ".tmp" and renames that over PATH;
// false, with no temporary file left, when either fails.
bool gf_writeTextFileReplacing(std::string_view text, const std::filesystem::path& path);

}  // namespace qhv
