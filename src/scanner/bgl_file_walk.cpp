// The BGL file walk: the pre-check on the file header and section table, the
// walk of each airport section's records through the checked reader, and the
// worker task that wraps it with its warning.
#include "scanner/bgl_file_walk.h"

#include <fmt/format.h>

#include <fstream>

#include "foundation/log.h"
#include "refdata/airport_list.h"

namespace qhv {

namespace {

constexpr std::size_t HEADER_SIZE_AT = 4;     // word 1
constexpr std::size_t SECTION_COUNT_AT = 20;  // word 5
constexpr std::size_t SECTION_TYPE_AT = 0;
constexpr std::size_t SECTION_FLAGS_AT = 4;
constexpr std::size_t SECTION_SUBSECTIONS_AT = 12;
constexpr std::size_t SUBSECTION_RECORDS_AT = 8;
constexpr std::size_t SUBSECTION_SIZE_AT = 12;
// Set in a section's flags: its subsection headers are not of 16 bytes.
constexpr uint32_t SECTION_WIDE_SUBSECTIONS_FLAG = 1u << 16;
constexpr std::size_t IDENT_LENGTH = 4;
constexpr std::size_t AIRPORT_IDENT_AT = 40;

bool lf_isAirportRecord(uint16_t id) { return id == BGL_AIRPORT_ID || id == BGL_AIRPORT_AB_ID; }

// The section table after the header, checked to lie inside the file.
BglReader lf_sectionTable(const BglReader& fileIn, const std::string& path) {
  const uint64_t count = fileIn.u32At(SECTION_COUNT_AT);
  const uint64_t bytes = count * BGL_SECTION_HEADER_BYTES;
  if (!fileIn.holds(BGL_HEADER_BYTES, bytes)) {
    throw BglFormatError(fmt::format("BGL file {}: its {} section headers run past the end of the file ({} bytes)",
                                     path, count, fileIn.size()));
  }
  return fileIn.window(BGL_HEADER_BYTES, bytes, "section table");
}

void lf_reportLine(const BglAirportHooks& hooks, std::string line) {
  if (hooks.addReportLine) hooks.addReportLine(std::move(line));
}

// An airport record of the walk: decoded and handed on when its ident is
// supported.
void lf_processAirportRecord(const BglReader& record, const std::string& path, const BglAirportHooks& hooks) {
  const std::string ident = gf_decodeIdentifierOrRegionCode(record.u32At(AIRPORT_IDENT_AT));
  if (ident.size() != IDENT_LENGTH) return;
  const bool known = hooks.isKnownAirport ? hooks.isKnownAirport(ident) : gf_isKnownAirport(ident);
  if (!known) {
    lf_reportLine(hooks, fmt::format("{} is not an airport supported by RealTraffic ", ident));
    return;
  }
  if (hooks.airportStarts) hooks.airportStarts(ident);
  BglAirport airport = gf_decodeAirportRecord(record, path, hooks.addReportLine);
  if (hooks.airportDecoded) hooks.airportDecoded(std::move(airport));
}

// The records from offset to the end of the file.
void lf_walkRecords(const BglReader& fileIn, std::size_t offset, const std::string& path, const BglAirportHooks& hooks) {
  for (std::size_t at = offset; at < fileIn.size();) {
    // Past the airports the walk runs through other records and data; what
    // is left may be too short for a record header.
    if (!fileIn.holds(at, BGL_RECORD_HEADER_BYTES)) return;
    const uint16_t id = fileIn.u16At(at);
    const uint32_t size = fileIn.u32At(at + 2);
    if (lf_isAirportRecord(id)) {
      if (size < BGL_MIN_RECORD_BYTES) {
        gf_logWarning(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o2 = {}", at / 4));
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
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
  const uint64_t fileSize = std::filesystem::file_size(path, ec);
  if (ec || fileSize <= BGL_HEADER_BYTES) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> header(BGL_HEADER_BYTES);
  if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()))) return false;
  const uint64_t count = BglReader(header).u32At(SECTION_COUNT_AT);
  if (count == 0 || BGL_HEADER_BYTES + BGL_SECTION_HEADER_BYTES * count >= fileSize) return false;

  std::vector<uint8_t> table(BGL_SECTION_HEADER_BYTES * count);
  if (!in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()))) return false;
  const BglReader sections(table, "section table");
  for (std::size_t at = 0; at < table.size(); at += BGL_SECTION_HEADER_BYTES) {
    if (sections.u32At(at + SECTION_TYPE_AT) == BGL_AIRPORT_SECTION_TYPE) return true;
  }
  return false;
}

void gf_walkBglAirports(const BglFile& fileIn, const BglAirportHooks& hooks) {
  const std::string path = fileIn.path.string();
  const BglReader file(fileIn.bytes);
  if (file.size() < BGL_HEADER_BYTES) {
    throw BglFormatError(
        fmt::format("BGL file {} is shorter ({} bytes) than its {}-byte header", path, file.size(), BGL_HEADER_BYTES));
  }
  if (file.u32At(HEADER_SIZE_AT) != BGL_HEADER_BYTES) return;

  const BglReader sections = lf_sectionTable(file, path);
  for (std::size_t at = 0; at < sections.size(); at += BGL_SECTION_HEADER_BYTES) {
    if (sections.u32At(at + SECTION_TYPE_AT) != BGL_AIRPORT_SECTION_TYPE) continue;
    if ((sections.u32At(at + SECTION_FLAGS_AT) & SECTION_WIDE_SUBSECTIONS_FLAG) != 0) continue;
    const uint32_t subsections = sections.u32At(at + SECTION_SUBSECTIONS_AT);
    if (!file.holds(subsections, BGL_SUBSECTION_HEADER_BYTES)) {
      throw BglFormatError(
          fmt::format("BGL file {}: section {} points to subsection headers at file offset {:#x}, "
                      "past the end of the file ({} bytes)",
                      path, at / BGL_SECTION_HEADER_BYTES, subsections, file.size()));
    }
    const uint32_t records = file.u32At(subsections + SUBSECTION_RECORDS_AT);
    const uint32_t recordBytes = file.u32At(subsections + SUBSECTION_SIZE_AT);
    if (!file.holds(records, recordBytes)) {
      throw BglFormatError(
          fmt::format("BGL file {}: section {} points to {} bytes of records at file offset {:#x}, "
                      "past the end of the file ({} bytes)",
                      path, at / BGL_SECTION_HEADER_BYTES, recordBytes, records, file.size()));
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
