// The aircraft records: construction from a traffic report, the texts that
// name an aircraft, the callsign rules, and the flaps and throttle events.
#include "engine/aircraft_records.h"

#include <array>
#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/aircraft_types.h"
#include "engine/parking_link.h"
#include "foundation/log.h"
#include "foundation/random_choice.h"

namespace qhv {

namespace {

// Builds aircraft records from a report's identity and turns them into padded texts and simulator
// events. The AircraftData constructor moves the identity in, then takes its motion values from
// the size class of the type; StaticAircraft and LiveAircraft hand a finished AircraftData on to
// SimAircraft. The text methods build on one another, from callsignText through identText to
// logText. Throttle and flaps events are queued only when the index differs from the level the
// record remembers.
constexpr std::array<std::string_view, 5> simStateNames = {"buffer", "adding2sim", "active", "liveryrespawn",
                                                           "removingfromsim"};
constexpr std::array<std::string_view, 8> flightPhaseNames = {"pushing_back", "pushed_back", "taxi",    "take_off",
                                                              "flying",       "parking",     "parked", "birth"};

// FLAPS_SET data by flaps index.
constexpr std::array<int32_t, 5> flapsEventData = {0, 3072, 10240, 16383, 0};
// THROTTLE_SET data by throttle index.
constexpr std::array<int32_t, 5> throttleEventData = {0, 4914, 8191, 11468, 16383};

template <std::size_t N>
std::string_view lf_nameAt(const std::array<std::string_view, N>& NAMES, int32_t VALUE, std::string_view WHAT) {
  // The sign is tested before the cast, which would turn -1 into a huge index. Flight phase 7
  // gives "birth" and 8 throws, so the tables must follow the numeric order of their enumerators.
  if (VALUE < 0 || static_cast<std::size_t>(VALUE) >= N)
    throw std::out_of_range(fmt::format("{} {} is not in the table", WHAT, VALUE));
  return NAMES[static_cast<std::size_t>(VALUE)];
}

// The cast matters where char is signed: a byte above 127 would reach isalpha as a negative
// number, which is undefined.
bool lf_isAsciiLetter(char C) { return std::isalpha(static_cast<unsigned char>(C)) != 0; }
bool lf_isAsciiDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

std::string_view simStateName(SimState STATE) {
  return lf_nameAt(simStateNames, static_cast<int32_t>(STATE), "sim state");
}

std::string_view flightPhaseName(FlightPhase PHASE) {
  return lf_nameAt(flightPhaseNames, static_cast<int32_t>(PHASE), "flight phase");
}

AircraftData::AircraftData(AircraftIdentity IDENTITY)
    : airline(std::move(IDENTITY.airline)),
      type(std::move(IDENTITY.type)),
      origin(std::move(IDENTITY.origin)),
      destination(std::move(IDENTITY.destination)),
      callsign(std::move(IDENTITY.callsign)),
      coupledCallsign1(std::move(IDENTITY.coupledCallsign1)),
      coupledCallsign2(std::move(IDENTITY.coupledCallsign2)),
      registration(std::move(IDENTITY.registration)),
      coupledSearched(IDENTITY.coupledSearched) {
  // From here on type means the member; IDENTITY.type has been moved from and must not be read.
  const auto& types = gf_aircraftTypes();
  halfSpan = types.halfWingSpan_NM(type);
  sizeClass = types.sizeClass(type);
  const auto& rates = gf_sizeClassConstants(sizeClass);
  // The two pitches are varied in degrees, once per record, and then converted to radians. The
  // turn rate and the tick counts below are taken over without variation.
  rotationPitch = gf_randomVariation(rates.rotationPitchDeg, ROTATION_PITCH_VARIATION_PCT) * DEG_TO_RAD;
  climbPitch = gf_randomVariation(rates.climbPitchDeg, CLIMB_PITCH_VARIATION_PCT) * DEG_TO_RAD;
  baseTurnRate = rates.baseTurnRateDegPerTick * DEG_TO_RAD;
  flareTicks = rates.flareTicks;
  groundEaseTicks = rates.groundEaseTicks;
  rotationTicks = rates.rotationTicks;
  climbPitchTicks = rates.climbPitchTicks;
}

bool AircraftData::isValidCallsign() const {
  return !callsign.empty() && callsign != PLACEHOLDER_CALLSIGN && callsign.size() <= MAX_CALLSIGN_CHARS;
}

bool AircraftData::airlineFromCallsign() {
  // The fourth character is read below, so three are not enough. "abc12" gives the airline "ABC";
  // "ab123" fails at its third character and leaves airline as it was.
  if (callsign.size() <= 3) return false;
  if (!lf_isAsciiLetter(callsign[0]) || !lf_isAsciiLetter(callsign[1]) || !lf_isAsciiLetter(callsign[2]) ||
      !lf_isAsciiDigit(callsign[3]))
    return false;
  airline = callsign.substr(0, 3);
  for (char& c : airline) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

// The widths are minimums: shorter values are padded on the right, longer ones are not cut. Values
// that fit give 3 + 1 + 4 = 8 characters.
std::string AircraftData::airlineTypeText() const { return fmt::format("{:3} {:4}", airline, type); }

std::string AircraftData::routeText() const {
  // Eight blanks are as wide as two three-letter codes with the arrow, 3 + 2 + 3, which keeps the
  // type column of logText in place.
  if (origin.empty() && destination.empty()) return std::string(8, ' ');
  return fmt::format("{:3}->{:3}", origin, destination);
}

std::string AircraftData::callsignText() const { return fmt::format("{:8}", callsign); }

std::string AircraftData::identText() const {
  return fmt::format("{} {:8} {}", callsignText(), registration, routeText());
}

std::string AircraftData::logText() const { return fmt::format("{} {}", identText(), airlineTypeText()); }

std::string AircraftData::shortText() const {
  return fmt::format("{} {} {}", callsignText(), registration, airlineTypeText());
}

std::string AircraftData::modelKey() const { return airlineTypeText() + " " + registration; }

std::string standLabel(int32_t STAND_NUMBER) {
  if (STAND_NUMBER == 0) return "sid==0?";
  if (auto name = gf_parkingLink().standName(STAND_NUMBER)) return *name;
  return "sid==?";
}

void SimAircraft::throttleIndex(int32_t INDEX) {
  if (INDEX == throttleLevel) return;
  if (INDEX < 0 || INDEX > THROTTLE_UNSET) {
    gf_logWarning(fmt::format("throttleIndex: invalid throttle index {}", INDEX));
    return;
  }
  // THROTTLE_UNSET is stored without an event. It differs from the real indexes, so the next real
  // one passes the equality test above and is sent; index 3, for example, queues 11468.
  if (INDEX < THROTTLE_UNSET)
    gf_queueEvent({objectId, SimClientEvent::THROTTLE_SET, throttleEventData[static_cast<std::size_t>(INDEX)]});
  throttleLevel = INDEX;
}

void gf_setFlaps(SimAircraft& AIRCRAFT, int32_t INDEX) {
  // Rotorcraft leave before anything is queued or stored, so callers need no test of their own.
  if (INDEX == AIRCRAFT.flapsLevel || AIRCRAFT.sizeClass == SizeClass::Rotorcraft) return;
  if (INDEX < 0 || static_cast<std::size_t>(INDEX) >= flapsEventData.size()) {
    gf_logWarning("gf_setFlaps: invalid flaps index");
  } else {
    gf_queueEvent({AIRCRAFT.objectId, SimClientEvent::FLAPS_SET, flapsEventData[static_cast<std::size_t>(INDEX)]});
  }
  AIRCRAFT.flapsLevel = INDEX;
}

StaticAircraft::StaticAircraft(AircraftData DATA, int32_t STAND_NUMBER, double STAND_LATITUDE, double STAND_LONGITUDE,
                               double STAND_HEADING, bool CARGO_STAND)
    : SimAircraft(std::move(DATA)) {
  standNumber = STAND_NUMBER;
  standLatitude = STAND_LATITUDE;
  standLongitude = STAND_LONGITUDE;
  standHeading = STAND_HEADING;
  cargoStand = CARGO_STAND;
}

LiveAircraft::LiveAircraft(AircraftData DATA, const PositionReport& FIRST, double RECORD_TIME)
    : SimAircraft(std::move(DATA)), lastRecordTime(RECORD_TIME) {
  // The stream starts with one position because lf_decode drops the reports of an aircraft in its
  // birth phase while the queue is empty.
  positions.push_back(FIRST);
}

PositionUpdate LiveAircraft::positionUpdate() const {
  // The braces fill PositionUpdate by position, so this order must match the order of its members.
  return {latitude, longitude, pitch, bank, heading, altitude, verticalSpeedFps, trueAirspeed, objectId};
}

}  // namespace qhv
