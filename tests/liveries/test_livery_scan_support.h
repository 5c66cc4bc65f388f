// Shared by the tests of the liveries scan, the aircraft.cfg reading, the
// section processing, LiveriesScanned.xml and the scan reports: a working
// folder of its own with the log, the per-user data folder and the scan's
// test aircraft database, the settings and lists the scan touches put back
// after each test, and builders of livery folders (aircraft.cfg with the
// model, texture and flight-model files its sections name).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "liveries/livery_data.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_scan.h"
#include "liveries/livery_sections.h"
#include "liveries/regcode_processing.h"
#include "liveries/scan_reports.h"
#include "refdata/aircraft_database.h"
#include "support/testsupport.h"

namespace qhv::test {

namespace fs = std::filesystem;

inline fs::path scanFixture(const std::string& name) {
  return sourceDir() / "tests" / "fixtures" / "liveries" / name;
}

inline const DataFileKey& scanTestKey() {
  static const DataFileKey key =
      gf_parseDataFileKey("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
  return key;
}

// One [fltsim.N] section: the header, then the lines as given.
inline std::string fltsim(int number, const std::vector<std::string>& lines) {
  std::string text = "[fltsim." + std::to_string(number) + "]\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + "\n";
}

// The lines of a complete section of airline airline: its files are the
// folders "model" and "texture" and "air.air" (see makeAircraft).
inline std::vector<std::string> usableSection(const std::string& title, const std::string& airline,
                                              const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines{"title=" + title, "sim=air", "model=", "texture=",
                                 "atc_parking_codes=" + airline};
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// An aircraft.cfg of type type with the given sections, after a [General]
// section that names the type.
inline std::string aircraftCfg(const std::string& type, const std::vector<std::string>& sections) {
  std::string text = "[General]\natc_model=" + type + "\n\n";
  for (const std::string& section : sections) text += section;
  return text;
}

// folder with cfgText as fileName and the files usableSection names.
inline fs::path makeAircraft(const fs::path& folder, const std::string& cfgText,
                             const std::string& fileName = "aircraft.cfg") {
  fs::create_directories(folder / "model");
  fs::create_directories(folder / "texture");
  writeFile(folder / "air.air", "");
  writeFile(folder / fileName, cfgText);
  return folder / fileName;
}

// An aircraft folder with one usable livery per title, all of one airline.
inline fs::path makeLiveries(const fs::path& folder, const std::string& type, const std::string& airline,
                             const std::vector<std::string>& titles) {
  std::vector<std::string> sections;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    sections.push_back(fltsim(static_cast<int>(i), usableSection(titles[i], airline)));
  }
  return makeAircraft(folder, aircraftCfg(type, sections));
}

// The published AI aircraft of tests/fixtures/liveries below ROOT: its
// aircraft.cfg with the folder tree of its MANIFEST.txt (empty files); the
// aircraft's folder.
inline fs::path makeRealAircraft(const fs::path& root) {
  const std::string name = "TQL_NBAI_Eurofighter_EF2000T_Spain_Ala_14";
  const fs::path source = scanFixture(name);
  const fs::path folder = root / name;
  fs::create_directories(folder);
  std::ifstream manifest(source / "MANIFEST.txt");
  for (std::string file; std::getline(manifest, file);) {
    if (file.empty()) continue;
    fs::create_directories((folder / file).parent_path());
    writeFile(folder / file, "");
  }
  fs::copy_file(source / "Aircraft.cfg", folder / "Aircraft.cfg", fs::copy_options::overwrite_existing);
  return folder;
}

inline std::vector<std::string> titlesOf(const LiveryList& list) {
  std::vector<std::string> titles;
  for (const LiveryData& livery : list) titles.push_back(livery.title);
  return titles;
}

inline std::vector<std::string> fileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::string text = readFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class LiveryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    fs::create_directories("input/my_regcodes");
    fs::create_directories("output/info");
    fs::create_directories("output/errors");
    fs::create_directories("docs");
    fs::create_directories(dir_ / "user");
    gf_setDataFolder(dir_ / "user");
    gf_openLogAt(dir_ / "Log.txt");
    writeFile(dir_ / "dbase.xml", readFile(scanFixture("dbase-liveries.xml")));
    gf_encryptStream(scanTestKey(), (dir_ / "dbase.xml").string(), "input/dbase.enc");
    gf_readDbase(scanTestKey());
    maxScanTasks = 4;
  }

  void TearDown() override {
    lf_waitForFileTasks();
    gf_closeLog();
    cwd_.reset();
  }

  const fs::path& dir() const { return dir_.path(); }
  fs::path liveryRoot() const { return dir_ / "liveries"; }

  std::string logText() const {
    gf_flushLog();
    return readFile(dir_ / "Log.txt");
  }
  bool logHasLine(std::string_view line) const {
    gf_flushLog();
    const std::vector<std::string> lines = fileLines(dir_ / "Log.txt");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool logContains(std::string_view text) const { return logText().find(text) != std::string::npos; }

  static bool hasLine(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool hasLineContaining(const std::vector<std::string>& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

 private:
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

}  // namespace qhv::test
