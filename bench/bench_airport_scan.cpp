// Benchmarks of the airports scan over a generated scenery tree of 2,000 BGL
// files, 200 of them airports with 300 parking entries and a few helipads
// each, the others of other sections only, as add-on sceneries mix them:
// the whole scan (walk, pre-check, one task per airport file, link or stand
// files, report, tblo.zip) at one worker and at every hardware thread, with
// every airport linked to the archive and with every airport generated,
// against only reading the same files whole from the page cache.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "../tests/scanner/bgl_builder.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "refdata/aircraft_database.h"
#include "scanner/airport_scan.h"

namespace {

namespace fs = std::filesystem;
using namespace qhv;
using test::Bytes;

constexpr int FILE_COUNT = 2000;
constexpr int AIRPORT_FILE_EVERY = 10;  // 200 airport files
constexpr int PARKING_ENTRIES = 300;
constexpr int HELIPADS = 4;
// Runways, taxiways and aprons of an airport record, and the other sections
// of the other files: bytes the scan passes over.
constexpr std::size_t OTHER_BYTES = 48 * 1024;

const char* dbaseXml = R"(<aircrafts><aircraft types="A320" /></aircrafts>
<high_performance><hpf types="F16" /></high_performance><heavy><hvy types="B744" /></heavy>
<large><lar types="A320" /></large><buzjet><bzj types="C25A" /></buzjet><rotorcraft><rot types="EC35" /></rotorcraft>
<cargo_types><cargo_type types="B744" /></cargo_types><ICAO_airlines><ICAO codes="DLH" /></ICAO_airlines>
<cargo_operators><ICAO codes="FDX" /></cargo_operators><simaddonsP3D><simaddonP3D arpts="EGLC" /></simaddonsP3D>)";

std::string lf_icao(int n) {
  std::string icao = "K";
  for (int i = 0; i < 3; ++i, n /= 26) icao += static_cast<char>('A' + n % 26);
  return icao;
}

Bytes lf_airportFile(const std::string& icao) {
  std::vector<Bytes> subrecords{test::nameSub(icao + " International")};
  for (int i = 0; i < HELIPADS; ++i) subrecords.push_back(test::helipadSub(40.0 + 0.001 * i, -75.01, 20.0f, 90.0f));
  subrecords.push_back(test::record(0x0033, Bytes(OTHER_BYTES, 0x5A)));
  std::vector<test::ParkingEntry> entries;
  for (int i = 0; i < PARKING_ENTRIES; ++i) {
    test::ParkingEntry e = test::entry().code(static_cast<uint32_t>(12 + i % 20)).num(static_cast<uint32_t>(i / 20 + 1));
    e.kind(static_cast<uint32_t>(1 + i % 11)).radius(15.0f + static_cast<float>(i % 30)).heading(static_cast<float>(i % 360));
    e.at(40.0 + 0.0001 * i, -75.0);
    if (i % 3 == 0) e.codes({"DLH", "UAL"});
    entries.push_back(e);
  }
  subrecords.push_back(test::parkingListSub(entries));
  return test::bglFile({test::airportRecord(icao, 30000, subrecords)});
}

Bytes lf_otherFile(int n) {
  Bytes file = test::bglFile({test::record(0x0013, Bytes(OTHER_BYTES, static_cast<uint8_t>(n)))});
  test::setU32(file, test::SECTION_HEADER_AT, 0x65);
  return file;
}

void lf_write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The scratch folder: the tree below scenery/, the working folder work/.
struct Scratch {
  fs::path root = fs::temp_directory_path() / fmt::format("qhv-bench-airport-scan-{}", ::getpid());
  std::vector<fs::path> files;
  std::vector<std::string> icaos;
  // No publisher known: every airport is generated and goes to tblo.
  AircraftDatabase unknownDbase;
  AirportScanReferences generating;
  // The scenery's publisher, whose airports the archive holds with more
  // stands: every airport is linked and none generated.
  AircraftDatabase publisherDbase;
  AirportScanReferences linking;

  Scratch() {
    for (int i = 0; i < FILE_COUNT; ++i) {
      const fs::path folder = root / "scenery" / fmt::format("Bench Scenery {:03}", i / 20) / "scenery";
      if (i % AIRPORT_FILE_EVERY == 0) {
        icaos.push_back(lf_icao(i / AIRPORT_FILE_EVERY));
        files.push_back(folder / (icaos.back() + "_ADEX.bgl"));
        lf_write(files.back(), lf_airportFile(icaos.back()));
      } else {
        files.push_back(folder / fmt::format("objects_{:04}.bgl", i));
        lf_write(files.back(), lf_otherFile(i));
      }
    }
    const auto isKnown = [](std::string_view icao) { return icao.size() == 4 && icao[0] == 'K'; };
    pugi::xml_document doc;
    doc.load_string(dbaseXml);
    unknownDbase = gf_loadDbaseDocument(doc);
    generating = {&unknownDbase, isKnown};
    std::string archived;
    for (const std::string& icao : icaos) archived += (archived.empty() ? "" : ",") + icao + " 400";
    doc.load_string(fmt::format(R"({}<publishers><pub names="Bench Scenery" /></publishers>
<thirdpartiesP3D><thirdpartieP3D pub="Bench Scenery" arpts="{}" /></thirdpartiesP3D>)",
                                dbaseXml, archived)
                        .c_str());
    publisherDbase = gf_loadDbaseDocument(doc);
    linking = {&publisherDbase, isKnown};
    for (const char* folder : {"work/airports/my_ORBX", "work/airports/my_thirdparty", "work/output/info", "user"})
      fs::create_directories(root / folder);
    fs::current_path(root / "work");
    gf_setDataFolder(root / "user");
    gf_openLogAt(root / "work" / "Log.txt");
    std::atexit([] {
      gf_closeLog();
      std::error_code ec;
      fs::current_path(fs::temp_directory_path(), ec);
      fs::remove_all(scratch().root, ec);
    });
  }
  static Scratch& scratch() {
    static Scratch s;
    return s;
  }
};

void BM_ReadFilesFromPageCache(benchmark::State& state) {
  const Scratch& s = Scratch::scratch();
  std::vector<char> buffer(1 << 20);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const fs::path& file : s.files) {
      std::ifstream in(file, std::ios::binary);
      while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        bytes += static_cast<std::size_t>(in.gcount());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["files/s"] = benchmark::Counter(FILE_COUNT, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReadFilesFromPageCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void lf_scanBenchmark(benchmark::State& state, const AirportScanReferences& references, bool generates) {
  Scratch& s = Scratch::scratch();
  maxScanTasks = static_cast<int32_t>(state.range(0));
  afolder0.value = (s.root / "scenery").string();
  for (auto _ : state) {
    inFlightTasks = 0;
    gf_scanAirports(references, {});
    if (tbloReady != generates) state.SkipWithError("the scan did not do what it should");
  }
  state.counters["files/s"] = benchmark::Counter(FILE_COUNT, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["workers"] = static_cast<double>(state.range(0));
}

// Every airport generated and packed into tblo.zip.
void BM_AirportScanGenerating(benchmark::State& state) {
  lf_scanBenchmark(state, Scratch::scratch().generating, true);
}
// Every airport linked to the archive: the walk, the pre-checks and the
// decoding with the link files.
void BM_AirportScanLinking(benchmark::State& state) { lf_scanBenchmark(state, Scratch::scratch().linking, false); }

const int64_t allThreads = static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_AirportScanLinking)->Arg(1)->Arg(allThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AirportScanGenerating)->Arg(1)->Arg(allThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
