// The filters through which a reported position joins a live aircraft's
// stream of positions. What happens to a position depends on what the
// aircraft does: a near-duplicate of a standing aircraft becomes a stationary
// copy of its last position, a report behind a landing aircraft is thrown
// away, reports near a stand tell whether a parked aircraft stays or leaves,
// the first reports after a pushback decide to which side the tail swings,
// and a real report that arrives while the engine coasts on planned
// positions ends the planning. The removal of an aircraft, the take-off
// signs and the stand learning belong to other rules; the filters reach them
// through `StreamActions`.
#pragma once

#include <cstdint>

#include "engine/aircraft_records.h"
#include "feed/traffic_report.h"
#include "foundation/time_texts.h"

namespace qhv {

class TrafficEngine;

// Distances and limits of the filters.
inline constexpr double SAME_POSITION_DEG = 1e-8;
inline constexpr double NEAR_POSITION_DEG = 1.5e-4;
inline constexpr double AT_STAND_M = 85.0;
inline constexpr double AT_STAND_AFTER_PARKING_M = 170.0;
inline constexpr double LEAVE_STAND_M = 200.0;
inline constexpr double STAND_DRIFT_M = 3.0;
inline constexpr double TAKE_OFF_SIGN_KT = 43.0;
inline constexpr int32_t MERGE_STANDING_TICKS = 1500;
inline constexpr double MERGE_STANDING_M = 22.0;
// Margins of the timing window once a real report ends planned positions.
inline constexpr int32_t REAL_REPORT_EARLY_MARGIN_TICKS = 3000;
inline constexpr int32_t REAL_REPORT_LATE_MARGIN_TICKS = 3000;
inline constexpr int32_t TAKE_OFF_LATE_MARGIN_TICKS = 5000;

// What the filters ask of rules that live elsewhere: the removal of an
// aircraft, the take-off signs of a taxiing one, and the stands and their
// learned use. The defaults do nothing (and record nothing).
class StreamActions {
 public:
  virtual ~StreamActions() = default;
  // `removeAircraftFromSim`.
  virtual void removeAircraftFromSim(TrafficEngine& engine, LiveAircraft& aircraft);
  // `beforeTakeOff`: a taxiing aircraft shows take-off signs.
  virtual void beforeTakeOff(TrafficEngine& engine, LiveAircraft& aircraft);
  // The stand with this number is no longer occupied.
  virtual void freeStand(int32_t standNumber);
  // `lt_addStandOption` of a real use of the stand by aircraft at when; true
  // when the use was recorded.
  virtual bool addRealStandOption(int32_t standNumber, const LiveAircraft& aircraft, WeekTime when);
  // `recentHexidSlots`: hexid's entry gets slot (updated or appended).
  virtual void noteHexidSlot(uint32_t hexid, int32_t slot);
};

StreamActions& gf_streamActions();
// Installs actions (nullptr: the defaults again); they must outlive their
// installation.
void gf_setStreamActions(StreamActions* actions);

// Offers position to the aircraft's stream: appended, merged with what is
// queued, used to change the aircraft's state, or dropped. An exception is
// logged and passed on.
void decodeExisting(TrafficEngine& engine, LiveAircraft& aircraft, PositionReport position);

// The single filters; each true when position (possibly changed) is to be
// appended.
bool appendPosition(const LiveAircraft& aircraft, PositionReport& position);
bool checkExtendingSituations(TrafficEngine& engine, LiveAircraft& aircraft, PositionReport& position);
bool checkNewPosDuringLanding(TrafficEngine& engine, LiveAircraft& aircraft, PositionReport& position);
bool checkAtStand(TrafficEngine& engine, LiveAircraft& aircraft, PositionReport& position);
// The bookkeeping when a parked aircraft starts to leave its stand.
void turnaroundTime(TrafficEngine& engine, LiveAircraft& aircraft);

// A difference of two angles in degrees, brought to -180..180.
double gf_angleDifferenceDeg(double aDeg, double bDeg);

}  // namespace qhv
