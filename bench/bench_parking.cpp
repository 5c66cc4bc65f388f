// The static parking on the control thread, between two 10 ms steps: the
// full calculation and one parking adjustment for a 300-stand airport with
// 100 uses per stand, WEEK and PARK_SOFT on, 100 static aircraft and 200
// callsigns from the feed, RANDOM off.
#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "foundation/parameter_catalogue.h"
#include "parking/static_parking.h"

namespace qhv {
namespace {

constexpr int STAND_COUNT = 300;
constexpr int OPTIONS_PER_STAND = 100;
// The statics take stands 0, 3, 6 and so on by index, so three times this count must not exceed
// STAND_COUNT: the last one, 99, sits at index 297 of 300.
constexpr int STATIC_COUNT = 100;
constexpr int FEED_CALLSIGNS = 200;
// Tuesday 15 December 2026, 10:00 UTC.
constexpr double TUESDAY_10_00_S = 1797328800.0;

// The prepared input, built once per benchmark run. Each iteration works on its own copy, so
// changes made by one calculation do not reach the next.
struct Airport {
  std::vector<Stand> stands;
  std::vector<StaticAircraft> statics;
  std::unordered_set<std::string> feed;
};

Airport makeAirport() {
  Airport airport;
  // The fixed seed, with plain remainders instead of library distributions, gives the same airport
  // on each run, which keeps timings comparable.
  std::mt19937 random(7);
  for (int s = 0; s < STAND_COUNT; ++s) {
    std::vector<StandOption> options;
    for (int o = 0; o < OPTIONS_PER_STAND; ++o) {
      StandOption option;
      option.registration = fmt::format("PH-{:03}{:02}", s, o);
      // Numbers run on across stands, so callsigns are unique, and each coupled callsign is that
      // of the next option: option 99 of index 2 is KLM299 coupled with KLM300, the first option
      // of index 3.
      option.callsign = fmt::format("KLM{}", s * OPTIONS_PER_STAND + o);
      option.coupledCallsign = fmt::format("KLM{}", s * OPTIONS_PER_STAND + o + 1);
      option.airline = "KLM";
      option.type = "B738";
      option.weekday = static_cast<int32_t>(random() % 7) + 1;
      // The start is at most 45, so the three consecutive slots end at 47 at the latest.
      const auto start = static_cast<int32_t>(random() % 46);
      for (int32_t slot = start; slot < start + 3; ++slot) option.slots.set(static_cast<std::size_t>(slot));
      option.number = o + 1;
      option.source = OPTION_SOURCE_BASE;
      option.real = random() % 4 == 0 ? 0 : 1;
      options.push_back(std::move(option));
    }
    // Rows of stands 60 m apart, each next to the one before it.
    airport.stands.emplace_back(fmt::format("S{}", s), std::move(options), 33.94 + (s / 20) * 0.001,
                                -118.40 + (s % 20) * 0.00065, 0.0, 20.0, false, false, false);
    // Taken again for each stand, because the next emplace_back may move the vector's elements and
    // leave an older reference dangling.
    Stand& stand = airport.stands.back();
    stand.number = s + 1;
    // Stand numbers are index plus one, and a neighbour pair is entered on both sides. For s = 21,
    // stand 22 gets neighbour 21 and stand 21 gets 22; s = 20 starts a new row and has none before
    // it.
    if (s % 20 != 0) {
      stand.adjacent.push_back(s);
      airport.stands[static_cast<std::size_t>(s - 1)].adjacent.push_back(s + 1);
    }
  }
  for (int i = 0; i < STATIC_COUNT; ++i) {
    StaticAircraft aircraft;
    const int s = i * 3;
    // Callsign and registration match option 0 of the same stand: s = 3 gives KLM300* with KLM300
    // and PH-00300.
    aircraft.callsign = fmt::format("KLM{}*", s * OPTIONS_PER_STAND);
    aircraft.coupledCallsign1 = fmt::format("KLM{}", s * OPTIONS_PER_STAND);
    aircraft.airline = "KLM";
    aircraft.type = "B738";
    aircraft.registration = fmt::format("PH-{:03}00", s);
    aircraft.standNumber = s + 1;
    aircraft.standLatitude = airport.stands[static_cast<std::size_t>(s)].latitude;
    aircraft.standLongitude = airport.stands[static_cast<std::size_t>(s)].longitude;
    aircraft.arrival = {2, 18};
    aircraft.simState = SimState::active;
    aircraft.objectId = 1000 + i;
    aircraft.hexid = static_cast<uint32_t>(i + 1);
    airport.statics.push_back(std::move(aircraft));
  }
  // The step of 97 spreads the callsigns over the stands, up to KLM19303, and each belongs to an
  // option. Only KLM0 is also the coupled callsign of a static aircraft.
  for (int i = 0; i < FEED_CALLSIGNS; ++i) airport.feed.insert(fmt::format("KLM{}", i * 97));
  return airport;
}

ParkingSettings benchSettings() {
  ParkingSettings settings;
  settings.parkingPercentage = 30;
  settings.week = true;
  settings.parkSoft = true;
  settings.random = false;
  return settings;
}

void BM_fullCalculation(benchmark::State& state) {
  // The global parameter is separate from settings.random, so both are switched off.
  RANDOM.value = false;
  const Airport original = makeAirport();
  const ParkingSettings settings = benchSettings();
  for (auto _ : state) {
    // Copying 30,000 options and setting up the scene would distort the result, so the clock
    // stands still until the call.
    state.PauseTiming();
    Airport airport = original;
    TrafficState traffic;
    traffic.staticAircraft = airport.statics;
    ParkingScene scene{airport.stands, traffic};
    StaticParking parking;
    state.ResumeTiming();
    parking.calcStaticParking(scene, settings, TUESDAY_10_00_S, airport.feed, {});
    benchmark::DoNotOptimize(parking.parkCandidates.data());
  }
}
BENCHMARK(BM_fullCalculation)->Unit(benchmark::kMillisecond);

void BM_oneAdjustment(benchmark::State& state) {
  RANDOM.value = false;
  const Airport original = makeAirport();
  const ParkingSettings settings = benchSettings();
  for (auto _ : state) {
    state.PauseTiming();
    Airport airport = original;
    TrafficState traffic;
    traffic.staticAircraft = airport.statics;
    ParkingScene scene{airport.stands, traffic};
    StaticParking parking;
    // The adjustment starts from a new StaticParking without a full calculation before it, so this
    // index is set by hand.
    parking.realFitIndex = 4;
    state.ResumeTiming();
    // 1200 seconds later is 10:20 UTC on the same Tuesday.
    parking.adjustParking(scene, settings, TUESDAY_10_00_S + 1200, airport.feed, {});
    benchmark::DoNotOptimize(parking.parkCandidates.data());
  }
}
BENCHMARK(BM_oneAdjustment)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qhv
