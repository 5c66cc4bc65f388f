// The stands of the park airport on the control thread: reading a 300-stand
// stand file with 100 uses per stand and a learned file of 5,000 uses laid
// over it (goal: under 20 ms, the reading runs between two 10 ms steps), and
// the stand questions of the traffic engine over 500 stands (goal: under
// 20 us each): the free stand for a parking aircraft and the stand under a
// position.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "foundation/parameter_catalogue.h"
#include "parking/park_airport_reading.h"
#include "parking/stand_choice.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

constexpr int FILE_STANDS = 300;
constexpr int USES_PER_STAND = 100;
constexpr int LEARNED_USES = 5000;
constexpr int CHOICE_STANDS = 500;
constexpr double BASE_LAT = 52.30;
constexpr double BASE_LON = 4.76;
const std::string meta =
    "<meta>\n  <info name=\"author\" value=\"Quillhaven_P3D\" />\n  <info name=\"version\" value=\"1.0.0\" />\n"
    "  <info name=\"date\" value=\"bench\" />\n</meta>\n";

// Stand I of a grid of stands 60 m apart.
double lf_lat(int i) { return BASE_LAT + (i / 20) * 0.00054; }
double lf_lon(int i) { return BASE_LON + (i % 20) * 0.00088; }

// A folder with airports/my_thirdparty/BNCH.xml and its learned file.
class StandFiles {
 public:
  StandFiles() {
    char pattern[] = "/tmp/qhv-bench-stands-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "airports" / "my_thirdparty");
    fs::create_directories(root_ / "airports" / "learned" / "thirdparty" / "Bench Dev");
    std::ofstream base(root_ / "airports" / "my_thirdparty" / "BNCH.xml");
    base << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << meta
         << "<parameters>\n  <parameter name=\"airport_name\" value=\"Bench Field\" />\n"
            "  <parameter name=\"publisher\" value=\"Bench Dev\" />\n  <parameter name=\"altitude\" value=\"-11\" />\n"
            "  <parameter name=\"Qf_real\" value=\"60\" />\n  <parameter name=\"Qf_soft\" value=\"10\" />\n"
            "</parameters>\n<parkpositions>\n";
    for (int s = 0; s < FILE_STANDS; ++s) {
      base << fmt::format("  <parkpos id=\"G{}\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" heading=\"90.0\" "
                          "radius=\"{:.1f}\" cargo=\"false\" ramp=\"false\">\n",
                          s, lf_lat(s), lf_lon(s), 15.0 + s % 20);
      for (int o = 0; o < USES_PER_STAND; ++o)
        base << fmt::format("    <opt reg=\"PH-{:03}{:02}\" airl=\"KLM\" type=\"B738\" day=\"{}\" hh=\"{},{}\" "
                            "cs=\"KLM{}:KLM{}\" />\n",
                            s, o, o % 7 + 1, o % 40, o % 40 + 1, s * 100 + o, s * 100 + o + 1);
      base << "  </parkpos>\n";
    }
    base << "</parkpositions>\n";

    std::ofstream learned(root_ / "airports" / "learned" / "thirdparty" / "Bench Dev" / "BNCH.xml");
    learned << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << meta
            << "<parameters>\n  <parameter name=\"airport_name\" value=\"Bench Field\" />\n"
               "  <parameter name=\"publisher\" value=\"Bench Dev\" />\n  <parameter name=\"MAX_LIVE\" value=\"100\" />\n"
               "</parameters>\n<parkpositions>\n";
    constexpr int learnedStands = LEARNED_USES / USES_PER_STAND;
    for (int s = 0; s < learnedStands; ++s) {
      learned << fmt::format("  <parkpos id=\"G{}\" radius_change=\"true\" radius=\"30.0\">\n", s * 6);
      for (int o = 0; o < USES_PER_STAND; ++o)
        learned << fmt::format("    <opt reg=\"PH-{:03}{:02}\" airl=\"KLM\" type=\"B738\" day=\"{}\" hh=\"{}\" cs=\"KLM{}\" />\n",
                               s * 6, o, o % 7 + 1, 44 + o % 4, o);
      learned << "  </parkpos>\n";
    }
    learned << "</parkpositions>\n";
  }
  ~StandFiles() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

void BM_ReadApfWithLearnedOverlay(benchmark::State& run) {
  const StandFiles files;
  const fs::path previous = fs::current_path();
  fs::current_path(files.root());
  std::size_t options = 0;
  for (auto _ : run) {
    ParkAirportState state;
    state.currentParkAirport.code = "BNCH";
    const std::string result = gf_readApf("airports/my_thirdparty/BNCH.xml", state);
    if (!result.empty() || state.parkStands.size() != FILE_STANDS) run.SkipWithError(result.c_str());
    options = 0;
    for (const Stand& stand : state.parkStands) options += stand.options.size();
    benchmark::DoNotOptimize(state.parkStands.data());
  }
  run.counters["options"] = static_cast<double>(options);
  fs::current_path(previous);
  MAX_LIVE_SEL.value = MAX_LIVE_SEL.defaultValue;
}
BENCHMARK(BM_ReadApfWithLearnedOverlay)->Unit(benchmark::kMillisecond);

ParkAirportState lf_choiceAirport() {
  ParkAirportState state;
  for (int s = 0; s < CHOICE_STANDS; ++s) {
    state.parkStands.emplace_back(fmt::format("G{}", s), std::vector<StandOption>(3), lf_lat(s), lf_lon(s), 0.0,
                                  15.0 + s % 20, false, s % 10 == 0, false);
    state.parkStands.back().number = s + 1;
  }
  return state;
}

void BM_FindFreeStand(benchmark::State& run) {
  ParkAirportState state = lf_choiceAirport();
  AircraftData aircraft;
  aircraft.halfSpan = 17.9 * NM_PER_M;
  aircraft.sizeClass = SizeClass::Large;
  aircraft.callsign = "KLM1234";
  aircraft.airline = "KLM";
  aircraft.type = "B738";
  // Between stands in the middle of the grid, so that only the option search could find one.
  const LatLon between{lf_lat(250) + 0.00027, lf_lon(250) + 0.00044};
  for (auto _ : run) benchmark::DoNotOptimize(findFreeStand(state, between, aircraft, NEAR_STAND_RANGE_NM, true));
}
BENCHMARK(BM_FindFreeStand)->Unit(benchmark::kMicrosecond);

void BM_StandNameAt(benchmark::State& run) {
  ParkAirportState state = lf_choiceAirport();
  // Two positions taken in turn: every call misses the one-position cache.
  const LatLon positions[] = {{lf_lat(499), lf_lon(499)}, {lf_lat(0), lf_lon(0)}};
  int turn = 0;
  for (auto _ : run) benchmark::DoNotOptimize(gf_standNameAt(state, positions[turn ^= 1], true));
}
BENCHMARK(BM_StandNameAt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qhv
