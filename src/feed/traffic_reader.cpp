// The traffic line rules (processLineSub) and the Traffic Reader's own state.
#include "feed/traffic_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "aircraft/traffic_state.h"
#include "feed/number_text.h"
#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "foundation/traffic_time.h"
#include "shell/display_values.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Field indexes of a traffic line.
enum Field : size_t {
  HEXID = 1,
  LATITUDE = 2,
  LONGITUDE = 3,
  ALTITUDE = 4,
  VERTICAL_SPEED = 5,
  TRACK = 7,
  GROUND_SPEED = 8,
  CALLSIGN = 9,
  TYPE = 10,
  REGISTRATION = 11,
  ORIGIN = 12,
  DESTINATION = 13,
  TIMESTAMP = 14,
  SOURCE = 17,
  TRUE_AIRSPEED = 20,
  ROLL = 23,
  TRUE_HEADING = 25,
  // The highest index read. MIN_FIELDS must stay above it, because parseLine indexes the fields
  // without a bounds check.
  CATEGORY = 28,
};

constexpr double NEAR_ZERO_DEG = 0.0001;
constexpr uint32_t MIN_LIVE_HEXID = 10000;  // hexids up to this are not live aircraft
constexpr size_t MAX_REGISTRATION_CHARS = 12;
constexpr double SNAP_CEILING_FT = 14000;
constexpr double NO_ELEVATION_FT = -1000;
constexpr double GROUND_SPEED_ON_GROUND_KT = 35;
constexpr double AIRBORNE_ONLY_MARGIN_FT = 300;
constexpr double GROUND_TRAFFIC_RADIUS_NM = 5;
constexpr double MAX_ROLL_DEG = 90;
constexpr double FULL_CIRCLE_DEG = 360;
constexpr double TAS_NOT_GIVEN = -1;
constexpr std::string_view ADSB_SOURCE = "adsb_icao";
constexpr std::string_view VEHICLE_MARK = " VEH";

constexpr std::array<std::string_view, 3> noTypeTexts{"null", "0", "ZZZZ"};
constexpr std::array<std::string_view, 5> droppedCategories{"B1", "B2", "B4", "C1", "C2"};
constexpr std::array<std::string_view, 9> droppedTypes{"BALL", "EMER", "GLID", "GRND", "GND", "PARA", "SERV", "SHIP", "VENT"};
constexpr std::array<std::string_view, 3> droppedCallsigns{"ERARMTR0", "AIRPORT1", "00000000"};
constexpr size_t MAX_TYPE_CHARS = 4;
// The lengths the program uses of the text fields; longer texts are cut.
constexpr size_t MAX_AIRPORT_CHARS = 4;

// What an aircraft can report; a number outside its range refuses the line.
struct NumberRange {
  std::string_view name;  // the field's name in messages
  double lowest;
  double highest;
};
constexpr NumberRange timestampRange{"timestamp", 1, 4102444800};  // after 1970, before 2100
constexpr NumberRange altitudeRange{"altitude", -2000, 100000};
constexpr NumberRange groundSpeedRange{"gs", 0, 2000};
constexpr NumberRange airspeedRange{"TAS", 0, 2000};
constexpr NumberRange verticalSpeedRange{"vs", -30000, 30000};
constexpr NumberRange rollRange{"roll", -180, 180};

// Ground snapping below 14000 ft: an aircraft this close to the ground
// elevation and at most this fast is on the ground.
struct GroundSnap {
  double height_FT;
  double speed_KT;
};
// The closer to the ground, the faster an aircraft may be and still count as on it; matching one
// row is enough. At 80 ft above the elevation, 70 kt passes the second row, while 100 kt passes
// none.
constexpr std::array<GroundSnap, 3> groundSnaps{{{42, 120}, {84, 80}, {108, 43}}};

// The true airspeed taken when none is given: the first row whose altitude
// limit is at least the altitude.
struct AirspeedGuess {
  double upTo_FT;
  double airspeed_KT;
};
// The limits must rise from row to row, since the first match wins: 5000 ft gives 220 kt, 5001 ft
// gives 250 kt. The infinite last limit catches the rest.
constexpr std::array<AirspeedGuess, 5> airspeedGuesses{{{2000, 180},
                                                        {5000, 220},
                                                        {10000, 250},
                                                        {20000, 350},
                                                        {std::numeric_limits<double>::infinity(), 430}}};

template <size_t N>
bool lf_oneOf(std::string_view text, const std::array<std::string_view, N>& texts) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Being noreturn, it lets lf_number dereference its optional right after the check. processLineSub
// catches the exception and logs its text.
[[noreturn]] void lf_unreadable(std::string_view name, std::string_view field) {
  throw std::runtime_error(fmt::format("{}:{}", name, gf_echoText(field)));
}

// VALUE read from FIELD, refused when it lies outside RANGE.
double lf_inRange(double value, const NumberRange& range, std::string_view field) {
  // Written as a negated "inside" test so that a NaN, which fails both comparisons, is refused
  // too.
  if (!(value >= range.lowest && value <= range.highest))
    throw std::runtime_error(fmt::format("{} out of range: {}", range.name, gf_echoText(field)));
  return value;
}

// The first MAX characters of a field (the accepted fields are ASCII).
std::string_view lf_cut(std::string_view field, size_t max) { return field.substr(0, max); }

double lf_number(std::string_view field, std::string_view name) {
  const auto value = gf_leadingDouble(field);
  if (!value) lf_unreadable(name, field);
  return *value;
}

std::string_view lf_nullIsEmpty(std::string_view field) { return field == "null" ? std::string_view{} : field; }

// A text field is kept only when it is printable ASCII.
std::string_view lf_printableOrEmpty(std::string_view field) {
  return gf_isPrintableAscii(field) ? field : std::string_view{};
}

// The type and category filter; the first rule that matches decides.
bool lf_typeAccepted(std::string_view type, std::string_view category) {
  if (type.empty()) return false;
  // Without a category the type alone is enough: the length limit and droppedTypes below apply
  // only to lines that carry one.
  if (category == "null" || category.empty()) return true;
  if (lf_oneOf(category, droppedCategories)) return false;
  if (type.size() > MAX_TYPE_CHARS) return false;
  return !lf_oneOf(type, droppedTypes);
}

bool lf_snapsToGround(double altitudeFt, double groundSpeedKt, std::optional<double> elevationFt) {
  // Without a known elevation the difference is the altitude plus 1000 ft. The caller passes only
  // altitudes above 0, so it exceeds the largest snap height of 108 ft and nothing snaps.
  const double d = altitudeFt - elevationFt.value_or(NO_ELEVATION_FT);
  // At or below the elevation the aircraft is on the ground at whatever speed.
  if (d <= 0) return true;
  for (const auto& snap : groundSnaps)
    if (std::abs(d) <= snap.height_FT && groundSpeedKt <= snap.speed_KT) return true;
  return false;
}

double lf_guessedAirspeed(double altitudeFt) {
  for (const auto& guess : airspeedGuesses)
    if (altitudeFt <= guess.upTo_FT) return guess.airspeed_KT;
  return airspeedGuesses.back().airspeed_KT;
}

// TRACK in [0, 360).
double lf_normalisedTrack(double trackDeg) {
  // fmod keeps the sign of its input: 370 gives 10, while -10 stays -10 and becomes 350 by the
  // addition below.
  double track = std::fmod(trackDeg, FULL_CIRCLE_DEG);
  if (track < 0) track += FULL_CIRCLE_DEG;
  // A tiny negative remainder plus 360 can round to exactly 360, which would fall outside the
  // half-open range.
  if (track >= FULL_CIRCLE_DEG) track = 0;
  return track + 0.0;  // no negative zero
}

}  // namespace

// The queue is held by reference and must outlive the reader. Reserving the field list here spares
// most lines an allocation, since onDatagram clears it without giving up its capacity.
TrafficReader::TrafficReader(TrafficQueue& queue, RateLimitedLog::Clock clock)
    : UdpReader("Traffic Reader", "traffic lines", std::move(clock)), queue_(queue) {
  fields_.reserve(FIELDS_RESERVED);
}

// settings_ has no mutex, and parseLine reads it on the reader thread, hence the rule that the
// thread must not be running.
void TrafficReader::configure(const FeedSettings& settings) { settings_ = settings; }

void TrafficReader::setReferencePosition(const LatLon& position) {
  std::lock_guard lock(contextMutex_);
  context_.reference = position;
}

LatLon TrafficReader::referencePosition() const {
  std::lock_guard lock(contextMutex_);
  return context_.reference;
}

void TrafficReader::setReferenceElevation(std::optional<double> elevationFt) {
  std::lock_guard lock(contextMutex_);
  context_.referenceElevation_FT = elevationFt;
}

void TrafficReader::setParkAirport(std::optional<ParkAirportPoint> airport) {
  std::lock_guard lock(contextMutex_);
  context_.parkAirport = airport;
}

std::optional<ParkAirportPoint> TrafficReader::parkAirport() const {
  std::lock_guard lock(contextMutex_);
  return context_.parkAirport;
}

// Returns a copy, so contextMutex_ is free again before the line is parsed and the setters never
// wait for a whole line.
TrafficReader::Context TrafficReader::context() const {
  std::lock_guard lock(contextMutex_);
  return context_;
}

void TrafficReader::clearSeenCallsigns() {
  std::lock_guard lock(callsignMutex_);
  seenCallsigns_.clear();
}

std::unordered_set<std::string> TrafficReader::seenCallsigns() const {
  std::lock_guard lock(callsignMutex_);
  return seenCallsigns_;
}

// The set holds callsigns cut to MAX_CALLSIGN_CHARS by collectCallsign, so a longer text finds no
// match unless the caller cuts it the same way.
bool TrafficReader::sawCallsign(std::string_view callsign) const {
  std::lock_guard lock(callsignMutex_);
  return seenCallsigns_.count(std::string(callsign)) > 0;
}

void TrafficReader::collectCallsign(std::string_view callsign) {
  if (callsign == "null" || callsign.empty() || callsign.find('@') != std::string_view::npos) return;
  if (!gf_isPrintableAscii(callsign)) return;
  std::lock_guard lock(callsignMutex_);
  seenCallsigns_.emplace(lf_cut(callsign, MAX_CALLSIGN_CHARS));
}

void TrafficReader::onBound() {
  auto& display = gf_display();
  display.trafficLamp = lampGreen;
  display.qnhLamp = lampGreen;
  gf_invalidateBand(Band::infoPanel);
}

// Called by receiveLoop when the stop flag ends it. When an exception ends the loop, run reports
// through gf_readerStopped instead.
void TrafficReader::onStopped() {
  gf_display().trafficLamp = lampHidden;
  gf_invalidateBand(Band::infoPanel);
  gf_log("Traffic Reader has stopped");
}

void TrafficReader::onDatagram() {
  // The mark is looked for in the whole line, before the split, so it drops the line whichever
  // field holds it.
  if (datagram.find(VEHICLE_MARK) != std::string_view::npos) return;
  fields_.clear();
  size_t start = 0;
  // Empty fields are kept so that the indexes stay right: "a,,b" gives three fields, and a comma
  // at the end gives an empty last one. The views point into the receive slot and are valid only
  // during this call.
  while (true) {
    const size_t comma = datagram.find(',', start);
    if (comma == std::string_view::npos) {
      fields_.push_back(datagram.substr(start));
      break;
    }
    fields_.push_back(datagram.substr(start, comma - start));
    start = comma + 1;
  }
  if (fields_.size() < MIN_FIELDS) return;
  processLineSub();
}

void TrafficReader::processLineSub() {
  try {
    // A line dropped by a rule comes back as nullopt and ends here silently; an unreadable or
    // impossible value throws and is logged below. Either way the receive loop goes on with the
    // next datagram.
    auto report = parseLine(context());
    if (report) queue_.append(std::move(*report), gf_trafficState().tickCount.load());
  } catch (const std::exception& error) {
    logUnreadable(fmt::format("exception in processLineSub: {}", error.what()));
  }
}

std::optional<TrafficReport> TrafficReader::parseLine(const Context& context) {
  const auto& field = fields_;
  TrafficReport report;
  PositionReport& position = report.position;
  AircraftIdentity& identity = report.identity;

  // The feed's traffic time advances with every line, even one dropped later.
  report.timestamp = lf_inRange(lf_number(field[TIMESTAMP], "timestamp"), timestampRange, field[TIMESTAMP]);
  // An unreadable or out-of-range timestamp has thrown by now, so the last good value stays in
  // place.
  lastTrafficTimestamp = report.timestamp;

  const double latitude = lf_number(field[LATITUDE], "lat");
  const double longitude = lf_number(field[LONGITUDE], "lon");
  const bool onEarth = latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
  // Both coordinates must be near zero: latitude 0 with longitude 10 is a valid position.
  const bool nearZero = std::abs(latitude) <= NEAR_ZERO_DEG && std::abs(longitude) <= NEAR_ZERO_DEG;
  if (!onEarth || nearZero) throw std::runtime_error(fmt::format("invalid lalo: {:.6f},{:.6f}", latitude, longitude));
  const LatLon here{latitude, longitude};

  // Tested before callsigns are collected, so aircraft beyond the range do not enter the seen set.
  if (gf_distanceNm(context.reference, here) > settings_.range_NM()) return std::nullopt;

  // An overlong registration drops the line, whereas "null" or unprintable text only leaves it
  // empty; the line can then still pass on its callsign.
  if (field[REGISTRATION].size() > MAX_REGISTRATION_CHARS) return std::nullopt;
  identity.registration = lf_printableOrEmpty(lf_nullIsEmpty(field[REGISTRATION]));

  // Placed before the type, speed and altitude rules, so a callsign is collected even from a line
  // that these rules drop.
  if (collectCallsigns.load()) collectCallsign(field[CALLSIGN]);

  std::string_view type = field[TYPE];
  if (lf_oneOf(type, noTypeTexts)) type = {};
  type = lf_printableOrEmpty(type);
  if (!lf_typeAccepted(type, field[CATEGORY])) return std::nullopt;
  identity.type = type;

  // The true heading is read only for this source; on other lines its field may hold anything
  // without costing a message, and headingValid is not set.
  if (field[SOURCE] == ADSB_SOURCE) {
    const double trueHeading = lf_number(field[TRUE_HEADING], "trueheading");
    if (trueHeading > FULL_CIRCLE_DEG) throw std::runtime_error(fmt::format("trueheading: {:.2f}", trueHeading));
    // A negative heading means none is given and leaves the heading fields untouched. A heading of
    // 0 is stored as a full turn, 90 as a quarter of it.
    if (trueHeading >= 0) {
      position.heading = trueHeading == 0 ? FULL_TURN_RAD : trueHeading * DEG_TO_RAD;
      position.headingValid = true;
      position.adsbAttitude = true;
    }
  }

  const auto hexid = gf_leadingUint32(field[HEXID]);
  if (!hexid) throw std::runtime_error("hexid incorrect" + gf_echoText(field[HEXID]));
  if (*hexid <= MIN_LIVE_HEXID) return std::nullopt;
  report.hexid = *hexid;

  const double groundSpeed = lf_number(field[GROUND_SPEED], "gs");
  // Negative speeds are refused here with the "unreadable" message, so the range check below in
  // effect tests only the upper limit.
  if (groundSpeed < 0) lf_unreadable("gs", field[GROUND_SPEED]);
  lf_inRange(groundSpeed, groundSpeedRange, field[GROUND_SPEED]);

  const auto altitudeRead = gf_leadingDouble(field[ALTITUDE]);
  if (!altitudeRead)
    throw std::runtime_error(
        fmt::format("altitude {} incorrect, from: {}", gf_echoText(field[ALTITUDE]), gf_echoText(datagram)));
  // The range is checked on the raw value, then negatives are raised to 0: -500 ft becomes 0 and
  // counts as on the ground, -2500 ft is refused.
  double altitude = std::max(lf_inRange(*altitudeRead, altitudeRange, field[ALTITUDE]), 0.0);
  if (altitude > 0 && altitude < SNAP_CEILING_FT && lf_snapsToGround(altitude, groundSpeed, context.referenceElevation_FT))
    altitude = 0;
  // At 35 kt or less the aircraft counts as on the ground whatever altitude it reports, even above
  // the snap ceiling.
  if (groundSpeed <= GROUND_SPEED_ON_GROUND_KT) altitude = 0;
  if (settings_.airborneOnly()) {
    // Only airborne traffic, and not within 300 ft of the park airport's
    // elevation (0 ft without a park airport).
    const double elevation = context.parkAirport ? context.parkAirport->elevation_FT : 0.0;
    // With a park airport at 1000 ft, altitudes from 700 to 1300 ft are dropped and 1301 ft
    // passes. The altitude is the one after snapping, so 0 covers snapped and slow aircraft as
    // well.
    if (altitude <= 0 || std::abs(altitude - elevation) <= AIRBORNE_ONLY_MARGIN_FT) return std::nullopt;
  }
  position.airborne = altitude > 0;

  std::string_view callsign = lf_nullIsEmpty(field[CALLSIGN]);
  if (callsign.find('@') != std::string_view::npos) callsign = {};
  callsign = lf_cut(lf_printableOrEmpty(callsign), MAX_CALLSIGN_CHARS);
  if (lf_oneOf(callsign, droppedCallsigns)) return std::nullopt;
  // At least one of registration and callsign must remain, or the aircraft has nothing to be
  // identified by.
  if (identity.registration.empty() && callsign.empty()) return std::nullopt;
  identity.callsign = callsign;

  // Ground traffic counts only within 5 NM of the park airport; without a park airport none is
  // kept.
  if (!position.airborne) {
    if (!context.parkAirport || gf_distanceNm(context.parkAirport->position, here) > GROUND_TRAFFIC_RADIUS_NM)
      return std::nullopt;
  }

  double track = 0;
  // An empty field leaves the track at 0, which counts as unknown, while other text that holds no
  // number refuses the line.
  if (!field[TRACK].empty()) {
    const auto trackRead = gf_leadingDouble(field[TRACK]);
    if (!trackRead) throw std::runtime_error("track incorrect " + gf_echoText(field[TRACK]));
    track = lf_normalisedTrack(*trackRead);
  }
  // A track of 0 means unknown: a true heading stands in for it (a heading
  // of 0, stored as two pi, gives 360).
  if (track == 0 && position.headingValid) track = position.heading * RAD_TO_DEG;

  // Read only after the dropping rules, so a bad vertical speed costs no log line when the
  // aircraft is unwanted anyway.
  position.verticalSpeed = lf_inRange(lf_number(field[VERTICAL_SPEED], "vs"), verticalSpeedRange, field[VERTICAL_SPEED]);
  identity.origin = lf_cut(lf_printableOrEmpty(lf_nullIsEmpty(field[ORIGIN])), MAX_AIRPORT_CHARS);
  identity.destination = lf_cut(lf_printableOrEmpty(lf_nullIsEmpty(field[DESTINATION])), MAX_AIRPORT_CHARS);

  if (position.airborne) {
    const double roll = lf_inRange(lf_number(field[ROLL], "roll"), rollRange, field[ROLL]);
    // Both -1 and 0 leave bankValid unset. Other values change sign: a roll of 30 gives a bank of
    // -30 degrees in radians, and 120 is first limited to 90.
    if (roll != -1 && roll != 0) {
      position.bank = -std::clamp(roll, -MAX_ROLL_DEG, MAX_ROLL_DEG) * DEG_TO_RAD;
      position.bankValid = true;
    }
  }

  const auto airspeedRead = gf_leadingDouble(field[TRUE_AIRSPEED]);
  if (!airspeedRead) throw std::runtime_error("TAS incorrect" + gf_echoText(field[TRUE_AIRSPEED]));
  // The "not given" value -1 must be tested before the range, which starts at 0 and would refuse
  // it. The guess uses the snapped altitude, so an aircraft on the ground gets 180 kt.
  position.trueAirspeed = *airspeedRead == TAS_NOT_GIVEN ? lf_guessedAirspeed(altitude)
                                                         : lf_inRange(*airspeedRead, airspeedRange, field[TRUE_AIRSPEED]);

  position.latitude = latitude;
  position.longitude = longitude;
  position.altitude = altitude;
  position.groundSpeed = groundSpeed;
  position.track = track;
  position.stationary = false;
  return report;
}

}  // namespace qhv
