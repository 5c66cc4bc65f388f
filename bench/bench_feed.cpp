// Speed of the traffic line rules (the Traffic Reader's processLineSub with
// the split before it): lines per second, and heap allocations per line,
// counted by replacing the global operator new. The engine's take runs in
// the loop as in the program, so the queue stays short.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "feed/traffic_reader.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// The replaced new and delete pair malloc with free; g++ cannot see that
// once it inlines them and warns about a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace qhv {
namespace {

// Lines as RealTraffic sends them near Las Vegas: airborne, on the ground at
// the park airport, out of range, and filtered by type.
const std::vector<std::string> acceptedLines = {
    "RTTFC,531899754,35.9835,-114.9666,30000,0,1,247,413,UAL310,B738,N76517,ORD,LAX,1700000000.5,,,adsb_icao,,,"
    "452,,,-2.5,,245.3,,,A3",
    "RTTFC,531928160,36.1589,-115.0726,2875,128,1,269,129,N220SH,EC30,N220SH,null,null,1700000000.6,,,adsb_icao,,,"
    "-1,,,-1,,270,,,A7",
    "RTTFC,531875164,36.0737,-115.1523,0,0,1,278,41,UAL2138,B739,N67846,EWR,LAS,1700000000.7,,,adsb_icao,,,-1,,,-1,,"
    "278,,,A3",
    "RTTFC,531925258,35.9200,-115.8880,20575,1984,1,310,395,NKS260,A320,N614NK,LAS,PDX,1700000000.8,,,,,,-1,,,-1,,"
    ",,,",
};
const std::vector<std::string> mixedLines = {
    acceptedLines[0],
    acceptedLines[2],
    // Out of range.
    "RTTFC,531839343,38.3928,-114.1278,38000,0,1,202,411,BAW283,B744,G-BYGF,LHR,LAX,1700000000.9,,,,,,-1,,,-1,,,,,A5",
    // A glider.
    "RTTFC,531931899,36.0000,-115.2000,6800,3584,1,219,72,D-KABC,GLID,D-KABC,,,1700000001.0,,,,,,-1,,,-1,,,,,B1",
    // Too few fields.
    "AITFC,531931910,36.0804,-115.1388,0,0,1,345,0,,E75S,N605CZ,LAS,",
};

void lf_runLines(benchmark::State& state, const std::vector<std::string>& linesIn) {
  TrafficQueue queue;
  TrafficReader reader(queue);
  reader.setReferencePosition({36.08, -115.15});
  reader.setParkAirport(ParkAirportPoint{{36.08, -115.15}, 2181});
  reader.setReferenceElevation(2181.0);
  queue.setIntakeEnabled(true);
  size_t next = 0;
  uint64_t accepted = 0;
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    reader.deliver(linesIn[next]);
    next = next + 1 == linesIn.size() ? 0 : next + 1;
    accepted += queue.take(2, [](TrafficReport&& report) { benchmark::DoNotOptimize(report.hexid); });
  }
  const double lines = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_line"] = static_cast<double>(allocations.load() - before) / lines;
  state.counters["accepted_share"] = static_cast<double>(accepted) / lines;
}

void BM_processLineSub_accepted(benchmark::State& state) { lf_runLines(state, acceptedLines); }
void BM_processLineSub_mixed(benchmark::State& state) { lf_runLines(state, mixedLines); }

BENCHMARK(BM_processLineSub_accepted);
BENCHMARK(BM_processLineSub_mixed);

}  // namespace
}  // namespace qhv
