// The airport records of BGL scenery files as the file holds them: an
// airport's ident, name and elevation, and its parking spots and helipads with
// position, heading, radius and kind; and the decoders of the airport record
// and its NAME, helipad and parking-list subrecords. The decoders read only
// through `BglReader`; what does not hold what it claims is skipped with a
// report line when the airport stays usable without it, and throws
// `BglFormatError` when it does not. Turning the spots into stands is the
// airport scan's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scanner/bgl_reader.h"

namespace qhv {

// Record and subrecord ids.
inline constexpr uint16_t BGL_AIRPORT_ID = 0x003C;     // airport, parking list 0x003D
inline constexpr uint16_t BGL_AIRPORT_AB_ID = 0x00AB;  // airport, parking list 0x00AD
inline constexpr uint16_t BGL_NAME_ID = 0x0019;
inline constexpr uint16_t BGL_HELIPAD_ID = 0x0026;
inline constexpr uint16_t BGL_PARKING_LIST_ID = 0x003D;
inline constexpr uint16_t BGL_PARKING_LIST_AD_ID = 0x00AD;

// A record's or subrecord's header: 16-bit id, 32-bit size of the whole.
inline constexpr std::size_t BGL_RECORD_HEADER_BYTES = 6;
// Sizes below this end a walk (the walks only move forward).
inline constexpr uint32_t BGL_MIN_RECORD_BYTES = 4;
// A NAME subrecord's text is cut to this many bytes.
inline constexpr std::size_t BGL_MAX_NAME_BYTES = 45;
// An airport's subrecord walk stops after this many subrecords.
inline constexpr int BGL_MAX_SUBRECORDS = 5000;
// Parking spots with a radius outside (1 m, 200 m) are skipped.
inline constexpr double BGL_MIN_PARKING_RADIUS_M = 1.0;
inline constexpr double BGL_MAX_PARKING_RADIUS_M = 200.0;
// Elevations outside -20..10000 ft are taken as 0.
inline constexpr int32_t BGL_MIN_ELEVATION_FT = -20;
inline constexpr int32_t BGL_MAX_ELEVATION_FT = 10000;

// One parking spot or helipad.
struct BglSpot {
  std::string name;         // unique within its airport: "g12", "A5a", "helipad1"
  double latitude = 0.0;    // degrees
  double longitude = 0.0;   // degrees
  double headingRad = 0.0;  // nose heading; a heading of exactly 0 is 2 pi
  double radiusM = 0.0;     // metres (a helipad's: half its width)
  bool cargo = false;       // parking type 5
  bool ramp = false;        // parking types 1..7 (8..11 are gates)
  bool heli = false;        // a helipad
};

// One supported airport of a BGL file.
struct BglAirport {
  std::string ident;           // ICAO code
  std::string name;            // UTF-8; empty when its NAME subrecords disagree
  int32_t altitudeFt = 0;      // elevation, feet
  std::vector<BglSpot> spots;  // helipads and parking spots in file order
  std::size_t parkingEntries = 0;  // entries of its parking list, skipped ones included

  std::size_t helipadCount() const;
};

// Appends one line to the scan report.
using BglReportLine = std::function<void(std::string line)>;

// The packed ident of an airport record as text: the value >> 5 in base 38,
// most significant digit first (0 blank, 2..11 '0'..'9', d otherwise the
// character d + 53).
std::string gf_decodeIdentifierOrRegionCode(uint32_t packed);

// Packed coordinates in degrees, and the position test: inside -90..90 and
// -180..180 and not within 0.0001 degrees of (0, 0).
double gf_bglLongitude(uint32_t packed);
double gf_bglLatitude(uint32_t packed);
bool gf_isValidBglPosition(double latitude, double longitude);

// Elevation in millimetres (signed: airports below sea level) to feet,
// rounded half away from zero; 0 outside
// BGL_MIN_ELEVATION_FT..BGL_MAX_ELEVATION_FT.
int32_t gf_bglElevationFeet(int32_t millimetres);

// A degrees heading in radians, exactly 0 becoming 2 pi.
double gf_bglHeadingRad(float degrees);

// The name prefix of a parking name code (bits 0..5): "", "r", "p", "np",
// "ep", "sep", "sp", "swp", "wp", "nwp", "g", "" for 0..11; codes 12..63 the
// one character code + 53.
std::string gf_namePrefix(uint32_t code);
// The prefix followed by the number in decimal ("g12", "C3", "7").
std::string gf_parkingName(uint32_t code, uint32_t number);

// NAME unless used has it, else the first of NAME + "a" .. "j" that is free;
// the chosen name is added to used. None when all eleven are taken.
std::optional<std::string> gf_uniqueStandName(const std::string& name, std::unordered_set<std::string>& used);

// The text of a NAME subrecord (the window of its declared size): that size
// minus 6 bytes from byte 6, at most 45, cut at the first NUL, as UTF-8 (a
// Windows-1252 name is converted). Empty for a size below 6.
std::string gf_decodeAirportName(const BglReader& nameSubrecord);

// Decodes one airport record (the window of the whole record, id 0x003C or
// 0x00AB): ident, elevation, name, helipads and the parking list. Report
// lines about skipped spots go to reportLine; bglPath names the file in
// them. A helipad too short for its fields is skipped, and a subrecord that
// runs past the record ends the search for NAME subrecords, each with a
// report line. Throws BglFormatError for a record too short for its header,
// a subrecord before the parking list that runs past the record, and a
// parking list that does not hold its entries: the airport cannot be used.
BglAirport gf_decodeAirportRecord(const BglReader& record, const std::string& bglPath,
                                  const BglReportLine& reportLine);

}  // namespace qhv
