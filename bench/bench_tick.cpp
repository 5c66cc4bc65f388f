// The whole engine tick with 50, 200 and 500 active live aircraft moving in
// the phases of a busy airport, against simulator calls that answer at once
// in this process. Of every 50 aircraft 25 fly (turning, at 250 kt), 12 taxi
// along zigzag paths with curves, 4 push back from their stands, 4 drive
// onto a stand, 3 roll and take off, 1 flares and 1 rolls out after its
// touchdown: at 500, 200 on the ground and 50 in take-off or landing. Each
// aircraft follows a stream of reports whose segments start at staggered
// ticks; one whose phase is over gets a fresh stream of its kind between two
// ticks, outside the measured time, so the mix holds for the whole run.
// Reports the mean, p99 and maximum tick time, the heap allocations per tick
// and the warnings the engine logged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "aircraft/park_airport_state.h"
#include "aircraft/sim_events.h"
#include "aircraft/sim_work_queues.h"
#include "aircraft/size_class.h"
#include "aircraft/traffic_state.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "simlink/sim_calls.h"
#include "traffic/ground_paths.h"
#include "traffic/traffic_engine.h"

// The replaced global new and delete pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qhv {
namespace {

// The calls of the tick's aircraft succeed at once, as a simulator link in
// this process would; the rest fail, as on no connection.
class InstantCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t) override { return true; }
  bool requestStaticCg(int32_t) override { return true; }
  bool requestUserTitle() override { return false; }
  bool requestUserModel() override { return false; }
  bool requestUserOnGroundEverySecond() override { return false; }
  bool requestUserPosition() override { return true; }
  bool setFlightPlan(int32_t, const std::string&) override { return false; }
  bool setPosition(const PositionUpdate&) override { return false; }
  bool setLevers(int32_t, const std::array<double, 3>&) override { return true; }
  bool transmitEvent(const ClientEvent&) override { return true; }
  bool createAircraft(const CreationRequest&) override { return false; }
  bool lastSentPacketId(uint32_t&) override { return false; }
  bool releaseControl(int32_t) override { return false; }
  bool removeObject(int32_t) override { return false; }
};

enum class Kind { flying, taxi, pushback, standDrive, takeOff, flare, rollout };

// One block of 50 aircraft.
constexpr struct {
  Kind kind;
  int count;
} MIX[] = {{Kind::flying, 25}, {Kind::taxi, 12},   {Kind::pushback, 4}, {Kind::standDrive, 4},
           {Kind::takeOff, 3},  {Kind::flare, 1}, {Kind::rollout, 1}};
constexpr int BLOCK = 50;
constexpr int32_t STREAM_REPORTS = 40;
constexpr double M_PER_NM = 1852.0;
constexpr double FT_PER_M = 3.28084;

Kind lf_kindOf(int index) {
  int slot = index % BLOCK;
  for (const auto& m : MIX) {
    if (slot < m.count) return m.kind;
    slot -= m.count;
  }
  return Kind::flying;
}

LatLon lf_ahead(const LatLon& from, double headingDeg, double metres) {
  return gf_destinationPoint(from, headingDeg * DEG_TO_RAD, metres * FT_PER_M);
}

PositionReport lf_report(const LatLon& at, double speedKt, int32_t due, double altitudeFt = 0,
                         double verticalSpeedFpm = 0) {
  PositionReport p;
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

// Every aircraft has a place of its own, 1.1 km apart, so that no two meet.
LatLon lf_home(int index) { return {36.0 + (index / 25) * 0.01, -115.0 + (index % 25) * 0.0125}; }

// A Large aircraft at AT heading HEADING_DEG with the class's rates, active in the simulator.
LiveAircraft lf_aircraft(int index, const LatLon& at, double headingDeg) {
  LiveAircraft a;
  const auto& rates = gf_sizeClassConstants(SizeClass::Large);
  a.sizeClass = SizeClass::Large;
  a.halfSpan = 0.0097;
  a.callsign = "BNC" + std::to_string(index);
  a.airline = "BNC";
  a.type = "B738";
  a.hexid = 0x400000 + static_cast<uint32_t>(index);
  a.objectId = 100 + index;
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
  a.staticCgHeight = 8;
  a.staticPitch = 0.5 * DEG_TO_RAD;
  a.latitude = at.lat;
  a.longitude = at.lon;
  a.heading = headingDeg * DEG_TO_RAD;
  a.targetHeading = a.heading;
  return a;
}

// A path from the aircraft's place: each report SECONDS after the one before
// at SPEED_KT, turning by TURN_DEG(k) at report k.
template <typename Turn>
void lf_path(LiveAircraft& a, int32_t firstDue, int32_t seconds, double speedKt, double altitudeFt,
             double verticalSpeedFpm, Turn turnDeg) {
  LatLon at{a.latitude, a.longitude};
  double headingDeg = a.heading * RAD_TO_DEG;
  for (int32_t k = 0; k < STREAM_REPORTS; ++k) {
    const double altitude = std::max(0.0, altitudeFt + verticalSpeedFpm * seconds * k / 60.0);
    a.positions.push_back(lf_report(at, speedKt, firstDue + k * seconds * 100, altitude, verticalSpeedFpm));
    headingDeg += turnDeg(k);
    at = lf_ahead(at, headingDeg, speedKt * seconds / 3600.0 * M_PER_NM);
  }
}

// A fresh aircraft of the index's kind whose first segment starts at a tick
// of its own within the next 5 s.
LiveAircraft lf_make(int index, int32_t tick) {
  const Kind kind = lf_kindOf(index);
  const LatLon home = lf_home(index);
  const double headingDeg = (index * 47) % 360;
  const int32_t firstDue = tick + 1 + (index * 37) % 500;
  LiveAircraft a = lf_aircraft(index, home, headingDeg);
  switch (kind) {
    case Kind::flying:
      a.altitude = 5000 + (index % 20) * 500.0;
      a.aboveGround = a.altitude;
      a.phase = FlightPhase::flying;
      lf_path(a, firstDue, 5, 250, a.altitude, 0, [](int32_t k) { return k % 8 < 4 ? 3.0 : -3.0; });
      break;
    case Kind::taxi:
      a.onGround = true;
      a.phase = FlightPhase::taxi;
      lf_path(a, firstDue, 3, 15, 0, 0, [](int32_t k) { return k % 5 == 4 ? 90.0 : (k % 2 ? 30.0 : -30.0); });
      break;
    case Kind::pushback: {
      // On its stand, leaving it backwards: the reports that follow lie behind it.
      a.onGround = true;
      a.phase = FlightPhase::parked;
      a.leaveStand = true;
      Stand* stand = gf_parkAirport().standByNumber(index + 1);
      a.standNumber = stand->number;
      a.standLatitude = stand->latitude;
      a.standLongitude = stand->longitude;
      a.standHeading = stand->heading;
      a.positions.push_back(lf_report(home, 0, firstDue));
      a.latitude = home.lat;
      a.longitude = home.lon;
      LiveAircraft behind = lf_aircraft(index, lf_ahead(home, headingDeg + 180, 120), headingDeg + 90);
      lf_path(behind, firstDue + 3000, 3, 10, 0, 0, [](int32_t k) { return k % 2 ? 20.0 : -20.0; });
      for (auto& p : behind.positions) a.positions.push_back(p);
      break;
    }
    case Kind::standDrive: {
      // 150 m short of its stand, driving onto it.
      a.onGround = true;
      a.phase = FlightPhase::parking;
      const Stand* stand = gf_parkAirport().standByNumber(index + 1);
      const LatLon from = lf_ahead(home, headingDeg + 180, 150);
      a.latitude = from.lat;
      a.longitude = from.lon;
      a.standNumber = stand->number;
      a.positions.push_back(lf_report(from, 4, firstDue));
      drive2Stand(a, *stand);
      break;
    }
    case Kind::takeOff:
      // Rolling on the runway; the reports ahead are airborne and fast.
      a.onGround = true;
      a.phase = FlightPhase::taxi;
      a.takeOffMode = true;
      a.positions.push_back(lf_report(home, 50, firstDue));
      a.positions.push_back(lf_report(lf_ahead(home, headingDeg, 300), 140, firstDue + 500, 50, 200));
      a.positions.push_back(lf_report(lf_ahead(home, headingDeg, 800), 150, firstDue + 1000, 150, 200));
      {
        LiveAircraft climb = lf_aircraft(index, lf_ahead(home, headingDeg, 1300), headingDeg);
        lf_path(climb, firstDue + 1500, 5, 160, 300, 2000, [](int32_t) { return 0.0; });
        for (auto& p : climb.positions) a.positions.push_back(p);
      }
      break;
    case Kind::flare:
      // On the final approach 150 to 400 ft above the runway, descending at
      // 700 ft/min to its touchdown, then slowing.
      a.altitude = 150 + (index * 13) % 250;
      a.aboveGround = a.altitude;
      a.landing = true;
      a.phase = FlightPhase::flying;
      a.throttleLevel = 1;
      lf_path(a, firstDue, 2, 140, a.altitude, -700, [](int32_t) { return 0.0; });
      for (auto& p : a.positions)
        if (!p.airborne) p.groundSpeed = std::max(20.0, 140.0 - 5.0 * (p.dueTick - firstDue) / 200.0);
      break;
    case Kind::rollout:
      // Just touched down, slowing along the runway.
      a.onGround = true;
      a.phase = FlightPhase::taxi;
      a.landing = true;
      a.rollout = true;
      a.landedHere = true;
      a.touchdownHeading = a.heading;
      a.flapsLevel = 3;
      // It turns off the runway after 75 s.
      lf_path(a, firstDue, 3, 120, 0, 0, [](int32_t k) { return k == 25 ? 40.0 : 0.0; });
      for (int32_t k = 0; k < STREAM_REPORTS; ++k) a.positions[k].groundSpeed = std::max(20.0, 120.0 - 5.0 * k);
      break;
  }
  return a;
}

// Whether the aircraft's phase is over (or its stream nearly so).
bool lf_done(const LiveAircraft& a, Kind kind) {
  if (a.simState != SimState::active || a.erase || a.withdrawn) return true;
  if (kind == Kind::standDrive) return a.phase != FlightPhase::parking;
  if (a.positions.size() < 3) return true;
  switch (kind) {
    case Kind::pushback:
      return a.phase != FlightPhase::parked && a.phase != FlightPhase::pushing_back &&
             a.phase != FlightPhase::pushed_back;
    case Kind::takeOff: return a.phase == FlightPhase::flying;
    case Kind::flare: return a.onGround && !a.rollout;
    case Kind::rollout: return !a.rollout;
    default: return false;
  }
}

// What the simulator answers the tick's nearby-aircraft request with (every
// 100 ticks, every 20 during a flare): each aircraft's height above the
// ground, which lies at sea level, and whether it stands on it; a descending
// aircraft is on the ground once it is down to its static CG height.
void lf_simulatorAnswers(const TrafficState& traffic) {
  const int32_t tick = traffic.tickCount.load();
  if (tick % (traffic.flareActive ? 20 : 100) != 0) return;
  for (const auto& a : traffic.liveAircraft) {
    if (a.simState != SimState::active || a.altitude > 2500) continue;
    const bool onGround = a.onGround || (a.phase != FlightPhase::take_off && a.altitude <= a.staticCgHeight);
    gf_appendSimEvent({a.objectId, onGround ? 1u : 0u, 0, SimEventKind::ground_data, 0.0,
                       onGround ? 0.0 : a.altitude});
  }
}

// Fresh aircraft in place of those whose phase is over, and of those the tick took out.
void lf_refill(TrafficState& traffic, int count) {
  const int32_t tick = traffic.tickCount.load();
  for (auto& a : traffic.liveAircraft) {
    const int index = static_cast<int>(a.hexid - 0x400000);
    if (lf_done(a, lf_kindOf(index))) a = lf_make(index, tick);
  }
  for (int index = static_cast<int>(traffic.liveAircraft.size()); index < count; ++index)
    traffic.liveAircraft.push_back(lf_make(index, tick));
}

// One stand under every aircraft's place, heading its way.
void lf_stands(int count) {
  auto& stands = gf_parkAirport().parkStands;
  stands.clear();
  for (int index = 0; index < count; ++index) {
    const LatLon home = lf_home(index);
    stands.emplace_back("S" + std::to_string(index), std::vector<StandOption>{}, home.lat, home.lon,
                        ((index * 47) % 360) * DEG_TO_RAD, 25.0, false, false, false);
    stands.back().number = index + 1;
  }
}

void BM_Tick(benchmark::State& state) {
  static InstantCalls calls;
  const auto logPath = std::filesystem::temp_directory_path() / "qhv_bench_tick_log.txt";
  gf_openLogAt(logPath);
  gf_setSimConnectCalls(&calls);
  const int count = static_cast<int>(state.range(0));
  TrafficState traffic;
  reserveTrafficVectors(traffic);
  traffic.tickCount = 100000;
  lf_stands(count);
  traffic.liveAircraft.clear();
  lf_refill(traffic, count);
  for (int i = 0; i < 1000; ++i) {  // the queues reach their sizes
    gf_trafficTick(traffic);
    lf_simulatorAnswers(traffic);
    lf_refill(traffic, count);
  }
  std::vector<double> micros;
  micros.reserve(1 << 20);
  long made = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    gf_trafficTick(traffic);
    const auto end = std::chrono::steady_clock::now();
    made += allocations.load() - before;
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    lf_simulatorAnswers(traffic);
    lf_refill(traffic, count);
    // The SimClient thread's side: the positions handed over are sent.
    std::lock_guard lock(simConnectMutex);
    gf_simWorkQueues().clear();
  }
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double m : micros) sum += m;
  state.counters["mean_us"] = micros.empty() ? 0 : sum / micros.size();
  state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.empty() ? 0 : micros.back();
  state.counters["allocs_per_tick"] = micros.empty() ? 0 : static_cast<double>(made) / micros.size();
  gf_setSimConnectCalls(nullptr);
  gf_closeLog();
  std::ifstream log(logPath);
  state.counters["log_lines"] =
      static_cast<double>(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
  gf_parkAirport().parkStands.clear();
}
BENCHMARK(BM_Tick)->Arg(50)->Arg(200)->Arg(500)->Iterations(20000);

}  // namespace
}  // namespace qhv
