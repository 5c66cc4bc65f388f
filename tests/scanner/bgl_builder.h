// Builds small BGL files for the scanner tests: the file header, one airport
// section with one subsection, airport records and their NAME, HELIPAD and
// parking-list subrecords, laid out as the simulator's compiler writes them.
// Every size is computed unless a test overrides it to make a lying record.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/bgl_airports.h"
#include "scanner/bgl_file_walk.h"
#include "scanner/bgl_reader.h"

namespace qhv::test {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& B, uint16_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
inline void putU32(Bytes& B, uint32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(V >> (8 * i)));
}
inline void putF32(Bytes& B, float V) { putU32(B, std::bit_cast<uint32_t>(V)); }
inline void setU32(Bytes& B, std::size_t AT, uint32_t V) {
  for (int i = 0; i < 4; ++i) B.at(AT + i) = static_cast<uint8_t>(V >> (8 * i));
}
inline void append(Bytes& B, const Bytes& MORE) { B.insert(B.end(), MORE.begin(), MORE.end()); }

inline uint32_t packLongitude(double LON) {
  return static_cast<uint32_t>(std::lround((LON + 180.0) * 3.0 * 268435456.0 / 360.0));
}
inline uint32_t packLatitude(double LAT) {
  return static_cast<uint32_t>(std::lround((90.0 - LAT) * 536870912.0 / 180.0));
}

// The packed ident word of up to six characters ' ', '0'..'9', 'A'..'Z'.
inline uint32_t packIdent(const std::string& IDENT) {
  uint32_t value = 0;
  for (const char c : IDENT) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0' + 2);
    if (c >= 'A' && c <= 'Z') digit = static_cast<uint32_t>(c - 53);
    value = value * 38 + digit;
  }
  return value << 5;
}

// A record or subrecord: id, size (computed from the body unless given), body.
inline Bytes record(uint16_t ID, const Bytes& BODY, std::optional<uint32_t> SIZE = std::nullopt) {
  Bytes b;
  putU16(b, ID);
  putU32(b, SIZE ? *SIZE : static_cast<uint32_t>(BODY.size() + 6));
  append(b, BODY);
  return b;
}

// A NAME of TEXT, or of TEXT cut or NUL-padded to a subrecord of SIZE bytes.
inline Bytes nameSub(const std::string& TEXT, std::optional<uint32_t> SIZE = std::nullopt) {
  Bytes body(TEXT.begin(), TEXT.end());
  if (SIZE) body.resize(*SIZE - 6, 0);
  return record(BGL_NAME_ID, body);
}

inline Bytes helipadSub(double LAT, double LON, float WIDTH_M, float HEADING_DEG) {
  Bytes body(6, 0);  // surface, flags, ...
  putU32(body, packLongitude(LON));
  putU32(body, packLatitude(LAT));
  putU32(body, 0);  // altitude
  putU32(body, 0);  // length
  putF32(body, WIDTH_M);
  putF32(body, HEADING_DEG);
  return record(BGL_HELIPAD_ID, body);
}

struct ParkingEntry {
  uint32_t nameCode = 10;
  uint32_t type = 9;
  uint32_t number = 1;
  float radiusM = 20.0f;
  float headingDeg = 90.0f;
  double lat = 51.47;
  double lon = -0.45;
  std::vector<std::string> airlines;
  // Overrides the airline-code count of word 0 (a lying entry).
  std::optional<uint32_t> airlineCount;

  ParkingEntry& code(uint32_t V) {
    nameCode = V;
    return *this;
  }
  ParkingEntry& kind(uint32_t V) {
    type = V;
    return *this;
  }
  ParkingEntry& num(uint32_t V) {
    number = V;
    return *this;
  }
  ParkingEntry& radius(float V) {
    radiusM = V;
    return *this;
  }
  ParkingEntry& heading(float V) {
    headingDeg = V;
    return *this;
  }
  ParkingEntry& at(double LAT, double LON) {
    lat = LAT;
    lon = LON;
    return *this;
  }
  ParkingEntry& codes(std::vector<std::string> V) {
    airlines = std::move(V);
    return *this;
  }
  ParkingEntry& claimCodes(uint32_t V) {
    airlineCount = V;
    return *this;
  }
};
inline ParkingEntry entry() { return {}; }

inline Bytes parkingListSub(const std::vector<ParkingEntry>& ENTRIES, bool AD = false,
                            std::optional<uint16_t> COUNT = std::nullopt) {
  Bytes body;
  putU16(body, COUNT ? *COUNT : static_cast<uint16_t>(ENTRIES.size()));
  for (const ParkingEntry& e : ENTRIES) {
    const uint32_t airlines = e.airlineCount ? *e.airlineCount : static_cast<uint32_t>(e.airlines.size());
    putU32(body, (e.nameCode & 0x3F) | ((e.type & 0xF) << 8) | ((e.number & 0xFFF) << 12) | (airlines << 24));
    putF32(body, e.radiusM);
    putF32(body, e.headingDeg);
    for (int i = 0; i < 4; ++i) putU32(body, 0);  // teeOffsets
    putU32(body, packLongitude(e.lon));
    putU32(body, packLatitude(e.lat));
    if (AD) putU32(body, 0);
    for (const std::string& code : e.airlines) {
      Bytes word(code.begin(), code.end());
      word.resize(4, 0);
      append(body, word);
    }
  }
  return record(AD ? BGL_PARKING_LIST_AD_ID : BGL_PARKING_LIST_ID, body);
}

// An airport record with the given subrecords; 0x00AB when AB.
inline Bytes airportRecord(const std::string& IDENT, uint32_t ELEVATION_MM, const std::vector<Bytes>& SUBRECORDS,
                           bool AB = false, std::optional<uint32_t> SIZE = std::nullopt) {
  Bytes body((AB ? 60 : 56) - 6, 0);
  setU32(body, 20 - 6, ELEVATION_MM);
  setU32(body, 40 - 6, packIdent(IDENT));
  for (const Bytes& sub : SUBRECORDS) append(body, sub);
  return record(AB ? BGL_AIRPORT_AB_ID : BGL_AIRPORT_ID, body, SIZE);
}

// Where the parts of a generated file are.
inline constexpr std::size_t SECTION_HEADER_AT = 56;
inline constexpr std::size_t SUBSECTION_HEADER_AT = 76;
inline constexpr std::size_t RECORDS_AT = 92;

// A file of one airport section (flags 1, 16-byte subsection headers) with
// one subsection holding RECORDS.
inline Bytes bglFile(const std::vector<Bytes>& RECORDS) {
  Bytes b;
  putU32(b, 0x19920201);  // magic
  putU32(b, 56);          // header size
  for (int i = 0; i < 3; ++i) putU32(b, 0);
  putU32(b, 1);  // sections
  while (b.size() < 56) b.push_back(0);
  Bytes records;
  for (const Bytes& r : RECORDS) append(records, r);
  // Section header.
  putU32(b, BGL_AIRPORT_SECTION_TYPE);
  putU32(b, 1);
  putU32(b, 1);
  putU32(b, SUBSECTION_HEADER_AT);
  putU32(b, 16);
  // Subsection header.
  putU32(b, 0x00086578);
  putU32(b, static_cast<uint32_t>(RECORDS.size()));
  putU32(b, RECORDS_AT);
  putU32(b, static_cast<uint32_t>(records.size()));
  append(b, records);
  return b;
}

inline BglFile bglOf(const Bytes& BYTES, const std::string& PATH = "test.bgl") { return BglFile{PATH, BYTES}; }

}  // namespace qhv::test
