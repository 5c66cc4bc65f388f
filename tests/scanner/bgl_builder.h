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

inline void putU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putF32(Bytes& b, float v) { putU32(b, std::bit_cast<uint32_t>(v)); }
inline void setU32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline uint32_t packLongitude(double newLon) {
  return static_cast<uint32_t>(std::lround((newLon + 180.0) * 3.0 * 268435456.0 / 360.0));
}
inline uint32_t packLatitude(double newLat) {
  return static_cast<uint32_t>(std::lround((90.0 - newLat) * 536870912.0 / 180.0));
}

// The packed ident word of up to six characters ' ', '0'..'9', 'A'..'Z'.
inline uint32_t packIdent(const std::string& ident) {
  uint32_t value = 0;
  for (const char c : ident) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0' + 2);
    if (c >= 'A' && c <= 'Z') digit = static_cast<uint32_t>(c - 53);
    value = value * 38 + digit;
  }
  return value << 5;
}

// A record or subrecord: id, size (computed from the body unless given), body.
inline Bytes record(uint16_t id, const Bytes& body, std::optional<uint32_t> size = std::nullopt) {
  Bytes b;
  putU16(b, id);
  putU32(b, size ? *size : static_cast<uint32_t>(body.size() + 6));
  append(b, body);
  return b;
}

// A NAME of text, or of text cut or NUL-padded to a subrecord of size bytes.
inline Bytes nameSub(const std::string& text, std::optional<uint32_t> size = std::nullopt) {
  Bytes body(text.begin(), text.end());
  if (size) body.resize(*size - 6, 0);
  return record(BGL_NAME_ID, body);
}

inline Bytes helipadSub(double newLat, double newLon, float widthM, float headingDeg) {
  Bytes body(6, 0);  // surface, flags, ...
  putU32(body, packLongitude(newLon));
  putU32(body, packLatitude(newLat));
  putU32(body, 0);  // altitude
  putU32(body, 0);  // length
  putF32(body, widthM);
  putF32(body, headingDeg);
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

  ParkingEntry& code(uint32_t v) {
    nameCode = v;
    return *this;
  }
  ParkingEntry& kind(uint32_t v) {
    type = v;
    return *this;
  }
  ParkingEntry& num(uint32_t v) {
    number = v;
    return *this;
  }
  ParkingEntry& radius(float v) {
    radiusM = v;
    return *this;
  }
  ParkingEntry& heading(float v) {
    headingDeg = v;
    return *this;
  }
  ParkingEntry& at(double newLat, double newLon) {
    lat = newLat;
    lon = newLon;
    return *this;
  }
  ParkingEntry& codes(std::vector<std::string> v) {
    airlines = std::move(v);
    return *this;
  }
  ParkingEntry& claimCodes(uint32_t v) {
    airlineCount = v;
    return *this;
  }
};
inline ParkingEntry entry() { return {}; }

inline Bytes parkingListSub(const std::vector<ParkingEntry>& entries, bool ad = false,
                            std::optional<uint16_t> count = std::nullopt) {
  Bytes body;
  putU16(body, count ? *count : static_cast<uint16_t>(entries.size()));
  for (const ParkingEntry& e : entries) {
    const uint32_t airlines = e.airlineCount ? *e.airlineCount : static_cast<uint32_t>(e.airlines.size());
    putU32(body, (e.nameCode & 0x3F) | ((e.type & 0xF) << 8) | ((e.number & 0xFFF) << 12) | (airlines << 24));
    putF32(body, e.radiusM);
    putF32(body, e.headingDeg);
    for (int i = 0; i < 4; ++i) putU32(body, 0);  // teeOffsets
    putU32(body, packLongitude(e.lon));
    putU32(body, packLatitude(e.lat));
    if (ad) putU32(body, 0);
    for (const std::string& code : e.airlines) {
      Bytes word(code.begin(), code.end());
      word.resize(4, 0);
      append(body, word);
    }
  }
  return record(ad ? BGL_PARKING_LIST_AD_ID : BGL_PARKING_LIST_ID, body);
}

// An airport record with the given subrecords; 0x00AB when ab.
inline Bytes airportRecord(const std::string& ident, uint32_t elevationMm, const std::vector<Bytes>& subrecords,
                           bool ab = false, std::optional<uint32_t> size = std::nullopt) {
  Bytes body((ab ? 60 : 56) - 6, 0);
  setU32(body, 20 - 6, elevationMm);
  setU32(body, 40 - 6, packIdent(ident));
  for (const Bytes& sub : subrecords) append(body, sub);
  return record(ab ? BGL_AIRPORT_AB_ID : BGL_AIRPORT_ID, body, size);
}

// Where the parts of a generated file are.
inline constexpr std::size_t SECTION_HEADER_AT = 56;
inline constexpr std::size_t SUBSECTION_HEADER_AT = 76;
inline constexpr std::size_t RECORDS_AT = 92;

// A file of one airport section (flags 1, 16-byte subsection headers) with
// one subsection holding recordsIn.
inline Bytes bglFile(const std::vector<Bytes>& recordsIn) {
  Bytes b;
  putU32(b, 0x19920201);  // magic
  putU32(b, 56);          // header size
  for (int i = 0; i < 3; ++i) putU32(b, 0);
  putU32(b, 1);  // sections
  while (b.size() < 56) b.push_back(0);
  Bytes records;
  for (const Bytes& r : recordsIn) append(records, r);
  // Section header.
  putU32(b, BGL_AIRPORT_SECTION_TYPE);
  putU32(b, 1);
  putU32(b, 1);
  putU32(b, SUBSECTION_HEADER_AT);
  putU32(b, 16);
  // Subsection header.
  putU32(b, 0x00086578);
  putU32(b, static_cast<uint32_t>(recordsIn.size()));
  putU32(b, RECORDS_AT);
  putU32(b, static_cast<uint32_t>(records.size()));
  append(b, records);
  return b;
}

inline BglFile bglOf(const Bytes& bytes, const std::string& path = "test.bgl") { return BglFile{path, bytes}; }

}  // namespace qhv::test
