// The whole engine tick with 50, 200 and 500 active live aircraft in mixed
// phases and streams of 20 to 200 positions, against simulator calls that
// answer at once in this process. Reports the mean, p99 and maximum tick time
// and the heap allocations per tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "aircraft/traffic_state.h"
#include "simlink/sim_calls.h"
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

// Every call succeeds at once, as a simulator link in this process would.
class InstantCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t) override { return true; }
  bool requestUserPosition() override { return true; }
  bool requestStaticCg(int32_t) override { return true; }
  bool transmitEvent(const ClientEvent&) override { return true; }
};

constexpr FlightPhase PHASES[] = {FlightPhase::flying, FlightPhase::taxi, FlightPhase::parked, FlightPhase::take_off,
                                  FlightPhase::flying};

void lf_fill(TrafficState& traffic, int count) {
  traffic.liveAircraft.clear();
  traffic.liveAircraft.reserve(512);
  for (int i = 0; i < count; ++i) {
    AircraftIdentity identity;
    identity.callsign = "BNC" + std::to_string(i);
    PositionReport first;
    first.latitude = 36 + i * 0.001;
    first.longitude = -115;
    first.airborne = PHASES[i % 5] == FlightPhase::flying;
    first.dueTick = 1'000'000'000;  // not due within the run
    LiveAircraft a(AircraftData(std::move(identity), SizeClass::Large, 0.018), first, 0);
    const int streamLength = 20 + (i * 37) % 181;  // 20..200
    for (int k = 1; k < streamLength; ++k) {
      PositionReport p = first;
      p.latitude += k * 0.0001;
      p.dueTick += k * 100;
      a.positions.push_back(p);
    }
    a.hexid = 0x400000 + static_cast<uint32_t>(i);
    a.objectId = 100 + i;
    a.simState = SimState::active;
    a.phase = PHASES[i % 5];
    traffic.liveAircraft.push_back(std::move(a));
  }
}

void BM_Tick(benchmark::State& state) {
  static InstantCalls calls;
  gf_setSimConnectCalls(&calls);
  TrafficState traffic;
  reserveTrafficVectors(traffic);
  lf_fill(traffic, static_cast<int>(state.range(0)));
  for (int i = 0; i < 1000; ++i) gf_trafficTick(traffic);  // the queues reach their sizes
  std::vector<double> micros;
  micros.reserve(1 << 20);
  const long before = allocations.load();
  long ticks = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    gf_trafficTick(traffic);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    ++ticks;
  }
  const long made = allocations.load() - before - (micros.capacity() > (1u << 20) ? 1 : 0);
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double m : micros) sum += m;
  state.counters["mean_us"] = micros.empty() ? 0 : sum / micros.size();
  state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.empty() ? 0 : micros.back();
  state.counters["allocs_per_tick"] = ticks ? static_cast<double>(made) / ticks : 0;
  gf_setSimConnectCalls(nullptr);
}
BENCHMARK(BM_Tick)->Arg(50)->Arg(200)->Arg(500)->Iterations(20000);

}  // namespace
}  // namespace qhv
