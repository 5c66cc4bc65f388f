// The records by which the program describes an aircraft it shows in the
// simulator: `AircraftData` (who the aircraft is and how it moves),
// `SimAircraft` (what every simulator object has), `StaticAircraft` (a parked
// aircraft of the static parking) and `LiveAircraft` (an aircraft following
// RealTraffic's reports), with the enumerations of their life and flight
// phases and the short texts by which log lines name an aircraft.
//
// Units: degrees for positions, feet, knots, feet per minute unless a name
// says otherwise; angles inside the records in radians; time in ticks of
// 10 ms (`tickCount`).
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "aircraft/position_report.h"
#include "aircraft/size_class.h"
#include "aircraft/sim_work_queues.h"
#include "foundation/geometry.h"
#include "foundation/time_texts.h"

namespace qhv {

// The life of a simulator object.
enum class SimState : int32_t {
  buffer = 0,           // known from traffic, not yet asked of the simulator
  adding2sim = 1,       // a creation request is queued or sent, not yet active
  active = 2,           // the simulator object exists and is moved or parked
  liveryrespawn = 3,    // being removed to be created again with another livery
  removingfromsim = 4,  // its removal is queued
};

enum class FlightPhase : int32_t {
  pushing_back = 0,
  pushed_back = 1,
  taxi = 2,
  take_off = 3,
  flying = 4,
  parking = 5,
  parked = 6,
  birth = 7,
};

// The texts of the values; std::out_of_range for a value outside the table.
std::string_view simStateName(SimState state);
std::string_view flightPhaseName(FlightPhase phase);

// Live hexids are ICAO addresses, always above this; static ids lie below.
inline constexpr uint32_t STATIC_ID_LIMIT = 10000;
// The callsign placeholder that never counts as a callsign.
inline constexpr std::string_view PLACEHOLDER_CALLSIGN = "@@@@@@@@";
inline constexpr std::size_t MAX_CALLSIGN_CHARS = 8;
// The most positions a live aircraft's stream holds.
inline constexpr std::size_t MAX_STREAM_POSITIONS = 200;

// Identity, livery and performance of one aircraft.
struct AircraftData {
  std::string airline;  // ICAO airline code; "PVT" when none can be found
  std::string type;     // ICAO type designator
  std::string origin;
  std::string destination;
  std::string callsign;
  std::string coupledCallsign1;  // live: starts as the callsign itself
  std::string coupledCallsign2;
  std::string registration;
  bool coupledSearched = false;
  double halfSpan = 0;        // nautical miles
  double staticCgHeight = 0;  // feet; 0 until reported
  double staticPitch = 0;     // radians; 0 until reported
  double rotationPitch = 0;   // radians, varied by 2.5 %
  double climbPitch = 0;      // radians, varied by 5 %
  double baseTurnRate = 0;    // radians per tick
  double turnRate = 0;        // radians per tick of the current ground segment
  double maxClimbStep = 0;    // feet per tick (live only)
  double standSpeed = 0;      // knots (live only)
  uint32_t hexid = 0;         // live: the ICAO address; static: the static id
  SizeClass sizeClass = SizeClass::Light;
  std::string liveryTitle;  // empty = none chosen
  int32_t flareTicks = 0;
  int32_t groundEaseTicks = 0;
  int32_t rotationTicks = 0;
  int32_t climbPitchTicks = 0;
  bool cargo = false;
  bool fsltl = false;

  AircraftData() = default;
  // The eight strings and the flag from IDENTITY; the type's size class and
  // half span (nautical miles) as the aircraft database gives them; the
  // class's rates from the size-class table, the two pitches varied. The
  // live-only values and the hexid are the caller's.
  AircraftData(AircraftIdentity identity, SizeClass sizeClass, double halfSpanNm);

  // True when the callsign is not empty, not the placeholder and has at most
  // 8 characters.
  bool isValidCallsign() const;
  // A callsign of more than 3 characters whose first three are letters and
  // whose fourth is a digit gives the airline (the three letters in upper
  // case) and true; otherwise nothing changes and the result is false.
  bool airlineFromCallsign();

  // The texts that name the aircraft in log lines.
  std::string airlineTypeText() const;  // "{:3} {:4}"
  std::string routeText() const;        // "{:3}->{:3}", eight blanks without both
  std::string callsignText() const;     // "{:8}"
  std::string identText() const;        // callsign, registration, route
  std::string logText() const;          // identText and airlineTypeText
  std::string shortText() const;        // callsign, registration, airlineTypeText
  std::string modelKey() const;         // airlineTypeText, blank, registration
};

// The name of a stand in log lines: its name at the park airport, "sid==0?"
// for stand number 0, "sid==?" when no stand has the number.
std::string standLabel(int32_t newStandNumber);

// AircraftData followed by the part that every simulator object has.
struct SimAircraft : AircraftData {
  int32_t objectId = 0;  // 0 = none yet
  double standLatitude = 0;
  double standLongitude = 0;
  double standHeading = 0;  // radians
  WeekTime arrival{0, 0};
  int32_t standNumber = 0;  // 0 = none
  SimState simState = SimState::buffer;
  int32_t throttleLevel = THROTTLE_UNSET;
  int32_t flapsLevel = FLAPS_UNSET;
  bool cargoStand = false;
  bool removeWhenCreated = false;
  bool erase = false;
  bool withdrawn = false;

  static constexpr int32_t THROTTLE_UNSET = 5;
  static constexpr int32_t FLAPS_UNSET = 4;

  SimAircraft() = default;
  explicit SimAircraft(AircraftData data) : AircraftData(std::move(data)) {}

  // Throttle levels 0..4 queue THROTTLE_SET; 5 (unset) is stored without an
  // event; the same level again does nothing.
  void throttleIndex(int32_t index);
};

// Flaps 0..4 as FLAPS_SET 0, 3072, 10240, 16383, 0; nothing for the same
// level or a Rotorcraft. Another index logs a warning, queues nothing, and is
// stored all the same.
void gf_setFlaps(SimAircraft& aircraft, int32_t index);

// A parked aircraft of the static parking; its hexid is the static id.
struct StaticAircraft : SimAircraft {
  StaticAircraft() = default;
  StaticAircraft(AircraftData data, int32_t newStandNumber, double newStandLatitude, double newStandLongitude,
                 double newStandHeading, bool newCargoStand);
};

// A quadratic Bezier in a flat frame at its start point (metres north and
// east). A control point that is not a number means no curve.
struct GroundCurve {
  double startLatitude = 0;
  double startLongitude = 0;
  double paramStart = 0;
  double endNorth_M = 0;
  double endEast_M = 0;
  double paramEnd = 1.0;
  double controlEast_M = std::numeric_limits<double>::quiet_NaN();
  double controlNorth_M = std::numeric_limits<double>::quiet_NaN();

  bool exists() const { return !std::isnan(controlEast_M) && !std::isnan(controlNorth_M); }
};

// The way an airborne aircraft flies one segment: a cubic Bezier in a flat
// frame at the segment's start (metres north and east), leaving along the
// heading the aircraft has and arriving at the next position along the
// heading it is to have there, so that the nose points the way it moves.
// PARAM runs from 0 to 1 by STEP a tick; a STEP of 0 means no path. The
// point reached at PARAM and the degrees of longitude per metre east are kept
// so that a tick evaluates the curve once.
struct AirPath {
  double lonDegPerEast_M = 0;
  double atNorth_M = 0;
  double atEast_M = 0;
  double leaveNorth_M = 0;
  double leaveEast_M = 0;
  double arriveNorth_M = 0;
  double arriveEast_M = 0;
  double endNorth_M = 0;
  double endEast_M = 0;
  double param = 0;
  double step = 0;

  bool exists() const { return step > 0; }
};

// An aircraft that follows RealTraffic's reports. The first eight doubles are
// the attitude block sent to the simulator with every position update.
struct LiveAircraft : SimAircraft {
  double latitude = 0;
  double longitude = 0;
  double pitch = 0;
  double bank = 0;
  double heading = 0;  // radians true, 0..2 pi
  double altitude = 0;
  double verticalSpeedFps = 0;
  double trueAirspeed = 0;

  std::deque<PositionReport> positions;
  double lastRecordTime = 0;  // Unix seconds of the last report taken in
  double lastRecordSpeed = 0;  // knots, the ground speed of that report
  // The last report dropped as a speed jump and its Unix seconds, until the
  // next report shows whether the aircraft really changed its speed.
  std::optional<PositionReport> speedJump;
  double speedJumpTime = 0;
  LatLon lastCollisionCheck;
  std::chrono::steady_clock::time_point parkedSince{};
  int32_t extensionsLeft = 0;  // 0 real; n > 0 planned extensions left; -1 used up
  int32_t holdStart = 0;
  FlightPhase phase = FlightPhase::birth;
  FlightPhase previousPhase = FlightPhase::birth;
  bool reportedAtStand = false;
  bool onGround = false;
  bool flightPlanWritten = false;
  bool deferredNearUser = false;
  bool holding = false;
  double latStep = 0;  // degrees per tick
  double lonStep = 0;
  double pitchRate = 0;  // radians per tick
  double bankRate = 0;
  double headingRate = 0;
  double verticalStep = 0;   // feet per tick
  double verticalSpeed = 0;  // feet per minute
  double speed = 0;          // knots; negative while pushing back
  GroundCurve curve;
  double curveParam = 0;
  double curveStep = 0;
  double curveTurn = 0;  // degrees
  AirPath airPath;
  PositionReport alternatePushPoint;
  LatLon lastParkTry;
  int32_t earlyMargin = 1000;
  int32_t lateMargin = 1000;
  int32_t rotationCountdown = 1;
  int32_t pushbackSteps = 0;
  int32_t driftCount = 0;
  double targetHeading = 0;
  double aboveGround = 2500;
  double heightAboveRunway = 0;
  double touchdownHeading = 0;
  double lastPushDistance = 0;
  double firstStandDistance = 0;
  double lastStandDistance = 0;
  double turnInPlaceAngle = 0;  // degrees
  double savedHeading = 0;
  bool savedHeadingValid = false;
  bool useAlternatePushPoint = false;
  bool pushSideKnown = false;
  double runwayElevation = 0;
  bool runwayElevationKnown = false;
  int32_t flareStage = 0;
  bool landing = false;
  bool landedHere = false;
  bool towed = false;
  bool climbConfigured = false;
  bool takeOffMode = false;
  bool highLightsSet = false;
  bool lowLightsSet = false;
  bool easingToGround = false;
  bool rollout = false;
  bool leaveStand = false;
  bool turnInPlace = false;

  LiveAircraft() = default;
  // The simulator part as for a static aircraft without a stand; first is the
  // only position of the stream.
  LiveAircraft(AircraftData data, const PositionReport& first, double recordTime);

  // The attitude block for the object, as a position update.
  PositionUpdate positionUpdate() const;
};

}  // namespace qhv
