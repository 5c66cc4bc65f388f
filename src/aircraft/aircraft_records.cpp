// The aircraft records: construction from a traffic report, the texts that
// name an aircraft, the callsign rules, and the flaps and throttle events.
#include "aircraft/aircraft_records.h"

#include <array>
#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "foundation/log.h"
#include "foundation/random_choice.h"

namespace qhv {

namespace {

// Builds aircraft records from a reported identity and a size class, formats the texts that name
// them, and turns flaps and throttle levels into queued simulator events. The AircraftData
// constructor sets the performance values, and the static and live constructors take the finished
// data over by move. Longer texts are composed from shorter ones, so a change to airlineTypeText
// also reaches logText, shortText and modelKey. The flaps and throttle setters compare with the
// level stored in the record, so an event is queued only on a change.
constexpr std::array<std::string_view, 5> simStateNames = {"buffer", "adding2sim", "active", "liveryrespawn",
                                                           "removingfromsim"};
// Read by the enum's numeric value, so the order must follow FlightPhase; reordering one without
// the other gives wrong names and no exception.
constexpr std::array<std::string_view, 8> flightPhaseNames = {"pushing_back", "pushed_back", "taxi",    "take_off",
                                                              "flying",       "parking",     "parked", "birth"};

// FLAPS_SET data by flaps index.
constexpr std::array<int32_t, 5> flapsEventData = {0, 3072, 10240, 16383, 0};
// THROTTLE_SET data by throttle index.
constexpr std::array<int32_t, 5> throttleEventData = {0, 4914, 8191, 11468, 16383};

template <std::size_t N>
std::string_view lf_nameAt(const std::array<std::string_view, N>& names, int32_t value, std::string_view what) {
  // An enum with a fixed underlying type can hold any int32_t, and operator[] does not check. With
  // the five sim states, 4 passes and 5 throws.
  if (value < 0 || static_cast<std::size_t>(value) >= N)
    throw std::out_of_range(fmt::format("{} {} is not in the table", what, value));
  return names[static_cast<std::size_t>(value)];
}

// The cast is needed because std::isalpha is undefined for negative values other than EOF, which a
// plain char can hold.
bool lf_isAsciiLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool lf_isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view simStateName(SimState state) {
  return lf_nameAt(simStateNames, static_cast<int32_t>(state), "sim state");
}

std::string_view flightPhaseName(FlightPhase phase) {
  return lf_nameAt(flightPhaseNames, static_cast<int32_t>(phase), "flight phase");
}

AircraftData::AircraftData(AircraftIdentity identity, SizeClass sizeClass, double halfSpanNm)
    : airline(std::move(identity.airline)),
      type(std::move(identity.type)),
      origin(std::move(identity.origin)),
      destination(std::move(identity.destination)),
      callsign(std::move(identity.callsign)),
      coupledCallsign1(std::move(identity.coupledCallsign1)),
      coupledCallsign2(std::move(identity.coupledCallsign2)),
      registration(std::move(identity.registration)),
      coupledSearched(identity.coupledSearched),
      halfSpan(halfSpanNm),
      sizeClass(sizeClass) {
  const auto& rates = gf_sizeClassConstants(sizeClass);
  // Drawn once here and stored, so an aircraft keeps its own pitch while two of the same class can
  // differ.
  rotationPitch = gf_randomVariation(rates.rotationPitchDeg, ROTATION_PITCH_VARIATION_PCT) * DEG_TO_RAD;
  climbPitch = gf_randomVariation(rates.climbPitchDeg, CLIMB_PITCH_VARIATION_PCT) * DEG_TO_RAD;
  baseTurnRate = rates.baseTurnRateDegPerTick * DEG_TO_RAD;
  flareTicks = rates.flareTicks;
  groundEaseTicks = rates.groundEaseTicks;
  rotationTicks = rates.rotationTicks;
  climbPitchTicks = rates.climbPitchTicks;
}

bool AircraftData::isValidCallsign() const {
  // The placeholder has eight characters itself, so the length limit alone would let it through.
  return !callsign.empty() && callsign != PLACEHOLDER_CALLSIGN && callsign.size() <= MAX_CALLSIGN_CHARS;
}

bool AircraftData::airlineFromCallsign() {
  // Guards the reads of callsign[0] to callsign[3] below.
  if (callsign.size() <= 3) return false;
  if (!lf_isAsciiLetter(callsign[0]) || !lf_isAsciiLetter(callsign[1]) || !lf_isAsciiLetter(callsign[2]) ||
      !lf_isAsciiDigit(callsign[3]))
    return false;
  // "abc12" gives the airline "ABC"; the callsign keeps its own case.
  airline = callsign.substr(0, 3);
  for (char& c : airline) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

// The widths are minimums: "AB" and "XYZ" are padded to "AB  XYZ ", while longer values are not
// cut and push the rest to the right.
std::string AircraftData::airlineTypeText() const { return fmt::format("{:3} {:4}", airline, type); }

std::string AircraftData::routeText() const {
  // Eight blanks equal the width of "ABC->XYZ", so the columns stay aligned. With only an origin
  // the arrow remains, as in "ABC->   ".
  if (origin.empty() && destination.empty()) return std::string(8, ' ');
  return fmt::format("{:3}->{:3}", origin, destination);
}

std::string AircraftData::callsignText() const { return fmt::format("{:8}", callsign); }

std::string AircraftData::identText() const {
  // The registration is padded here to keep the route in its column; shortText leaves it unpadded.
  return fmt::format("{} {:8} {}", callsignText(), registration, routeText());
}

std::string AircraftData::logText() const { return fmt::format("{} {}", identText(), airlineTypeText()); }

std::string AircraftData::shortText() const {
  return fmt::format("{} {} {}", callsignText(), registration, airlineTypeText());
}

// Leaves out callsign and route, so the key does not change when only the flight does.
std::string AircraftData::modelKey() const { return airlineTypeText() + " " + registration; }

std::string standLabel(int32_t newStandNumber) { return gf_parkAirport().standLabel(newStandNumber); }

void SimAircraft::throttleIndex(int32_t index) {
  if (index == throttleLevel) return;
  if (index < 0 || index > THROTTLE_UNSET) {
    gf_logWarning(fmt::format("throttleIndex: invalid throttle index {}", index));
    return;
  }
  // THROTTLE_UNSET equals the table's size, so this test also keeps the index inside the table.
  // Going 2, 5, 2 queues 8191 twice, because storing 5 makes the second 2 a change.
  if (index < THROTTLE_UNSET)
    gf_queueEvent({objectId, SimClientEvent::THROTTLE_SET, throttleEventData[static_cast<std::size_t>(index)]});
  throttleLevel = index;
}

void gf_setFlaps(SimAircraft& aircraft, int32_t index) {
  // FLAPS_UNSET is 4, also the last table index: on a new record a call with 4 returns here, while
  // going from 3 to 4 queues 0.
  if (index == aircraft.flapsLevel || aircraft.sizeClass == SizeClass::Rotorcraft) return;
  if (index < 0 || static_cast<std::size_t>(index) >= flapsEventData.size()) {
    gf_logWarning("gf_setFlaps: invalid flaps index");
  } else {
    gf_queueEvent({aircraft.objectId, SimClientEvent::FLAPS_SET, flapsEventData[static_cast<std::size_t>(index)]});
  }
  aircraft.flapsLevel = index;
}

StaticAircraft::StaticAircraft(AircraftData data, int32_t newStandNumber, double newStandLatitude, double newStandLongitude,
                               double newStandHeading, bool newCargoStand)
    : SimAircraft(std::move(data)) {
  // The stand fields belong to the SimAircraft base, so they cannot stand in the initializer list
  // and are assigned here.
  standNumber = newStandNumber;
  standLatitude = newStandLatitude;
  standLongitude = newStandLongitude;
  standHeading = newStandHeading;
  cargoStand = newCargoStand;
}

LiveAircraft::LiveAircraft(AircraftData data, const PositionReport& first, double recordTime)
    : SimAircraft(std::move(data)), lastRecordTime(recordTime), lastRecordSpeed(first.groundSpeed) {
  // The report only starts the stream; latitude, longitude and the rest of the attitude block stay
  // 0 until they are written elsewhere.
  positions.push_back(first);
}

PositionUpdate LiveAircraft::positionUpdate() const {
  return {latitude, longitude, pitch, bank, heading, altitude, verticalSpeedFps, trueAirspeed, objectId};
}

}  // namespace qhv
