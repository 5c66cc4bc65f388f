// The setting of the airports-scan tests: a working folder with its
// folders, a per-user folder for parameters.xml, the log, a small aircraft
// database (publishers, the simaddon set, the thirdparty archive list) and a
// small airport list, and helpers that lay out a user's add-on scenery tree
// with real and generated BGL files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bgl_builder.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "platform/message_box.h"
#include "platform/platform_test_helpers.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "scanner/airport_scan.h"
#include "support/testsupport.h"

namespace qhv::test {

namespace fs = std::filesystem;

// The required set sections, two publishers, two simaddon airports and the
// archived EDDF of Aerosoft with 40 stands. A publisher is found anywhere in
// a file's path, so no name here may be short enough to turn up in the
// random name of a test's temporary folder (a second name "AS" once did).
inline const char* scanDbaseXml = R"(<?xml version="1.0"?>
<aircrafts><aircraft types="A320,B738" /></aircrafts>
<high_performance><hpf types="F16" /></high_performance>
<heavy><hvy types="B744" /></heavy>
<large><lar types="A320,B738" /></large>
<buzjet><bzj types="C25A" /></buzjet>
<rotorcraft><rot types="EC35" /></rotorcraft>
<cargo_types><cargo_type types="B744" /></cargo_types>
<ICAO_airlines><ICAO codes="DLH,BAW" /></ICAO_airlines>
<cargo_operators><ICAO codes="FDX" /></cargo_operators>
<publishers>
  <pub names="Aerosoft,Aero Soft" />
  <pub names="FlightBeam,Flight Beam" />
</publishers>
<simaddonsP3D><simaddonP3D arpts="EGLC,KSAN" /></simaddonsP3D>
<thirdpartiesP3D>
  <thirdpartieP3D pub="Aerosoft" arpts="EDDF 40,EDDM many" />
  <thirdpartieP3D pub="Flight Beam" arpts="KSFO 120" />
</thirdpartiesP3D>
)";

inline const char* scanAirportsXml = R"(<?xml version="1.0"?>
<airports>
  <airport code="EDDF" iata="FRA" lat="50.03" lon="8.56" alt="364" stands="1" />
  <airport code="EDDM" iata="MUC" lat="48.35" lon="11.79" alt="1487" stands="1" />
  <airport code="EGLC" iata="LCY" lat="51.50" lon="0.05" alt="19" stands="1" />
  <airport code="EGLL" iata="LHR" lat="51.47" lon="-0.45" alt="83" stands="1" />
  <airport code="EHAM" iata="AMS" lat="52.31" lon="4.76" alt="-11" stands="1" />
  <airport code="KSAN" iata="SAN" lat="32.73" lon="-117.19" alt="17" stands="1" />
  <airport code="KSFO" iata="SFO" lat="37.62" lon="-122.37" alt="13" stands="1" />
  <airport code="LEAR" iata="" lat="40.25" lon="-3.42" alt="2461" stands="0" />
  <airport code="LEAV" iata="" lat="40.26" lon="-3.41" alt="2461" stands="0" />
</airports>
)";

inline fs::path realBgl(const std::string& name) { return sourceDir() / "tests" / "fixtures" / "scanner" / name; }

inline void writeBytes(const fs::path& path, const Bytes& bytes) { writeFile(path, std::string(bytes.begin(), bytes.end())); }

inline void copyReal(const std::string& name, const fs::path& target) {
  fs::create_directories(target.parent_path());
  fs::copy_file(realBgl(name), target, fs::copy_options::overwrite_existing);
}

// An airport file of ICAO with PARKING gate entries (g1, g2, ...) and
// HELIPADS helipads, at distinct positions near (51.4, -0.4); an 0x00AB
// record whose entries carry airline codes when AB.
inline Bytes airportBgl(const std::string& icao, int parking, int helipads, bool ab = false,
                        const std::string& name = "Test field") {
  std::vector<Bytes> subrecords{nameSub(name)};
  for (int i = 0; i < helipads; ++i) subrecords.push_back(helipadSub(51.4 + 0.001 * i, -0.41, 20.0f, 0.0f));
  std::vector<ParkingEntry> entries;
  for (int i = 0; i < parking; ++i) {
    ParkingEntry e = entry().num(static_cast<uint32_t>(i + 1)).radius(18.5f).heading(90.0f);
    e.lat = 51.4 + 0.0001 * i;
    e.lon = -0.4;
    if (ab) e.codes({"BAW", "DLH"});
    entries.push_back(e);
  }
  subrecords.push_back(parkingListSub(entries, ab));
  return bglFile({airportRecord(icao, 25000, subrecords, ab)});
}

// A file of other sections only (type 0x25, no airports).
inline Bytes otherBgl() {
  Bytes file = bglFile({record(0x0013, Bytes(40, 7))});
  setU32(file, SECTION_HEADER_AT, 0x25);
  return file;
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

inline std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AirportScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "work" / "docs");
    writeFile(dir_ / "work" / "docs" / "Manual.pdf", "%PDF");
    cwd_.emplace(dir_ / "work");
    for (const char* folder : {"output/info", "airports/my_ORBX", "airports/my_thirdparty"}) fs::create_directories(folder);
    fs::create_directories(dir_ / "user");
    gf_setDataFolder(dir_ / "user");
    gf_openLogAt(dir_ / "work" / "Log.txt");
    gf_setMessageBoxHandler([this](std::string_view text, std::string_view, MessageIcon) { boxes_.emplace_back(text); });

    pugi::xml_document dbaseDoc;
    dbaseDoc.load_string(scanDbaseXml);
    dbase_ = gf_loadDbaseDocument(dbaseDoc);
    pugi::xml_document airportsDoc;
    airportsDoc.load_string(scanAirportsXml);
    airports_.readDocument(airportsDoc, "test airports");
    references_.dbase = &dbase_;
    references_.isKnownAirport = [this](std::string_view icao) { return airports_.isKnown(icao); };

    maxScanTasks = 4;
    SCAN_AIRPORTS.value = true;
  }

  void TearDown() override {
    gf_setMessageBoxHandler({});
    gf_closeLog();
    cwd_.reset();
  }

  const fs::path& root() const { return dir_.path(); }
  fs::path work() const { return dir_ / "work"; }

  std::string logText() const {
    gf_flushLog();
    return readFile(dir_ / "work" / "Log.txt");
  }
  std::vector<std::string> reportLines() const { return linesOf(readFile("output/info/AirportsScanLog.txt")); }
  bool reportHas(const std::string& line) const {
    const auto lines = reportLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string reportText() const { return readFile("output/info/AirportsScanLog.txt"); }

  // The scan with this test's references and STOCK as the stock scenery.
  void scan(const fs::path& stock = {}) { gf_scanAirports(references_, stock); }

  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
  AircraftDatabase dbase_;
  AirportList airports_;
  AirportScanReferences references_;
  std::vector<std::string> boxes_;
};

}  // namespace qhv::test
