// Linking a scanned airport to its archived stand file and generating a stand
// file from its scenery; no two file tasks write the same file at once.
#include "scanner/airport_stand_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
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

// The link and stand files being written now: no two file tasks write the
// same file at once, while different files are written side by side.
std::mutex writingMutex;
// Signalled after each release of a path; the set below may be touched only while writingMutex is
// held.
std::condition_variable writingDone;
std::set<fs::path> writing;

// Claims one path for its lifetime and waits in the constructor while another task holds the same
// one. A thread must not claim a path twice, as it would wait for itself forever. Paths are
// compared as given, so two spellings of one file count as different files.
class WritingFile {
 public:
  explicit WritingFile(fs::path path) : path_(std::move(path)) {
    std::unique_lock lock(writingMutex);
    writingDone.wait(lock, [this] { return !writing.contains(path_); });
    writing.insert(path_);
  }
  ~WritingFile() {
    {
      std::lock_guard lock(writingMutex);
      writing.erase(path_);
    }
    // The waiters may want different paths, so all are woken and each checks its own; waking just
    // one could pick a task whose path is still taken. The lock is released before this, so that
    // they can go on at once.
    writingDone.notify_all();
  }
  WritingFile(const WritingFile&) = delete;
  WritingFile& operator=(const WritingFile&) = delete;

 private:
  fs::path path_;
};
std::atomic<int32_t> linkedCount{0};
std::atomic<int32_t> generatedCount{0};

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

// Writes the link file of an airport; false with a report line when it fails.
bool lf_writeLinkFile(const std::string& icao, std::string_view publisher, const std::string& archivedName,
                      ScanLines& lines) {
  const fs::path folder = lf_folderFor(publisher);
  const fs::path path = folder / (icao + ".txt");
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Two BGL files with the same airport and publisher lead to the same link file; the second waits
  // here and then replaces it. An error from creating the folder is not looked at, since the write
  // then fails and is reported.
  const WritingFile writingLink(path);
  if (gf_writeTextFileReplacing(archivedName, path)) return true;
  lines.push_back(fmt::format("{}Writing link file {} did not succeed", "===> ", path_to_utf8(path)));
  return false;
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

// Each early return leaves linked false with ident, path and publisher filled in, which is what
// gf_completeScannedAirport needs to generate a stand file instead. That covers an unknown
// publisher, an airport not in the archive and a link file that could not be written.
ScannedAirport gf_linkToArchive(const std::string& icao, const fs::path& bglPath,
                                const AirportScanReferences& references, ScanLines& lines) {
  ScannedAirport scanned;
  AirportFile& file = scanned.file;
  file.ident = icao;
  // BGL names and paths may be 8-bit text of another code page; the stand
  // file is UTF-8.
  file.bglPath = gf_utf8OrWindows1252(path_to_utf8(bglPath));
  file.publisher = references.dbase->getPublisherFromFilename(
      file.bglPath, [&lines](const std::string& line) { lines.push_back(line); });
  if (file.publisher == unknownScanPublisher) return scanned;

  std::optional<std::string> archivedName;
  if (file.publisher == simaddonPublisher) {
    archivedName = gf_simaddonArchiveName(*references.dbase, icao);
    if (!archivedName) {
      lines.push_back(fmt::format("{} does not exist as {}", icao, simaddonPublisher));
      return scanned;
    }
  } else {
    archivedName = gf_thirdpartyArchiveName(*references.dbase, file.publisher, icao, scanned.archivedCount);
    if (!archivedName) {
      lines.push_back(fmt::format("thirdparty {} {} does not exist", file.publisher, icao));
      return scanned;
    }
  }
  if (!lf_writeLinkFile(icao, file.publisher, *archivedName, lines)) return scanned;
  if (file.publisher == simaddonPublisher) {
    lines.push_back(fmt::format("{} airport {} linked to {}", simaddonPublisher, icao, *archivedName));
  } else {
    lines.push_back(fmt::format("thirdparty airport {} linked to {}", icao, *archivedName));
  }
  scanned.linked = true;
  linkedCount.fetch_add(1);
  return scanned;
}

void gf_completeScannedAirport(ScannedAirport& scanned, BglAirport&& decoded, ScanLines& lines) {
  AirportFile& file = scanned.file;
  file.name = std::move(decoded.name);
  file.altitude = decoded.altitudeFt;
  const auto standCount = static_cast<int32_t>(decoded.spots.size());
  const bool simaddon = file.publisher == simaddonPublisher;
  // With 55 stands decoded and 40 archived, a linked thirdparty airport also gets a generated
  // file; with 60 archived the link is enough. Simaddon airports have no archived count to
  // compare, so for them a link always suffices.
  const bool archiveHasFewer = scanned.archivedCount < standCount && !simaddon;
  if (archiveHasFewer) {
    lines.push_back(fmt::format("{}{} has {} parkpos while archived one has {}", "===> ", file.ident, standCount,
                                scanned.archivedCount));
  }
  if (scanned.linked && !archiveHasFewer) return;
  file.stands.clear();
  file.stands.reserve(decoded.spots.size());
  for (const BglSpot& spot : decoded.spots) file.stands.push_back(lf_standOf(spot));
  gf_generateStandFile(scanned, lines);
}

bool gf_generateStandFile(ScannedAirport& scanned, ScanLines& lines) {
  AirportFile& file = scanned.file;
  // An airport without stands gets no file and no report line.
  if (file.stands.empty()) return false;
  std::sort(file.stands.begin(), file.stands.end(),
            [](const Stand& a, const Stand& b) { return a.name < b.name; });
  const std::size_t helipads =
      static_cast<std::size_t>(std::count_if(file.stands.begin(), file.stands.end(), [](const Stand& s) { return s.heli; }));
  const std::string name = file.ident + ".xml";
  const fs::path folder = lf_folderFor(file.publisher);
  const fs::path path = folder / name;

  // Reported before the write, so a failure shows as a second line below this one.
  lines.push_back(fmt::format("Generated {}: {} position{}{}", name, file.stands.size(), gf_pluralS(file.stands.size()),
                              helipads == 0 ? std::string()
                                            : fmt::format(", of which {} helipad{}", helipads, gf_pluralS(helipads))));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const WritingFile writingStands(path);
  // A folder that could not be created skips the write; one that exists already is no error. Only
  // a successful write reaches the count below.
  if (ec || !file.gf_writeApf(path, ApfWriteMode::generated)) {
    lines.push_back(fmt::format("{}Generating {} did not succeed", "===> ", path_to_utf8(path)));
    return false;
  }
  generatedCount.fetch_add(1);
  return true;
}

int32_t gf_linkedAirportCount() { return linkedCount.load(); }
int32_t gf_generatedAirportCount() { return generatedCount.load(); }

// To be called while no file task runs, since the two counts are cleared one after the other and a
// task could add in between.
void gf_resetScanCounts() {
  linkedCount = 0;
  generatedCount = 0;
}

bool gf_writeTextFileReplacing(std::string_view text, const fs::path& path) {
  // The text and one line feed, flushed to the disk before it replaces path.
  std::string error;
  // The error text is dropped; callers learn only whether the write succeeded.
  return gf_saveBytesReplacing(std::string(text) + '\n', path, error);
}

}  // namespace qhv
