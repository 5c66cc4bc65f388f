// The BGL file walk: the pre-check on the file header and section table, the
// walk of each airport section's records through the checked reader, and the
// worker task that wraps it with its warning.
#include "scanner/bgl_file_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "refdata/airport_list.h"
#include "foundation/windows1252_text.h"

namespace qhv {

namespace {

constexpr std::size_t HEADER_SIZE_AT = 4;     // word 1
constexpr std::size_t SECTION_COUNT_AT = 20;  // word 5
constexpr std::size_t SECTION_TYPE_AT = 0;
constexpr std::size_t SECTION_FLAGS_AT = 4;
constexpr std::size_t SECTION_SUBSECTIONS_AT = 12;
constexpr std::size_t SUBSECTION_RECORDS_AT = 8;
// Set in a section's flags: its subsection headers are not of 16 bytes.
constexpr uint32_t SECTION_WIDE_SUBSECTIONS_FLAG = 1u << 16;
constexpr std::size_t IDENT_LENGTH = 4;
constexpr std::size_t AIRPORT_IDENT_AT = 40;
// The pre-check's first read: the header and the section tables of most files.
constexpr uint64_t PRE_CHECK_READ_BYTES = 1024;

bool lf_isAirportRecord(uint16_t id) { return id == BGL_AIRPORT_ID || id == BGL_AIRPORT_AB_ID; }

void lf_reportLine(const BglAirportHooks& hooks, std::string line) {
  if (hooks.addReportLine) hooks.addReportLine(std::move(line));
}

// A damaged part of a file: a report line, and the same as a log warning.
void lf_reportDamage(const BglAirportHooks& hooks, const std::string& line) {
  gf_logWarning(line);
  lf_reportLine(hooks, "===> " + line);
}

bool lf_stopRequested(const BglAirportHooks& hooks) { return hooks.stop && hooks.stop(); }

// The section headers that lie inside the file; a table cut by the end of
// the file is reported.
BglReader lf_sectionTable(const BglReader& fileIn, const std::string& path, const BglAirportHooks& hooks) {
  const uint64_t count = fileIn.u32At(SECTION_COUNT_AT);
  const uint64_t inside = (fileIn.size() - BGL_HEADER_BYTES) / BGL_SECTION_HEADER_BYTES;
  if (count > inside) {
    lf_reportDamage(hooks, fmt::format("BGL file {}: its {} section headers run past the end of the file ({} bytes), "
                                       "the {} inside it are read",
                                       path, count, fileIn.size(), inside));
  }
  return fileIn.window(BGL_HEADER_BYTES, std::min(count, inside) * BGL_SECTION_HEADER_BYTES, "section table");
}

// An airport record of the walk: decoded and handed on when its ident is
// supported. An airport that cannot be decoded is reported and skipped.
void lf_processAirportRecord(const BglReader& record, const std::string& path, const BglAirportHooks& hooks) {
  if (!record.holds(AIRPORT_IDENT_AT, 4)) {
    lf_reportDamage(hooks, fmt::format("BGL file {}: the airport record at file offset {:#x} is too short ({} bytes) "
                                       "for its ident, skipped",
                                       path, record.fileOffset(), record.size()));
    return;
  }
  const std::string ident = gf_decodeIdentifierOrRegionCode(record.u32At(AIRPORT_IDENT_AT));
  if (ident.size() != IDENT_LENGTH) return;
  const bool known = hooks.isKnownAirport ? hooks.isKnownAirport(ident) : gf_isKnownAirport(ident);
  if (!known) {
    lf_reportLine(hooks, fmt::format("{} is not an airport supported by RealTraffic ", ident));
    return;
  }
  if (hooks.airportStarts) hooks.airportStarts(ident);
  std::optional<BglAirport> airport;
  try {
    airport = gf_decodeAirportRecord(record, path, hooks.addReportLine);
  } catch (const BglFormatError& e) {
    lf_reportDamage(hooks, fmt::format("BGL file {}: airport {} skipped, its record is damaged: {}", path, ident,
                                       e.what()));
    return;
  }
  if (hooks.airportDecoded) hooks.airportDecoded(std::move(*airport));
}

// The records from offset to the end of the file.
void lf_walkRecords(const BglReader& fileIn, std::size_t offset, const std::string& path, const BglAirportHooks& hooks) {
  for (std::size_t at = offset; at < fileIn.size();) {
    if (lf_stopRequested(hooks)) return;
    // Past the airports the walk runs through other records and data; what
    // is left may be too short for a record header. The first record must be
    // there.
    if (!fileIn.holds(at, BGL_RECORD_HEADER_BYTES)) {
      if (at == offset) {
        lf_reportDamage(hooks, fmt::format("BGL file {}: the first record at file offset {:#x} is cut by the end of "
                                           "the file ({} bytes)",
                                           path, at, fileIn.size()));
      }
      return;
    }
    const uint16_t id = fileIn.u16At(at);
    const uint32_t size = fileIn.u32At(at + 2);
    if (lf_isAirportRecord(id)) {
      if (size < BGL_MIN_RECORD_BYTES) {
        gf_logWarning(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o2 = {}", at / 4));
        return;
      }
      if (!fileIn.holds(at, size)) {
        // Nothing after it can be found.
        lf_reportDamage(hooks, fmt::format("BGL file {}: the airport record at file offset {:#x} claims {} bytes, "
                                           "past the end of the file ({} bytes), skipped",
                                           path, at, size, fileIn.size()));
        return;
      }
      lf_processAirportRecord(fileIn.window(at, size, "airport record"), path, hooks);
    }
    if (size < BGL_MIN_RECORD_BYTES) return;
    at += size;
  }
}

}  // namespace

bool gf_hasAirportSection(const std::filesystem::path& path) {
  // Thousands of files pass through here: one open, one size query and
  // usually one read.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) return false;
  const long endAt = std::ftell(in.get());
  if (endAt < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) return false;
  const auto fileSize = static_cast<uint64_t>(endAt);
  if (fileSize <= BGL_HEADER_BYTES) return false;

  std::vector<uint8_t> start(static_cast<std::size_t>(std::min<uint64_t>(fileSize, PRE_CHECK_READ_BYTES)));
  if (std::fread(start.data(), 1, start.size(), in.get()) != start.size()) return false;
  const uint64_t count = BglReader(start).u32At(SECTION_COUNT_AT);
  const uint64_t tableEnd = BGL_HEADER_BYTES + BGL_SECTION_HEADER_BYTES * count;
  if (count == 0 || tableEnd >= fileSize) return false;
  if (tableEnd > start.size()) {
    const std::size_t have = start.size();
    start.resize(static_cast<std::size_t>(tableEnd));
    if (std::fread(start.data() + have, 1, start.size() - have, in.get()) != start.size() - have) return false;
  }
  const BglReader sections = BglReader(start).window(BGL_HEADER_BYTES, tableEnd - BGL_HEADER_BYTES, "section table");
  for (std::size_t at = 0; at < sections.size(); at += BGL_SECTION_HEADER_BYTES) {
    if (sections.u32At(at + SECTION_TYPE_AT) == BGL_AIRPORT_SECTION_TYPE) return true;
  }
  return false;
}

void gf_walkBglAirports(const BglFile& fileIn, const BglAirportHooks& hooks) {
  const std::string path = gf_utf8OrWindows1252(path_to_utf8(fileIn.path));
  const BglReader file(fileIn.bytes);
  if (file.size() < BGL_HEADER_BYTES) {
    lf_reportDamage(hooks, fmt::format("BGL file {} is shorter ({} bytes) than its {}-byte header", path, file.size(),
                                       BGL_HEADER_BYTES));
    return;
  }
  if (file.u32At(HEADER_SIZE_AT) != BGL_HEADER_BYTES) return;

  const BglReader sections = lf_sectionTable(file, path, hooks);
  for (std::size_t at = 0; at < sections.size(); at += BGL_SECTION_HEADER_BYTES) {
    if (lf_stopRequested(hooks)) return;
    if (sections.u32At(at + SECTION_TYPE_AT) != BGL_AIRPORT_SECTION_TYPE) continue;
    if ((sections.u32At(at + SECTION_FLAGS_AT) & SECTION_WIDE_SUBSECTIONS_FLAG) != 0) continue;
    const uint32_t subsections = sections.u32At(at + SECTION_SUBSECTIONS_AT);
    if (!file.holds(subsections, BGL_SUBSECTION_HEADER_BYTES)) {
      lf_reportDamage(hooks, fmt::format("BGL file {}: section {} points to subsection headers at file offset {:#x}, "
                                         "past the end of the file ({} bytes), skipped",
                                         path, at / BGL_SECTION_HEADER_BYTES, subsections, file.size()));
      continue;
    }
    const uint32_t records = file.u32At(subsections + SUBSECTION_RECORDS_AT);
    if (records >= file.size()) {
      lf_reportDamage(hooks, fmt::format("BGL file {}: section {} points to records at file offset {:#x}, "
                                         "past the end of the file ({} bytes), skipped",
                                         path, at / BGL_SECTION_HEADER_BYTES, records, file.size()));
      continue;
    }
    lf_walkRecords(file, records, path, hooks);
  }
}

void gf_processBglFile(const std::filesystem::path& path, const BglAirportHooks& hooks) {
  BglFile file;
  try {
    file = gf_readBglFile(path);
  } catch (const std::exception& e) {
    gf_logWarning(e.what());
    lf_reportLine(hooks, fmt::format("{}{}", "===> ", e.what()));
    return;
  }
  try {
    gf_walkBglAirports(file, hooks);
  } catch (...) {
    gf_logWarning(fmt::format("Exception in lf_processBGLfile: {}", path.string()));
    throw;
  }
}

std::vector<BglAirport> gf_decodeBglAirports(const BglFile& fileIn,
                                             const std::function<bool(std::string_view icao)>& isKnownAirport,
                                             std::vector<std::string>* reportLines) {
  std::vector<BglAirport> airports;
  BglAirportHooks hooks;
  hooks.isKnownAirport = isKnownAirport;
  if (reportLines)
    hooks.addReportLine = [reportLines](std::string line) { reportLines->push_back(std::move(line)); };
  hooks.airportDecoded = [&airports](BglAirport&& airport) { airports.push_back(std::move(airport)); };
  gf_walkBglAirports(fileIn, hooks);
  return airports;
}

}  // namespace qhv
