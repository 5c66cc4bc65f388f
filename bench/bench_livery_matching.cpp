// The livery matching runs for every aircraft that is spawned: its cost over
// an index of a large installation (20000 liveries, 4096 of them special),
// for a match at the airline's own type and for one that walks the cascade
// down to any airline's livery of the type.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/parameter_catalogue.h"
#include "foundation/settings_store.h"
#include "liveries/livery_data.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_matching.h"
#include "liveries/regcode_processing.h"

namespace qhv {
namespace {

constexpr int AIRLINES = 500;
constexpr int TYPES = 10;
constexpr int TITLES_PER_TYPE = 4;
constexpr int SPECIAL_TITLES = 4096;

std::string lf_airline(int i) { return fmt::format("A{:02}", i); }
std::string lf_type(int i) { return fmt::format("T{:03}", i); }

// Builds the index once, in a scratch folder, with the settings that keep it
// from touching the user's files.
void lf_buildIndex() {
  static bool built = false;
  if (built) return;
  built = true;
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "qhv_bench_livery_matching";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  gf_setDataFolder(scratch);
  LOG.value = false;
  HELICOPTERS.value = false;
  HIGH_PERF_AIRCRAFT.value = false;
  RANDOM.value = true;

  for (int a = 0; a < AIRLINES; ++a) {
    for (int t = 0; t < TYPES; ++t) {
      for (int n = 0; n < TITLES_PER_TYPE; ++n) {
        liveriesList.push_back(
            {lf_airline(a), lf_type(t), fmt::format("{} {} livery {}", lf_airline(a), lf_type(t), n), "", 0, n == 3});
      }
    }
  }
  liveriesList.sort(LiveryOrder{});
  gf_indexLiveriesList();
  std::vector<RegcodeEntry> specials;
  for (int i = 0; i < SPECIAL_TITLES; ++i) {
    const int a = i % AIRLINES;
    const int t = (i / AIRLINES) % TYPES;
    const int n = i / (AIRLINES * TYPES);
    specials.push_back(
        {fmt::format("{} {} livery {}", lf_airline(a), lf_type(t), n), {fmt::format("R{:05}", i)}, true});
  }
  lf_mergeRegcodes(specials);
}

AircraftData lf_aircraft(const std::string& airline, const std::string& type) {
  AircraftData aircraft;
  aircraft.airline = airline;
  aircraft.type = type;
  aircraft.sizeClass = SizeClass::Light;
  return aircraft;
}

void BM_MatchAirlineAndType(benchmark::State& state) {
  lf_buildIndex();
  int i = 0;
  for (auto _ : state) {
    AircraftData aircraft = lf_aircraft(lf_airline(i % AIRLINES), lf_type(i % TYPES));
    matchLivery(aircraft, {});
    benchmark::DoNotOptimize(aircraft.liveryTitle);
    ++i;
  }
}
BENCHMARK(BM_MatchAirlineAndType);

void BM_MatchAnyAirline(benchmark::State& state) {
  lf_buildIndex();
  int i = 0;
  for (auto _ : state) {
    AircraftData aircraft = lf_aircraft("QQQ", lf_type(i % TYPES));
    aircraft.cargo = i % 2 == 0;
    matchLivery(aircraft, {});
    benchmark::DoNotOptimize(aircraft.liveryTitle);
    ++i;
  }
}
BENCHMARK(BM_MatchAnyAirline);

}  // namespace
}  // namespace qhv
