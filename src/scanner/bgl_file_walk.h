// The walk of one BGL file for its airports: the quick pre-check that tells
// whether a file is worth a worker task, and the walk of its airport sections
// that hands every supported airport, decoded, to the airport scan. A file
// whose header, section table or records do not hold what they claim gives
// what lies intact in it, with a line for the scan report about the rest;
// nothing is read past the end of the file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/bgl_airports.h"
#include "scanner/bgl_reader.h"

namespace qhv {

// The file header: 56 bytes, section headers of 20 bytes after it.
inline constexpr std::size_t BGL_HEADER_BYTES = 56;
inline constexpr std::size_t BGL_SECTION_HEADER_BYTES = 20;
inline constexpr std::size_t BGL_SUBSECTION_HEADER_BYTES = 16;
inline constexpr uint32_t BGL_AIRPORT_SECTION_TYPE = 3;

// Where the walk's findings go.
struct BglAirportHooks {
  // Whether RealTraffic knows a four-character ident; empty: the airport list
  // (gf_isKnownAirport).
  std::function<bool(std::string_view icao)> isKnownAirport;
  // The scan report; empty: lines are dropped.
  BglReportLine addReportLine;
  // A supported airport was found and is about to be decoded (the scan links
  // it here, so that its lines come before the decoder's).
  std::function<void(const std::string& icao)> airportStarts;
  // A supported airport, decoded.
  std::function<void(BglAirport&& airport)> airportDecoded;
  // Asked before every section and record; true ends the walk. Empty: never.
  std::function<bool()> stop;
};

// The pre-check: the file opens, has more than 56 bytes, a section count n
// above 0 whose section headers end before the file does, and a section of
// type 3 among them.
bool gf_hasAirportSection(const std::filesystem::path& path);

// Walks the airport sections of fileIn: from the first subsection's records of
// each type-3 section (with 16-byte subsection headers) record by record to
// the end of the file. Idents of four characters that hooks' test does not
// know add the report line "{} is not an airport supported by RealTraffic ".
// A file whose header word 1 is not 56 gives nothing. A damaged file gives
// what lies intact inside it, with a report line and a log warning for each
// damage: a file shorter than its header gives nothing; a section table cut
// by the end of the file gives the sections inside it; a section whose
// subsection header or records lie past the end is skipped; an airport
// record that leaves the file, or does not hold its fields and subrecords, is
// skipped (the walk goes on after it when its size lies inside the file).
// Past the first subsection the walk runs through other records and data, as
// the files are laid out; a record header cut by the end of the file or a
// size that leaves the file ends it.
void gf_walkBglAirports(const BglFile& fileIn, const BglAirportHooks& hooks);

// The worker task of one file: reads it and walks it. An unreadable file logs
// a warning and a report line and gives nothing; any other error of the walk logs the warning
// "Exception in lf_processBGLfile: {}" (the path) and is thrown on to the
// caller, which gives back the worker slot.
void gf_processBglFile(const std::filesystem::path& path, const BglAirportHooks& hooks);

// The supported airports of fileIn in file order, for callers that want them
// all at once; report lines are appended to reportLines when given.
std::vector<BglAirport> gf_decodeBglAirports(const BglFile& fileIn,
                                             const std::function<bool(std::string_view icao)>& isKnownAirport,
                                             std::vector<std::string>* reportLines = nullptr);

}  // namespace qhv
