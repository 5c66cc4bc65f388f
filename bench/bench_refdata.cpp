// Benchmarks of the reference data: the closest-airport search over the
// shipped airport list and over 40,000 airports, and the read of an
// encrypted aircraft database of 300,000 registrations.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "foundation/data_file_decrypt.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"

namespace {

namespace fs = std::filesystem;
using namespace qhv;

// lf_encrypt and gf_readDbase both take this key, so the generated database decrypts like the
// shipped files.
const DataFileKey defaultKey = gf_parseDataFileKey(defaultDataFileKeyHex);

fs::path lf_sourceDir() { return qhv::bench::gf_sourceDir(); }

// The process id keeps runs at the same time apart. The input folder is made because gf_readDbase
// looks for input/dbase.enc below the working folder. Callers remove the folder themselves.
fs::path lf_scratchDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("qhv-bench-{}-{}", name, ::getpid());
  fs::create_directories(dir / "input");
  return dir;
}

// The shipped airport list, decrypted and read once.
const AirportList& lf_shippedAirports() {
  // The first call decrypts and parses, later calls return the same list. If the lambda throws,
  // the static stays uninitialised and the next call tries again.
  static const AirportList list = [] {
    const fs::path dir = lf_scratchDir("airports");
    if (!gf_streamDecrypt(lf_sourceDir() / "input" / "airports.enc", dir / "airports.xml", defaultKey)) {
      throw std::runtime_error("input/airports.enc does not decrypt");
    }
    AirportList airports = gf_loadAirportsXmlFile(dir / "airports.xml");
    // The list is in memory by now, so the decrypted XML is not needed on disk any more.
    fs::remove_all(dir);
    return airports;
  }();
  return list;
}

// Positions near the airports of a list (at most 3 nm away) and far from any.
std::vector<LatLon> lf_queryPositions(const AirportList& list) {
  std::mt19937 random(42);
  // 0.035 degrees is 2.1 nm along a meridian. With both offsets at their limit the distance is
  // about 2.97 nm, which keeps within the 3 nm above.
  std::uniform_real_distribution<double> offset(-0.035, 0.035);
  std::vector<LatLon> positions;
  for (std::size_t i = 0; i < 512; ++i) {
    // The large stride scatters consecutive queries over the list instead of walking neighbours:
    // in 40,000 airports, i = 5 picks 39595 and i = 6 wraps to 7514. The list must not be empty,
    // as its size is the divisor.
    const Airport& airport = list.airports()[(i * 7919) % list.size()];
    positions.push_back({airport.lat + offset(random), airport.lon + offset(random)});
  }
  return positions;
}

void lf_searchAll(benchmark::State& state, const AirportList& list) {
  // Made before the timed loop, so that only findClosest is measured. The loop then cycles through
  // the 512 positions.
  const std::vector<LatLon> positions = lf_queryPositions(list);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.findClosest(positions[i++ % positions.size()]));
  }
  state.counters["airports"] = static_cast<double>(list.size());
}

void BM_FindClosestAirport_Shipped(benchmark::State& state) { lf_searchAll(state, lf_shippedAirports()); }
BENCHMARK(BM_FindClosestAirport_Shipped);

// 40,000 airports: the shipped list and random airports over the inhabited
// latitudes, so that dense regions stay as dense as they are.
void BM_FindClosestAirport_40000(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count; the static keeps the 40,000 airports from being built again each time.
  static const AirportList list = [] {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("airports");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-55.0, 70.0);
    std::uniform_real_distribution<double> lon(-180.0, 180.0);
    const AirportList& shipped = lf_shippedAirports();
    for (std::size_t i = 0; i < 40000; ++i) {
      pugi::xml_node airport = root.append_child("airport");
      // The shipped airports come first and random ones fill up the rest, so the total stays
      // 40,000 whatever the length of the shipped list.
      const bool real = i < shipped.size();
      // The formatted temporary lives until the end of this statement, and pugixml copies the text
      // on assignment, so no dangling pointer stays in the document.
      airport.append_attribute("code") = real ? shipped.airports()[i].code.c_str() : fmt::format("X{:05d}", i).c_str();
      airport.append_attribute("iata") = "";
      airport.append_attribute("lat") = real ? shipped.airports()[i].lat : lat(random);
      airport.append_attribute("lon") = real ? shipped.airports()[i].lon : lon(random);
      airport.append_attribute("alt") = 0;
      airport.append_attribute("stands") = 0;
    }
    AirportList airports;
    airports.readDocument(doc, "generated");
    return airports;
  }();
  lf_searchAll(state, list);
}
BENCHMARK(BM_FindClosestAirport_40000);

// The secret stream that the program decrypts, as the data file tool writes it.
void lf_encrypt(const std::string& plain, const fs::path& outIn) {
  // libsodium must be initialised before its other calls. It returns 1 when that was done already,
  // so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  crypto_secretstream_xchacha20poly1305_state state;
  unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
  // This fills the header with fresh random bytes. The reader needs them to set up its own state,
  // so they go to the file before any chunk.
  crypto_secretstream_xchacha20poly1305_init_push(&state, header, defaultKey.data());
  std::ofstream out(outIn, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  // An encrypted chunk is 17 bytes longer than its plain text, so this buffer has to hold
  // plainChunkBytes plus that overhead.
  std::vector<unsigned char> chunk(cipherChunkBytes);
  // The loop ends from inside, so that even an empty text writes one chunk, the final one.
  for (std::size_t at = 0;; at += plainChunkBytes) {
    const std::size_t size = std::min(plainChunkBytes, plain.size() - at);
    // Text that fills exactly two chunks is marked final at the second, without an empty third.
    // The final tag lets a reader tell a complete stream from one cut off between chunks.
    const bool last = at + size >= plain.size();
    unsigned long long chunkSize = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &state, chunk.data(), &chunkSize, reinterpret_cast<const unsigned char*>(plain.data() + at), size, nullptr, 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
    // Only the length reported by the push is written, as the last chunk is usually shorter than
    // the buffer.
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunkSize));
    if (last) break;
  }
}

// gf_readDbase on input/dbase.enc with 300,000 registrations: decryption,
// parse and the tables.
void BM_ReadDbase_300000Records(benchmark::State& state) {
  constexpr int RECORDS = 300000;
  const fs::path dir = lf_scratchDir("dbase");
  std::string xml =
      "<aircrafts><aircraft types=\"A320,B738,B77W,C172,CL60,EC35,F16\"/></aircrafts>"
      "<high_performance><hpf types=\"F16\"/></high_performance><heavy><hvy types=\"B77W\"/></heavy>"
      "<large><lar types=\"A320,B738\"/></large><buzjet><bzj types=\"CL60\"/></buzjet>"
      "<rotorcraft><rot types=\"EC35\"/></rotorcraft><cargo_types><cargo_type types=\"B77W\"/></cargo_types>"
      "<ICAO_airlines><ICAO codes=\"DLH,BAW,KLM,FDX\"/></ICAO_airlines>"
      "<cargo_operators><ICAO codes=\"FDX\"/></cargo_operators>"
      "<wingspans><wingspan type=\"A320\" meters=\"35.8\"/></wingspans>"
      "<simaddonsP3D><simaddonP3D arpts=\"EGLC\"/></simaddonsP3D>\n<dbase>\n";
  const char* airlines[] = {"DLH", "BAW", "KLM", "FDX"};
  const char* types[] = {"A320", "B738", "B77W", "C172"};
  for (int i = 0; i < RECORDS; ++i) {
    // The index in the registration makes each record unique. Airline and type run through all 16
    // pairs every 16 records: i = 9 gives J-00009, BAW, B77W and cargo "true", since 9 is
    // divisible by 9.
    xml += fmt::format("  <db reg=\"{}-{:05d}\" airl=\"{}\" type=\"{}\" opr=\"\" cargo=\"{}\"/>\n",
                       static_cast<char>('A' + i % 26), i, airlines[i % 4], types[(i / 4) % 4], i % 9 == 0);
  }
  xml += "</dbase>\n";
  lf_encrypt(xml, dir / "input" / "dbase.enc");

  // gf_readDbase takes only the key and finds its file relative to the working folder, so the
  // process moves there and returns before the folder is deleted.
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  for (auto _ : state) {
    gf_readDbase(defaultKey);
    benchmark::DoNotOptimize(gf_dbase().registrationRecords.size());
  }
  fs::current_path(previous);
  // With unique registrations the table must hold exactly RECORDS entries; otherwise the timing
  // would stand for a partial read and is reported as an error.
  if (gf_dbase().registrationRecords.size() != RECORDS) state.SkipWithError("wrong record count");
  state.counters["records"] = static_cast<double>(gf_dbase().registrationRecords.size());
  // Size of the plain XML in millions of bytes, not of the encrypted file.
  state.counters["MB"] = static_cast<double>(xml.size()) / 1e6;
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadDbase_300000Records)->Unit(benchmark::kMillisecond);

}  // namespace
