// Linking a scanned airport to its archived stand file and generating a stand
// file from its scenery; no two file tasks write the files of one airport at
// once, and of several BGL files of one airport the scan's last one is kept.
#include "scanner/airport_stand_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <map>
#include <set>
#include <system_error>

#include "foundation/log.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "parking/stand_file.h"
#include "refdata/airport_list.h"
#include "foundation/windows1252_text.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t ICAO_LENGTH = 4;

// The airports whose files are being written now: no two file tasks write
// the files of one airport at once, while different airports are written
// side by side.
std::mutex writingMutex;
std::condition_variable writingDone;
std::set<std::string> writing;

class WritingAirport {
 public:
  explicit WritingAirport(std::string icao) : icao_(std::move(icao)) {
    std::unique_lock lock(writingMutex);
    writingDone.wait(lock, [this] { return !writing.contains(icao_); });
    writing.insert(icao_);
  }
  ~WritingAirport() {
    {
      std::lock_guard lock(writingMutex);
      writing.erase(icao_);
    }
    writingDone.notify_all();
  }
  WritingAirport(const WritingAirport&) = delete;
  WritingAirport& operator=(const WritingAirport&) = delete;

 private:
  std::string icao_;
};

// A BGL file of an airport, by its place in the scan.
struct AirportVersion {
  uint64_t scanOrder = 0;
  std::string bglPath;
};

// The version of an airport whose files this scan wrote, and the versions
// it replaced. Changed only by the task that holds the airport's
// WritingAirport, read and changed under claimsMutex.
struct AirportClaim {
  AirportVersion shown;
  fs::path folder;
  bool linked = false;
  bool generated = false;
  std::vector<AirportVersion> replaced;
};
std::mutex claimsMutex;
std::map<std::string, AirportClaim> claims;

const fs::path& lf_folderFor(std::string_view publisher) {
  // Everything but the simaddon publisher, including an unknown one, goes to the thirdparty
  // folder.
  return publisher == simaddonPublisher ? myOrbxFolder : myThirdpartyFolder;
}

// The publisher's name as it stands in an archive path.
std::string lf_urlBlanks(std::string_view publisher) {
  std::string text;
  for (const char c : publisher) {
    if (c == ' ') {
      text += "%20";
    } else {
      text += c;
    }
  }
  return text;
}

// The number that follows an archive item's ICAO code; none when the rest is
// not a whole number.
std::optional<int32_t> lf_itemCount(std::string_view item) {
  // "ABCD 120" leaves "120" and gives 120; "ABCD" leaves nothing and "ABCD 12a" stops before the
  // "a", so both give none, as does a number too large for int32_t. The min keeps substr from
  // throwing on an item shorter than four characters.
  const std::string rest = gf_trim(item.substr(std::min(item.size(), ICAO_LENGTH)));
  int32_t count = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return count;
}

fs::path lf_linkFile(const fs::path& folder, const std::string& icao) { return folder / (icao + ".txt"); }
fs::path lf_standFile(const fs::path& folder, const std::string& icao) { return folder / (icao + ".xml"); }

// Writes the link file of an airport, with its report line at the airport's
// place among the file's lines; false with a report line when it fails.
bool lf_writeLinkFile(const ScannedAirport& scanned, ScanLines& lines) {
  const AirportFile& file = scanned.file;
  const fs::path folder = lf_folderFor(file.publisher);
  const fs::path path = lf_linkFile(folder, file.ident);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const bool written = gf_writeTextFileReplacing(*scanned.archivedName, path);
  std::string line;
  if (!written) {
    line = fmt::format("{}Writing link file {} did not succeed", "===> ", path_to_utf8(path));
  } else if (file.publisher == simaddonPublisher) {
    line = fmt::format("{} airport {} linked to {}", simaddonPublisher, file.ident, *scanned.archivedName);
  } else {
    line = fmt::format("thirdparty airport {} linked to {}", file.ident, *scanned.archivedName);
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(scanned.linkLineAt, lines.size())),
               std::move(line));
  return written;
}

// Writes the generated stand file of SCANNED, stands sorted by name; nothing
// for an airport without stands. True when the file was written.
bool lf_writeStandFile(const ScannedAirport& scanned, ScanLines& lines) {
  AirportFile file = scanned.file;
  if (file.stands.empty()) return false;
  std::sort(file.stands.begin(), file.stands.end(), [](const Stand& a, const Stand& b) { return a.name < b.name; });
  const std::size_t helipads = static_cast<std::size_t>(
      std::count_if(file.stands.begin(), file.stands.end(), [](const Stand& s) { return s.heli; }));
  const fs::path folder = lf_folderFor(file.publisher);
  const fs::path path = lf_standFile(folder, file.ident);

  lines.push_back(fmt::format("Generated {}: {} position{}{}", path.filename().string(), file.stands.size(),
                              gf_pluralS(file.stands.size()),
                              helipads == 0 ? std::string()
                                            : fmt::format(", of which {} helipad{}", helipads, gf_pluralS(helipads))));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !file.gf_writeApf(path, ApfWriteMode::generated)) {
    lines.push_back(fmt::format("{}Generating {} did not succeed", "===> ", path_to_utf8(path)));
    return false;
  }
  return true;
}

// Removes a file an earlier version of an airport wrote.
void lf_removeReplaced(const fs::path& path, ScanLines& lines) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) lines.push_back(fmt::format("{}Removing {} did not succeed: {}", "===> ", path_to_utf8(path), ec.message()));
}

Stand lf_standOf(const BglSpot& spot) {
  return Stand(spot.name, {}, spot.latitude, spot.longitude, spot.headingRad, spot.radiusM, spot.cargo, spot.ramp,
               spot.heli);
}

}  // namespace

AirportScanReferences gf_processScanReferences() {
  // Holds a pointer to the program's database, not a copy, so the database must stay in place as
  // long as file tasks run.
  return {&gf_dbase(), [](std::string_view icao) { return gf_isKnownAirport(icao); }};
}

std::optional<std::string> gf_simaddonArchiveName(const AircraftDatabase& dbase, std::string_view icao) {
  if (dbase.simaddonAirportSet.find(icao) == dbase.simaddonAirportSet.end()) return std::nullopt;
  return fmt::format("archive/{}/{}.xml", simaddonPublisher, icao);
}

bool matchesThirdpartyEntry(const ThirdpartyAirports& entry, std::string_view publisher, std::string_view icao,
                            std::string* item) {
  if (entry.pub != publisher) return false;
  for (const std::string& airport : entry.arpts) {
    // A prefix test, because the list entry carries its stand count behind the code: "ABCD 120"
    // matches "ABCD". The first match wins, and item is left untouched when there is none.
    if (!airport.starts_with(icao)) continue;
    if (item) *item = airport;
    return true;
  }
  return false;
}

std::optional<std::string> gf_thirdpartyArchiveName(const AircraftDatabase& dbase, std::string_view publisher,
                                                    std::string_view icao, int32_t& archivedCount) {
  // Set first, so that every return leaves a defined count. An unreadable number keeps it at 0 but
  // still returns the name; gf_completeScannedAirport then finds more stands than archived and
  // generates a stand file besides the link.
  archivedCount = 0;
  for (const ThirdpartyAirports& entry : dbase.thirdpartyList) {
    std::string item;
    if (!matchesThirdpartyEntry(entry, publisher, icao, &item)) continue;
    if (const std::optional<int32_t> count = lf_itemCount(item)) {
      archivedCount = *count;
    } else {
      gf_logWarning(fmt::format("{} {} {} {}", publisher, icao, item, "invalid number"));
    }
    return fmt::format("archive/thirdparty/{}/{}.xml", lf_urlBlanks(publisher), icao);
  }
  return std::nullopt;
}

ScannedAirport gf_linkToArchive(const std::string& icao, const fs::path& bglPath, uint64_t scanOrder,
                                const AirportScanReferences& references, ScanLines& lines) {
  ScannedAirport scanned;
  scanned.scanOrder = scanOrder;
  AirportFile& file = scanned.file;
  file.ident = icao;
  // BGL names and paths may be 8-bit text of another code page; the stand
  // file is UTF-8.
  file.bglPath = gf_utf8OrWindows1252(path_to_utf8(bglPath));
  file.publisher = references.dbase->getPublisherFromFilename(
      file.bglPath, [&lines](const std::string& line) { lines.push_back(line); });
  scanned.linkLineAt = lines.size();
  if (file.publisher == unknownScanPublisher) return scanned;

  if (file.publisher == simaddonPublisher) {
    scanned.archivedName = gf_simaddonArchiveName(*references.dbase, icao);
    if (!scanned.archivedName) lines.push_back(fmt::format("{} does not exist as {}", icao, simaddonPublisher));
  } else {
    scanned.archivedName = gf_thirdpartyArchiveName(*references.dbase, file.publisher, icao, scanned.archivedCount);
    if (!scanned.archivedName) lines.push_back(fmt::format("thirdparty {} {} does not exist", file.publisher, icao));
  }
  scanned.linkLineAt = lines.size();
  return scanned;
}

void gf_completeScannedAirport(ScannedAirport& scanned, BglAirport&& decoded, ScanLines& lines) {
  AirportFile& file = scanned.file;
  file.name = std::move(decoded.name);
  file.altitude = decoded.altitudeFt;
  const auto standCount = static_cast<int32_t>(decoded.spots.size());
  const bool simaddon = file.publisher == simaddonPublisher;
  const bool archiveHasFewer = scanned.archivedCount < standCount && !simaddon;
  if (archiveHasFewer) {
    lines.push_back(fmt::format("{}{} has {} parkpos while archived one has {}", "===> ", file.ident, standCount,
                                scanned.archivedCount));
  }
  scanned.generate = !scanned.archivedName || archiveHasFewer;
  if (!scanned.generate) return;
  file.stands.clear();
  file.stands.reserve(decoded.spots.size());
  for (const BglSpot& spot : decoded.spots) file.stands.push_back(lf_standOf(spot));
}

void gf_publishScannedAirport(const ScannedAirport& scanned, ScanLines& lines) {
  const std::string& icao = scanned.file.ident;
  const AirportVersion version{scanned.scanOrder, scanned.file.bglPath};
  const WritingAirport writingAirport(icao);
  std::optional<AirportClaim> previous;
  {
    std::lock_guard lock(claimsMutex);
    if (const auto it = claims.find(icao); it != claims.end()) {
      if (it->second.shown.scanOrder > version.scanOrder) {
        // A later file of the scan holds this airport: the simulator shows that one.
        it->second.replaced.push_back(version);
        return;
      }
      previous = it->second;
    }
  }
  AirportClaim claim;
  claim.shown = version;
  claim.folder = lf_folderFor(scanned.file.publisher);
  claim.linked = scanned.archivedName && lf_writeLinkFile(scanned, lines);
  claim.generated = scanned.generate && lf_writeStandFile(scanned, lines);
  if (previous) {
    // What the earlier version wrote and this one did not write over.
    if (previous->linked && !(claim.linked && previous->folder == claim.folder)) {
      lf_removeReplaced(lf_linkFile(previous->folder, icao), lines);
    }
    if (previous->generated && !(claim.generated && previous->folder == claim.folder)) {
      lf_removeReplaced(lf_standFile(previous->folder, icao), lines);
    }
    claim.replaced = std::move(previous->replaced);
    claim.replaced.push_back(previous->shown);
  }
  std::lock_guard lock(claimsMutex);
  claims[icao] = std::move(claim);
}

int32_t gf_linkedAirportCount() {
  std::lock_guard lock(claimsMutex);
  return static_cast<int32_t>(
      std::count_if(claims.begin(), claims.end(), [](const auto& claim) { return claim.second.linked; }));
}

int32_t gf_generatedAirportCount() {
  std::lock_guard lock(claimsMutex);
  return static_cast<int32_t>(
      std::count_if(claims.begin(), claims.end(), [](const auto& claim) { return claim.second.generated; }));
}

void gf_resetScanCounts() {
  std::lock_guard lock(claimsMutex);
  claims.clear();
}

ScanLines gf_replacedAirportLines() {
  std::lock_guard lock(claimsMutex);
  ScanLines lines;
  for (const auto& [icao, claim] : claims) {
    std::vector<AirportVersion> replaced = claim.replaced;
    std::sort(replaced.begin(), replaced.end(),
              [](const AirportVersion& a, const AirportVersion& b) { return a.scanOrder > b.scanOrder; });
    for (const AirportVersion& version : replaced) {
      lines.push_back(fmt::format("{} from {} replaces the one from {}", icao, claim.shown.bglPath, version.bglPath));
    }
  }
  return lines;
}

bool gf_writeTextFileReplacing(std::string_view text, const fs::path& path) {
  // The text and one line feed, flushed to the disk before it replaces path.
  std::string error;
  // The error text is dropped; callers learn only whether the write succeeded.
  return gf_saveBytesReplacing(std::string(text) + '\n', path, error);
}

}  // namespace qhv
