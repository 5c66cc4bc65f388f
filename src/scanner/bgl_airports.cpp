// Decoding of one BGL airport record: the packed ident, coordinates and
// elevation, the NAME subrecords, the helipads and the parking list with its
// naming rules. Spots that cannot be used (bad radius, type or position,
// repeated helipads, too many duplicate names) are skipped with a line for the
// scan report; records that do not hold what they claim throw.
#include "scanner/bgl_airports.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "foundation/log.h"
#include "foundation/windows1252_text.h"

namespace qhv {

namespace {

// The packed coordinate scales: 360 / (3 x 2^28) and 180 / 2^29 degrees.
constexpr double LONGITUDE_SCALE_DEG = 360.0 / (3.0 * 268435456.0);
constexpr double LATITUDE_SCALE_DEG = 180.0 / 536870912.0;
// Positions this close to (0, 0) are missing ones.
constexpr double NULL_POSITION_DEG = 0.0001;
// A helipad this close to an earlier one of its airport repeats it.
constexpr double SAME_HELIPAD_DEG = 1e-8;
constexpr double FEET_PER_M = 3.2808399;

// Byte offsets from the start of the record, its id and size included: word 5 of 4 bytes each
// begins at byte 20. The helipad and parking offsets below likewise start at their own subrecord
// or entry.
constexpr std::size_t AIRPORT_ELEVATION_AT = 20;  // word 5
constexpr std::size_t AIRPORT_IDENT_AT = 40;      // word 10
constexpr std::size_t AIRPORT_SUBRECORDS_AT = 56;
constexpr std::size_t AIRPORT_AB_SUBRECORDS_AT = 60;

constexpr std::size_t NAME_TEXT_AT = 6;

constexpr std::size_t HELIPAD_LONGITUDE_AT = 12;
constexpr std::size_t HELIPAD_LATITUDE_AT = 16;
constexpr std::size_t HELIPAD_WIDTH_AT = 28;
constexpr std::size_t HELIPAD_HEADING_AT = 32;

constexpr std::size_t PARKING_COUNT_AT = 6;
constexpr std::size_t PARKING_ENTRIES_AT = 8;
// The fixed part of an entry, 36 bytes. The latitude at byte 32 is its last word, so all fields
// read lie inside it whatever follows.
constexpr std::size_t PARKING_ENTRY_WORDS = 9;
constexpr std::size_t PARKING_RADIUS_AT = 4;      // entry word 1
constexpr std::size_t PARKING_HEADING_AT = 8;     // entry word 2
constexpr std::size_t PARKING_LONGITUDE_AT = 28;  // entry word 7
constexpr std::size_t PARKING_LATITUDE_AT = 32;   // entry word 8

constexpr int32_t FIRST_PARKING_TYPE = 1;
constexpr int32_t LAST_RAMP_TYPE = 7;
constexpr int32_t LAST_PARKING_TYPE = 11;
constexpr int32_t CARGO_PARKING_TYPE = 5;

// The prefixes of the name codes 0..11.
constexpr std::array<std::string_view, 12> namePrefixes = {"",   "r",   "p",  "np",  "ep", "sep",
                                                           "sp", "swp", "wp", "nwp", "g",  ""};
constexpr std::string_view duplicateSuffixes = "abcdefghij";

std::string lf_positionText(double latitude, double longitude) {
  return fmt::format("{:.6f},{:.6f}", latitude, longitude);
}

// The word index of a file offset, as the log lines name places.
std::size_t lf_wordIndex(const BglReader& reader, std::size_t position) { return (reader.fileOffset() + position) / 4; }

// The subrecord at position of an airport record's subrecord area, with its id
// and its declared size; a size below BGL_MIN_RECORD_BYTES gives an empty
// window.
struct Subrecord {
  uint16_t id = 0;
  // The size as declared. For 1 to 3 it differs from the empty body, so the walks must test this
  // field, not the body's size, to see that they have to stop.
  uint32_t size = 0;
  BglReader body;
};

Subrecord lf_subrecordAt(const BglReader& area, std::size_t position) {
  const uint16_t id = area.u16At(position);
  const uint32_t size = area.u32At(position + 2);
  const uint32_t windowSize = size < BGL_MIN_RECORD_BYTES ? 0 : size;
  return {id, size, area.window(position, windowSize, "subrecord")};
}

// The state of one airport's decoding: its used stand names, its helipads so
// far and their counter.
class AirportDecoder {
 public:
  // Both arguments are kept as references and must outlive the decoder. One decoder serves one
  // record: names, helipads and counter build up, and decode() moves the airport out.
  AirportDecoder(const std::string& bglPath, const BglReportLine& reportLine)
      : bglPath_(bglPath), reportLine_(reportLine) {}

  BglAirport decode(const BglReader& record);

 private:
  void report(std::string line) const {
    if (reportLine_) reportLine_(std::move(line));
  }
  // A damaged part that is skipped: a report line, and a log warning.
  void reportDamage(const std::string& line) const {
    gf_logWarning(line);
    report("===> " + line);
  }
  std::string decodeName(const BglReader& area) const;
  void decodeSpots(const BglReader& area, uint16_t parkingListId);
  void decodeHelipad(const BglReader& helipad);
  void decodeParkingList(const BglReader& list, bool withExtraWord);

  const std::string& bglPath_;
  const BglReportLine& reportLine_;
  BglAirport airport_;
  // Parking names only. Helipad names need no entry here, since a parking name has at most three
  // prefix characters before its number and cannot equal "helipad1".
  std::unordered_set<std::string> usedNames_;
  // Latitude first, then longitude, of the accepted helipads only.
  std::vector<std::pair<double, double>> helipads_;
  int helipadCounter_ = 1;
};

// The order of steps matters: the ident is set before the walks because their damage lines print
// it, and the name before the spots because the repeated-helipad line prints it.
BglAirport AirportDecoder::decode(const BglReader& record) {
  const uint16_t id = record.u16At(0);
  const bool ab = id == BGL_AIRPORT_AB_ID;
  const std::size_t first = ab ? AIRPORT_AB_SUBRECORDS_AT : AIRPORT_SUBRECORDS_AT;
  // Must come before the subtraction below, which is unsigned and would wrap for a record shorter
  // than its header.
  if (record.size() < first) {
    throw BglFormatError(
        fmt::format("airport record at file offset {:#x} has {} bytes, fewer than its {} bytes of header",
                    record.fileOffset(), record.size(), first));
  }
  airport_.ident = gf_decodeIdentifierOrRegionCode(record.u32At(AIRPORT_IDENT_AT));
  airport_.altitudeFt = gf_bglElevationFeet(static_cast<int32_t>(record.u32At(AIRPORT_ELEVATION_AT)));
  const BglReader area = record.window(first, record.size() - first, "airport subrecords");
  airport_.name = decodeName(area);
  decodeSpots(area, ab ? BGL_PARKING_LIST_AD_ID : BGL_PARKING_LIST_ID);
  return std::move(airport_);
}

// Every NAME subrecord: the first gives the name, a later different one
// empties it.
std::string AirportDecoder::decodeName(const BglReader& area) const {
  std::string name;
  bool seen = false;
  for (std::size_t at = 0; at < area.size();) {
    std::optional<Subrecord> found;
    try {
      found = lf_subrecordAt(area, at);
    } catch (const BglFormatError& e) {
      // The parking list may lie before the damage; the spots' walk decides.
      reportDamage(fmt::format("airport {} in {}: its name is read from the subrecords before file offset {:#x} "
                               "only: {}",
                               airport_.ident, bglPath_, area.fileOffset() + at, e.what()));
      break;
    }
    const Subrecord& sub = *found;
    // Ends the walk before the size is added to the position; a size of 0 would repeat the same
    // subrecord forever.
    if (sub.size < BGL_MIN_RECORD_BYTES) {
      gf_logWarning(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o3 = {}", lf_wordIndex(area, at)));
      break;
    }
    if (sub.id == BGL_NAME_ID) {
      std::string text = gf_decodeAirportName(sub.body);
      if (!seen) {
        name = std::move(text);
        seen = true;
      } else if (text != name) {
        name.clear();
      }
    }
    at += sub.size;
  }
  return name;
}

// Adds helipads until the first parking list, decodes that list and stops, so nothing behind it is
// looked at. Unlike in decodeName, a subrecord running past the area is not caught here: the
// exception leaves decode() and the airport is lost.
void AirportDecoder::decodeSpots(const BglReader& area, uint16_t parkingListId) {
  int count = 0;
  for (std::size_t at = 0; at < area.size();) {
    if (++count > BGL_MAX_SUBRECORDS) {
      gf_log("   Error: Maximum loop iterations reached \u2014 possible corrupt SIA or malformed input.");
      return;
    }
    const Subrecord sub = lf_subrecordAt(area, at);
    if (sub.size < BGL_MIN_RECORD_BYTES) {
      const std::string line =
          fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o3 = {}", lf_wordIndex(area, at));
      // The id only chooses the log level; either way the walk ends and the spots found so far
      // stay.
      if (sub.id == BGL_NAME_ID || sub.id == BGL_HELIPAD_ID) {
        gf_logWarning(line);
      } else {
        gf_log(line);
      }
      return;
    }
    if (sub.id == BGL_HELIPAD_ID) {
      // Damage inside one helipad costs only that helipad: its declared size has already been
      // found to fit, so the walk can go on behind it.
      try {
        decodeHelipad(sub.body);
      } catch (const BglFormatError& e) {
        reportDamage(fmt::format("helipad of airport {} in {} skipped: {}", airport_.ident, bglPath_, e.what()));
      }
    } else if (sub.id == parkingListId) {
      decodeParkingList(sub.body, parkingListId == BGL_PARKING_LIST_AD_ID);
      return;
    }
    at += sub.size;
  }
}

void AirportDecoder::decodeHelipad(const BglReader& helipad) {
  // The four fields are read before anything is stored, so a helipad too short for them throws
  // without leaving a trace in the airport.
  const double longitude = gf_bglLongitude(helipad.u32At(HELIPAD_LONGITUDE_AT));
  const double latitude = gf_bglLatitude(helipad.u32At(HELIPAD_LATITUDE_AT));
  const float width = helipad.f32At(HELIPAD_WIDTH_AT);
  const float heading = helipad.f32At(HELIPAD_HEADING_AT);
  if (!gf_isValidBglPosition(latitude, longitude)) {
    report("lat/lon helipad incorrect (skipped): " + lf_positionText(latitude, longitude));
    return;
  }
  for (const auto& [lat, lon] : helipads_) {
    // One step of the packed values is about 3.4e-7 degrees of latitude or 4.5e-7 of longitude,
    // far above the tolerance, so in effect only identical packed positions match.
    if (std::fabs(lat - latitude) <= SAME_HELIPAD_DEG && std::fabs(lon - longitude) <= SAME_HELIPAD_DEG) {
      report("double helipad " + airport_.name + " (skipped) " + lf_positionText(latitude, longitude));
      return;
    }
  }
  if (!std::isfinite(width) || !std::isfinite(heading)) {
    report(fmt::format("Skipped helipad with width {} m and heading {} in {}", width, heading, bglPath_));
    return;
  }
  // Recorded only after all checks, so a rejected helipad neither blocks a later good one at the
  // same place nor uses up a number.
  helipads_.emplace_back(latitude, longitude);
  BglSpot spot;
  spot.name = fmt::format("helipad{}", helipadCounter_++);
  spot.latitude = latitude;
  spot.longitude = longitude;
  spot.headingRad = gf_bglHeadingRad(heading);
  spot.radiusM = width / 2.0;
  spot.heli = true;
  airport_.spots.push_back(std::move(spot));
}

void AirportDecoder::decodeParkingList(const BglReader& list, bool withExtraWord) {
  // This read also guards the subtraction below: a list without bytes 6 and 7 throws here, so its
  // size is at least 8 afterwards.
  const uint16_t count = list.u16At(PARKING_COUNT_AT);
  airport_.parkingEntries = count;
  BglReader entries = list.window(PARKING_ENTRIES_AT, list.size() - PARKING_ENTRIES_AT, "parking list");
  for (uint16_t i = 0; i < count; ++i) {
    const std::size_t at = entries.position();
    // Word 0 packs the name code in bits 0..5, the type in 8..11, the number in 12..23 and the
    // count of airline codes in the top byte. For example, 0x0200C80A is code 10, type 8, number
    // 12 and two airline codes: the gate "g12".
    const uint32_t word0 = entries.u32At(at);
    const std::size_t airlineCodes = word0 >> 24;
    // Entries vary in length, one word per airline code: two codes make 4 * (9 + 2) = 44 bytes, or
    // 48 with the extra word. A wrong length would misplace all following entries.
    const std::size_t entryBytes = 4 * (PARKING_ENTRY_WORDS + (withExtraWord ? 1 : 0) + airlineCodes);
    const BglReader entry = entries.window(at, entryBytes, "parking entry");
    // Moves on before the checks, so that each continue below goes on with the next entry.
    entries.skip(entryBytes);

    const float radius = entry.f32At(PARKING_RADIUS_AT);
    const float heading = entry.f32At(PARKING_HEADING_AT);
    const double longitude = gf_bglLongitude(entry.u32At(PARKING_LONGITUDE_AT));
    const double latitude = gf_bglLatitude(entry.u32At(PARKING_LATITUDE_AT));
    const auto type = static_cast<int32_t>((word0 >> 8) & 0xF);

    // Written as a negated range so that a NaN radius, for which both comparisons are false, is
    // skipped too. Exactly 1 m and 200 m are also skipped.
    if (!(radius > BGL_MIN_PARKING_RADIUS_M && radius < BGL_MAX_PARKING_RADIUS_M)) {
      report(fmt::format("Skipped position with radius {:.1F} m in {}", radius, bglPath_));
      continue;
    }
    const std::string name = gf_parkingName(word0 & 0x3F, (word0 >> 12) & 0xFFF);
    // Types 0 and 12..15 are dropped without a report line, unlike the other skipped spots.
    if (type < FIRST_PARKING_TYPE || type > LAST_PARKING_TYPE) continue;
    if (!gf_isValidBglPosition(latitude, longitude)) {
      report(fmt::format("LatLon {} invalid (skipped)", lf_positionText(latitude, longitude)));
      continue;
    }
    if (!std::isfinite(heading)) {
      report(fmt::format("Skipped position {} with heading {} in {}", name, heading, bglPath_));
      continue;
    }
    // Comes after the other checks because it reserves the name: a spot skipped earlier must not
    // push a usable one to a suffix.
    std::optional<std::string> unique = gf_uniqueStandName(name, usedNames_);
    if (!unique) {
      report(fmt::format("{}Warning: more than 10 duplicate IDs {} in {}", "===> ", name, bglPath_));
      continue;
    }
    BglSpot spot;
    spot.name = std::move(*unique);
    spot.latitude = latitude;
    spot.longitude = longitude;
    spot.headingRad = gf_bglHeadingRad(heading);
    spot.radiusM = radius;
    // The two flags overlap: type 5 is both cargo and ramp, while a gate has ramp false.
    spot.cargo = type == CARGO_PARKING_TYPE;
    spot.ramp = type <= LAST_RAMP_TYPE;
    airport_.spots.push_back(std::move(spot));
  }
}

}  // namespace

std::size_t BglAirport::helipadCount() const {
  std::size_t count = 0;
  for (const BglSpot& spot : spots) count += spot.heli ? 1 : 0;
  return count;
}

// Remainders come least significant first, hence the insertion at the front. For "A1", 14688 >> 5
// is 459; 459 % 38 = 3 gives '1', then 459 / 38 = 12 gives 'A'. A value of 0 gives an empty text.
std::string gf_decodeIdentifierOrRegionCode(uint32_t packed) {
  std::string text;
  for (uint32_t value = packed >> 5; value != 0; value /= 38) {
    const uint32_t digit = value % 38;
    char c = ' ';
    if (digit >= 2 && digit <= 11) {
      c = static_cast<char>('0' + digit - 2);
    } else if (digit != 0) {
      c = static_cast<char>(digit + 53);
    }
    text.insert(text.begin(), c);
  }
  return text;
}

// Packed 0 is 180 degrees west, and 0x18000000 is 0 degrees. Large packed values land far beyond
// 180, so callers must test the result with gf_isValidBglPosition.
double gf_bglLongitude(uint32_t packed) { return packed * LONGITUDE_SCALE_DEG - 180.0; }
// Counts southwards from the pole: packed 0 is 90 degrees north, 0x10000000 the equator.
double gf_bglLatitude(uint32_t packed) { return 90.0 - packed * LATITUDE_SCALE_DEG; }

bool gf_isValidBglPosition(double latitude, double longitude) {
  // NaN fails these comparisons. Only a point near zero in both coordinates counts as missing; one
  // on the equator at another longitude is valid.
  return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0 &&
         (std::fabs(latitude) > NULL_POSITION_DEG || std::fabs(longitude) > NULL_POSITION_DEG);
}

int32_t gf_bglElevationFeet(int32_t millimetres) {
  // The range is tested on the rounded feet: 100000 mm gives 328, while -10000 mm gives -33 and
  // therefore 0.
  const long feet = std::lround(millimetres * FEET_PER_M / 1000.0);
  if (feet < BGL_MIN_ELEVATION_FT || feet > BGL_MAX_ELEVATION_FT) return 0;
  return static_cast<int32_t>(feet);
}

double gf_bglHeadingRad(float degrees) {
  // Only zero is mapped; other headings are converted as they are, without being brought into one
  // turn.
  if (degrees == 0.0f) return 2.0 * std::numbers::pi;
  return degrees * std::numbers::pi / 180.0;
}

std::string gf_namePrefix(uint32_t code) {
  if (code < namePrefixes.size()) return std::string(namePrefixes[code]);
  // Code 12 becomes 'A', 14 'C' and 37 'Z'. The parking list masks the code to six bits, so the
  // sum stays at or below 116.
  return std::string(1, static_cast<char>(code + 53));
}

std::string gf_parkingName(uint32_t code, uint32_t number) { return gf_namePrefix(code) + std::to_string(number); }

std::optional<std::string> gf_uniqueStandName(const std::string& name, std::unordered_set<std::string>& used) {
  // insert() tests and reserves in one step. A second "g12" becomes "g12a", a third finds that
  // taken and becomes "g12b"; when all are taken, the set is left unchanged.
  if (used.insert(name).second) return name;
  for (const char suffix : duplicateSuffixes) {
    std::string candidate = name + suffix;
    if (used.insert(candidate).second) return candidate;
  }
  return std::nullopt;
}

std::string gf_decodeAirportName(const BglReader& nameSubrecord) {
  const std::size_t size = nameSubrecord.size();
  // Keeps the unsigned subtraction below from wrapping.
  if (size < NAME_TEXT_AT) return {};
  const std::size_t length = std::min<std::size_t>(size - NAME_TEXT_AT, BGL_MAX_NAME_BYTES);
  const auto bytes = nameSubrecord.bytesAt(NAME_TEXT_AT, length);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const bool cut = size - NAME_TEXT_AT > BGL_MAX_NAME_BYTES;
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  // The text counts as cut only if the byte limit really ended it. With a NUL among the first 45
  // bytes the name is complete, however long the subrecord is.
  return gf_utf8OrWindows1252(text, cut && text.size() == BGL_MAX_NAME_BYTES);
}

BglAirport gf_decodeAirportRecord(const BglReader& record, const std::string& bglPath,
                                  const BglReportLine& reportLine) {
  // A fresh decoder for each record keeps names and helipads of one airport from affecting the
  // next.
  return AirportDecoder(bglPath, reportLine).decode(record);
}

}  // namespace qhv
