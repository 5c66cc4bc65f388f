// Benchmarks of the liveries scan: the walk of a livery folder of thousands
// of generated aircraft.cfg files (each with its model, texture and
// flight-model files and four [fltsim.N] sections) with one worker and with
// one per hardware thread, beside the raw read of the same files (no
// processing) as its limit, and the reading of one such file on its own. The
// shipped aircraft database gives types and airlines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/scan_tasks.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_data.h"
#include "liveries/livery_scan.h"
#include "liveries/scan_reports.h"
#include "refdata/aircraft_database.h"

namespace {

namespace fs = std::filesystem;
using namespace qhv;

constexpr int SECTIONS_PER_FILE = 4;

fs::path lf_sourceDir() { return qhv::bench::gf_sourceDir(); }

// The shipped database as the process-wide one, read once; the working
// folder is a scratch folder (the read needs input/dbase.enc there).
const fs::path& lf_scratch() {
  static const fs::path dir = [] {
    const fs::path scratch = fs::temp_directory_path() / fmt::format("qhv-bench-liveries-{}", ::getpid());
    fs::create_directories(scratch / "input");
    fs::copy_file(lf_sourceDir() / "input" / "dbase.enc", scratch / "input" / "dbase.enc",
                  fs::copy_options::overwrite_existing);
    fs::current_path(scratch);
    gf_readDbase(gf_parseDataFileKey(defaultDataFileKeyHex));
    std::atexit([] {
      std::error_code ec;
      fs::current_path(fs::temp_directory_path(), ec);
      fs::remove_all(fs::temp_directory_path() / fmt::format("qhv-bench-liveries-{}", ::getpid()), ec);
    });
    return scratch;
  }();
  return dir;
}

void lf_write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One aircraft folder below root with its aircraft.cfg.
fs::path lf_makeAircraft(const fs::path& root, int number) {
  static const char* const types[] = {"A320", "B738", "A321", "B744"};
  static const char* const airlines[] = {"DLH", "BAW", "KLM", "AFR", "UAL"};
  const fs::path folder = root / fmt::format("group{:02}", number % 50) / fmt::format("aircraft{:05}", number);
  fs::create_directories(folder / "model");
  std::string cfg = "// generated\n[General]\natc_type=x\n";
  cfg += fmt::format("atc_model={}\n\n", types[number % 4]);
  for (int s = 0; s < SECTIONS_PER_FILE; ++s) {
    fs::create_directories(folder / fmt::format("texture.{}", s));
    cfg += fmt::format(
        "[fltsim.{0}]\ntitle=Generated {1} livery {0}\nsim=plane\nmodel=\ntexture={0}\natc_id=G-{1:05}{0}\n"
        "atc_airline=SOME\natc_parking_types=GATE,RAMP\natc_parking_codes={2}\nui_manufacturer=Maker\n"
        "ui_type=Type\nui_variation=Variation {0}\ndescription=A generated livery\n\n",
        s, number, airlines[(number + s) % 5]);
  }
  cfg += "[WEIGHT_AND_BALANCE]\nmax_gross_weight = 20450.0 // (pounds)\nempty_weight = 11700.0\n";
  lf_write(folder / "plane.air", "");
  lf_write(folder / "aircraft.cfg", cfg);
  return folder / "aircraft.cfg";
}

// A livery folder of count aircraft, made once per count.
const fs::path& lf_liveryFolder(int count) {
  static std::map<int, fs::path> folders;
  auto it = folders.find(count);
  if (it == folders.end()) {
    const fs::path root = lf_scratch() / fmt::format("liveries{}", count);
    for (int i = 0; i < count; ++i) lf_makeAircraft(root, i);
    it = folders.emplace(count, root).first;
  }
  return it->second;
}

// The scan's walk of a folder of COUNT aircraft with WORKERS workers.
void BM_LiveryFolderWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path& root = lf_liveryFolder(count);
  maxScanTasks = static_cast<int32_t>(state.range(1));
  inFlightTasks = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    lf_searchLiveriesInFolder(1, root);
    found = liveriesList.size();
    state.PauseTiming();
    liveriesList.clear();
    lf_clearScanLists();
    state.ResumeTiming();
  }
  if (found != static_cast<std::size_t>(count) * SECTIONS_PER_FILE) {
    state.SkipWithError(fmt::format("{} liveries found", found).c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["threads"] = maxScanTasks;
}

// The limit of the walk: the same walk with WORKERS workers whose file tasks
// only read the files whole, without any processing.
void BM_LiveryFolderRawRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path& root = lf_liveryFolder(count);
  maxScanTasks = static_cast<int32_t>(state.range(1));
  inFlightTasks = 0;
  std::atomic<int> read{0};
  FolderWalkOptions options;
  options.fileTask = [&read](int32_t, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text.empty()) ++read;
    return LiveryList{};
  };
  for (auto _ : state) {
    read = 0;
    lf_searchLiveriesInFolder(1, root, options);
  }
  if (read != count) state.SkipWithError(fmt::format("{} files read", read.load()).c_str());
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["threads"] = maxScanTasks;
}

void lf_walkArguments(benchmark::internal::Benchmark* bench) {
  for (const int workers : {1, static_cast<int>(gf_hardwareThreadCount())}) bench->Args({4000, workers});
}
BENCHMARK(BM_LiveryFolderWalk)->Apply(lf_walkArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveryFolderRawRead)->Apply(lf_walkArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveryFileRead(benchmark::State& state) {
  const fs::path file = lf_makeAircraft(lf_scratch() / "single", 0);
  for (auto _ : state) {
    LiveryList liveries = lf_searchLiveriesinFile(1, file);
    benchmark::DoNotOptimize(liveries);
    state.PauseTiming();
    lf_clearScanLists();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * SECTIONS_PER_FILE);
}
BENCHMARK(BM_LiveryFileRead)->Unit(benchmark::kMicrosecond);

}  // namespace
