// Benchmarks of the BGL airport decoding that the airports scan runs over
// thousands of scenery files: the two real airport files decoded in memory,
// a generated hub of 2,000 parking spots with airline codes and repeated
// names, and the pre-check plus file task over a folder of 2,000 files.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scanner/bgl_file_walk.h"

namespace {

namespace fs = std::filesystem;
using namespace qhv;
using Bytes = std::vector<uint8_t>;

fs::path lf_sourceDir() { return qhv::bench::gf_sourceDir(); }

const BglFile& lf_realFile(const std::string& name) {
  static std::map<std::string, BglFile> files;
  auto it = files.find(name);
  if (it == files.end()) {
    it = files.emplace(name, gf_readBglFile(lf_sourceDir() / "tests" / "fixtures" / "scanner" / name)).first;
  }
  return it->second;
}

bool lf_knowsAll(std::string_view) { return true; }

void lf_u16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void lf_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void lf_f32(Bytes& b, float v) { lf_u32(b, std::bit_cast<uint32_t>(v)); }
void lf_set32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One file holding a 0x003C airport "EGLL" with a name and spots parking
// entries of two airline codes each; every name occurs four times.
Bytes lf_hubFile(int spots) {
  Bytes list;
  lf_u16(list, BGL_PARKING_LIST_ID);
  lf_u32(list, 0);
  lf_u16(list, static_cast<uint32_t>(spots));
  for (int i = 0; i < spots; ++i) {
    const auto number = static_cast<uint32_t>(i / 4 + 1);
    lf_u32(list, 10u | (9u << 8) | (number << 12) | (2u << 24));
    lf_f32(list, 30.0f);
    lf_f32(list, static_cast<float>(i % 360));
    for (int k = 0; k < 4; ++k) lf_u32(list, 0);
    lf_u32(list, static_cast<uint32_t>(std::lround((-0.45 + 1e-5 * i + 180.0) * 3.0 * 268435456.0 / 360.0)));
    lf_u32(list, static_cast<uint32_t>(std::lround((90.0 - 51.47) * 536870912.0 / 180.0)));
    lf_u32(list, 0x00574142);  // BAW
    lf_u32(list, 0x004C4141);  // AAL
  }
  lf_set32(list, 2, static_cast<uint32_t>(list.size()));

  Bytes airport(56, 0);
  airport[0] = static_cast<uint8_t>(BGL_AIRPORT_ID);
  lf_set32(airport, 20, 25000);
  lf_set32(airport, 40, 28954912);  // EGLL
  const std::string name = "London Heathrow";
  lf_u16(airport, BGL_NAME_ID);
  lf_u32(airport, static_cast<uint32_t>(name.size() + 6));
  airport.insert(airport.end(), name.begin(), name.end());
  airport.insert(airport.end(), list.begin(), list.end());
  lf_set32(airport, 2, static_cast<uint32_t>(airport.size()));

  Bytes file(56, 0);
  lf_set32(file, 4, 56);
  lf_set32(file, 20, 1);
  for (const uint32_t v : {BGL_AIRPORT_SECTION_TYPE, 1u, 1u, 76u, 16u}) lf_u32(file, v);
  for (const uint32_t v : {0u, 1u, 92u, static_cast<uint32_t>(airport.size())}) lf_u32(file, v);
  file.insert(file.end(), airport.begin(), airport.end());
  return file;
}

void BM_DecodeRealFile(benchmark::State& state, const std::string& name) {
  const BglFile& file = lf_realFile(name);
  std::size_t spots = 0;
  for (auto _ : state) {
    const std::vector<BglAirport> airports = gf_decodeBglAirports(file, lf_knowsAll);
    spots = airports.at(0).spots.size();
    benchmark::DoNotOptimize(spots);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
  state.counters["spots"] = static_cast<double>(spots);
}
BENCHMARK_CAPTURE(BM_DecodeRealFile, LEAR, std::string("LEAR_ADEX_ARV187.bgl"));
BENCHMARK_CAPTURE(BM_DecodeRealFile, LEAV, std::string("LEAR_ADEX_ARV187_GA.bgl"));

void BM_DecodeHub(benchmark::State& state) {
  const BglFile file{"hub.bgl", lf_hubFile(static_cast<int>(state.range(0)))};
  for (auto _ : state) {
    const std::vector<BglAirport> airports = gf_decodeBglAirports(file, lf_knowsAll);
    if (airports.at(0).spots.empty()) throw std::runtime_error("the hub decoded no spots");
    benchmark::DoNotOptimize(airports);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeHub)->Arg(200)->Arg(2000);

// The scan's per-file work over a folder of 2,000 files: half real airports,
// half files without an airport section (which the pre-check turns away).
void BM_ScanFolder(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("qhv-bench-bgl-{}", ::getpid());
  fs::create_directories(dir);
  Bytes other = lf_realFile("LEAR_ADEX_ARV187_GA.bgl").bytes;
  lf_set32(other, 56, 0x25);  // its airport section becomes another kind
  std::vector<fs::path> paths;
  for (int i = 0; i < 2000; ++i) {
    const Bytes& bytes =
        i % 2 == 0 ? lf_realFile(i % 4 == 0 ? "LEAR_ADEX_ARV187.bgl" : "LEAR_ADEX_ARV187_GA.bgl").bytes : other;
    paths.push_back(dir / fmt::format("scenery{:04}.bgl", i));
    std::ofstream(paths.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  BglAirportHooks hooks;
  hooks.isKnownAirport = lf_knowsAll;
  std::size_t airports = 0;
  hooks.airportDecoded = [&airports](BglAirport&&) { ++airports; };
  for (auto _ : state) {
    for (const fs::path& path : paths) {
      if (gf_hasAirportSection(path)) gf_processBglFile(path, hooks);
    }
  }
  fs::remove_all(dir);
  if (airports != 1000 * static_cast<std::size_t>(state.iterations())) throw std::runtime_error("wrong airport count");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond);

}  // namespace
