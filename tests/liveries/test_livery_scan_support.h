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

inline fs::path scanFixture(const std::string& NAME) {
  return sourceDir() / "tests" / "fixtures" / "liveries" / NAME;
}

inline const DataFileKey& scanTestKey() {
  static const DataFileKey key =
      gf_parseDataFileKey("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
  return key;
}

// One [fltsim.N] section: the header, then the lines as given.
inline std::string fltsim(int NUMBER, const std::vector<std::string>& LINES) {
  std::string text = "[fltsim." + std::to_string(NUMBER) + "]\n";
  for (const std::string& line : LINES) text += line + "\n";
  return text + "\n";
}

// The lines of a complete section of airline AIRLINE: its files are the
// folders "model" and "texture" and "air.air" (see makeAircraft).
inline std::vector<std::string> usableSection(const std::string& TITLE, const std::string& AIRLINE,
                                              const std::vector<std::string>& MORE = {}) {
  std::vector<std::string> lines{"title=" + TITLE, "sim=air", "model=", "texture=",
                                 "atc_parking_codes=" + AIRLINE};
  lines.insert(lines.end(), MORE.begin(), MORE.end());
  return lines;
}

// An aircraft.cfg of type TYPE with the given sections, after a [General]
// section that names the type.
inline std::string aircraftCfg(const std::string& TYPE, const std::vector<std::string>& SECTIONS) {
  std::string text = "[General]\natc_model=" + TYPE + "\n\n";
  for (const std::string& section : SECTIONS) text += section;
  return text;
}

// FOLDER with CFG_TEXT as FILE_NAME and the files usableSection names.
inline fs::path makeAircraft(const fs::path& FOLDER, const std::string& CFG_TEXT,
                             const std::string& FILE_NAME = "aircraft.cfg") {
  fs::create_directories(FOLDER / "model");
  fs::create_directories(FOLDER / "texture");
  writeFile(FOLDER / "air.air", "");
  writeFile(FOLDER / FILE_NAME, CFG_TEXT);
  return FOLDER / FILE_NAME;
}

// An aircraft folder with one usable livery per title, all of one airline.
inline fs::path makeLiveries(const fs::path& FOLDER, const std::string& TYPE, const std::string& AIRLINE,
                             const std::vector<std::string>& TITLES) {
  std::vector<std::string> sections;
  for (std::size_t i = 0; i < TITLES.size(); ++i) {
    sections.push_back(fltsim(static_cast<int>(i), usableSection(TITLES[i], AIRLINE)));
  }
  return makeAircraft(FOLDER, aircraftCfg(TYPE, sections));
}

inline std::vector<std::string> titlesOf(const LiveryList& LIST) {
  std::vector<std::string> titles;
  for (const LiveryData& livery : LIST) titles.push_back(livery.title);
  return titles;
}

inline std::vector<std::string> fileLines(const fs::path& PATH) {
  std::vector<std::string> lines;
  std::string text = readFile(PATH);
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
    inFlightTasks = 0;
    stopRequested = false;
    closeRequested = false;
    lf_clearScanLists();
    liveriesList.clear();
    liveriesProcessed = false;
  }

  void TearDown() override {
    lf_waitForFileTasks();
    lf_clearScanLists();
    liveriesList.clear();
    stopRequested = false;
    closeRequested = false;
    for (StringParameter* folder : {&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4, &lfolder5, &lfolder6,
                                    &lfolder7, &lfolder8, &lfolder9}) {
      folder->value = "";
    }
    SCAN_LIVERIES.value = SCAN_LIVERIES.defaultValue;
    LIG_PRIORITIZE.value = LIG_PRIORITIZE.defaultValue;
    // The processing of the scanned liveries switches these off when no
    // livery of their class is installed.
    for (CheckBoxParameter* setting : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT}) {
      setting->value = setting->defaultValue;
    }
    maxScanTasks = 1;
    gf_closeLog();
    gf_setDataFolder({});
    cwd_.reset();
  }

  const fs::path& dir() const { return dir_.path(); }
  fs::path liveryRoot() const { return dir_ / "liveries"; }

  std::string logText() const {
    gf_flushLog();
    return readFile(dir_ / "Log.txt");
  }
  bool logHasLine(std::string_view LINE) const {
    gf_flushLog();
    const std::vector<std::string> lines = fileLines(dir_ / "Log.txt");
    return std::find(lines.begin(), lines.end(), LINE) != lines.end();
  }
  bool logContains(std::string_view TEXT) const { return logText().find(TEXT) != std::string::npos; }

  static bool hasLine(const std::vector<std::string>& LINES, std::string_view LINE) {
    return std::find(LINES.begin(), LINES.end(), LINE) != LINES.end();
  }
  static bool hasLineContaining(const std::vector<std::string>& LINES, std::string_view PART) {
    return std::any_of(LINES.begin(), LINES.end(),
                       [&](const std::string& L) { return L.find(PART) != std::string::npos; });
  }

 private:
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

}  // namespace qhv::test
