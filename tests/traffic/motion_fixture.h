// Helpers of the motion tests: a live aircraft of a size class with the
// class's unvaried rates, positions north and east of a point, and the
// client events the motion queued.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "aircraft/aircraft_records.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/park_airport_state.h"
#include "aircraft/traffic_state.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "simlink/sim_calls.h"
#include "support/failing_sim_calls.h"
#include "support/testsupport.h"
#include "traffic/motion_common.h"

namespace qhv::test {

inline constexpr double ORIGIN_LAT = 33.94;
inline constexpr double ORIGIN_LON = -118.40;

// A live aircraft of CLASS, active, object id 321, at the origin heading
// north, with the class's rates (pitches unvaried).
inline LiveAircraft motionAircraft(SizeClass sizeClass, double halfSpanNm = 0.01) {
  LiveAircraft a;
  const auto& rates = gf_sizeClassConstants(sizeClass);
  a.sizeClass = sizeClass;
  a.halfSpan = halfSpanNm;
  a.callsign = "TST123";
  a.airline = "TST";
  a.type = "B738";
  a.hexid = 0xABCDEF;
  a.objectId = 321;
  a.simState = SimState::active;
  a.rotationPitch = rates.rotationPitchDeg * DEG_TO_RAD;
  a.climbPitch = rates.climbPitchDeg * DEG_TO_RAD;
  a.baseTurnRate = rates.baseTurnRateDegPerTick * DEG_TO_RAD;
  a.turnRate = a.baseTurnRate;
  a.flareTicks = rates.flareTicks;
  a.groundEaseTicks = rates.groundEaseTicks;
  a.rotationTicks = rates.rotationTicks;
  a.climbPitchTicks = rates.climbPitchTicks;
  a.maxClimbStep = rates.maxClimbStepFtPerTick;
  a.standSpeed = rates.standSpeedKt;
  a.throttleLevel = 0;
  a.flapsLevel = 0;
  a.latitude = ORIGIN_LAT;
  a.longitude = ORIGIN_LON;
  return a;
}

// The point NORTH_M north and EAST_M east of the origin.
inline LatLon offsetPoint(double northM, double eastM) {
  return {ORIGIN_LAT + northM / 1852.0 / 60.0,
          ORIGIN_LON + eastM / 1852.0 / 60.0 / std::cos(ORIGIN_LAT * DEG_TO_RAD)};
}

// A reported position at the point, at SPEED_KT and ALTITUDE_FT, due at DUE.
inline PositionReport report(const LatLon& at, double speedKt, int32_t due, double altitudeFt = 0,
                             double verticalSpeedFpm = 0) {
  PositionReport p{};
  p.latitude = at.lat;
  p.longitude = at.lon;
  p.groundSpeed = speedKt;
  p.trueAirspeed = speedKt;
  p.altitude = altitudeFt;
  p.verticalSpeed = verticalSpeedFpm;
  p.airborne = altitudeFt > 0;
  p.dueTick = due;
  return p;
}

inline double distanceM(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * 1852.0; }

inline double bearingDeg(const LatLon& a, const LatLon& b) { return gf_bearing(a, b) * RAD_TO_DEG; }

// How far apart two directions in degrees are, 0..180.
inline double angleOffDeg(double aDeg, double bDeg) { return std::abs(std::remainder(aDeg - bDeg, 360.0)); }

// Records the lever writes (definition 401) of the motion.
class LeverCalls : public FailingSimCalls {
 public:
  bool setLevers(int32_t objectId, const std::array<double, 3>& values) override {
    levers.push_back({objectId, values});
    return true;
  }
  struct Write {
    int32_t objectId;
    std::array<double, 3> values;
  };
  std::vector<Write> levers;
};

// A log in a temp folder, empty work queues, no park airport and no stands,
// and a recorder for the SimConnect calls.
class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_openLogAt(dir / "Log.txt");
    gf_setSimConnectCalls(&calls);
  }
  void TearDown() override {
    gf_setSimConnectCalls(nullptr);
    gf_closeLog();
  }
  std::vector<ClientEvent> clientEvents() {
    std::lock_guard lock(simConnectMutex);
    return gf_simWorkQueues().clientEvents;
  }
  void clearClientEvents() {
    std::lock_guard lock(simConnectMutex);
    gf_simWorkQueues().clientEvents.clear();
  }
  std::size_t countOf(SimClientEvent id) {
    std::size_t n = 0;
    for (const auto& e : clientEvents()) n += e.eventId == id;
    return n;
  }
  std::size_t countOf(SimClientEvent id, int32_t data) {
    std::size_t n = 0;
    for (const auto& e : clientEvents()) n += e.eventId == id && e.data == data;
    return n;
  }
  std::string logText() {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }

  TempDir dir;
  LeverCalls calls;
  TrafficState traffic;
};

}  // namespace qhv::test
