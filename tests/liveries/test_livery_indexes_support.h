// Shared by the tests of the livery indexes, the regcode processing, the
// matching and its summary: a working folder of its own with the log, the
// per-user data folder and the test aircraft database loaded, the settings
// the code reads put back after each test, a recorder of the main window's
// check boxes, and helpers that index a list of liveries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/setting_classes.h"
#include "foundation/settings_store.h"
#include "liveries/livery_data.h"
#include "liveries/livery_indexes.h"
#include "liveries/regcode_processing.h"
#include "refdata/aircraft_database.h"
#include "support/testsupport.h"

namespace qhv::test {

namespace fs = std::filesystem;

inline fs::path liveriesFixture(const std::string& name) {
  return sourceDir() / "tests" / "fixtures" / "liveries" / "matching" / name;
}

// What the settings did to the check boxes.
class CheckBoxRecorder : public SettingControls {
 public:
  std::map<uint16_t, bool> enabled;
  std::map<uint16_t, bool> checked;

  bool hasControl(uint16_t) const override { return true; }
  void setChecked(uint16_t id, bool newChecked) override { checked[id] = newChecked; }
  void setText(uint16_t, const std::string&) override {}
  void setEntries(uint16_t, const std::vector<std::string>&, int) override {}
  void select(uint16_t, int) override {}
  void setEnabled(uint16_t id, bool newEnabled) override { enabled[id] = newEnabled; }
};

// A setting's value, put back when the object goes.
template <class PARAMETER>
class SavedValue {
 public:
  explicit SavedValue(PARAMETER& p) : parameter_(p), value_(p.value.load()) {}
  ~SavedValue() { parameter_.value = value_; }
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

 private:
  PARAMETER& parameter_;
  decltype(std::declval<PARAMETER&>().value.load()) value_;
};

class LiveryWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    fs::create_directories("input/my_regcodes");
    fs::create_directories("output/info");
    fs::create_directories(dataFolder());
    gf_setDataFolder(dataFolder());
    gf_openLogAt(dir_ / "Log.txt");
    gf_setSettingControls(&controls);
    encryptFixture("dbase-matching.xml", "input/dbase.enc");
    gf_readDbase(gf_parseDataFileKey(defaultDataFileKeyHex));
    RANDOM.value = false;
    LOG.value = true;
    MATCHING_DEPTH.value = 4;
  }

  void TearDown() override {
    gf_setSettingControls(nullptr);
    gf_closeLog();
    cwd_.reset();
  }

  fs::path dataFolder() const { return dir_.path() / "data"; }

  // Encrypts a fixture (or the given text) with the data-file key.
  void encryptFixture(const std::string& fixture, const fs::path& target) const {
    gf_encryptStream(gf_parseDataFileKey(defaultDataFileKeyHex), liveriesFixture(fixture).string(), target.string());
  }
  void encryptText(const std::string& text, const fs::path& target) const {
    writeFile(dir_ / "plain.xml", text);
    gf_encryptStream(gf_parseDataFileKey(defaultDataFileKeyHex), (dir_ / "plain.xml").string(), target.string());
    fs::remove(dir_ / "plain.xml");
  }

  // Indexes liveries as the processing does after reading the file.
  void indexLiveries(std::vector<LiveryData> liveries) {
    std::stable_sort(liveries.begin(), liveries.end(), LiveryOrder{});
    liveriesList.assign(liveries.begin(), liveries.end());
    liveriesProcessed = false;
    gf_indexLiveriesList();
  }

  std::vector<std::string> logLines() const {
    gf_flushLog();
    std::vector<std::string> lines;
    std::istringstream in(readFile(dir_ / "Log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool logHas(std::string_view line) const {
    const auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::size_t logCount(std::string_view part) const {
    const auto lines = logLines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  // The log lines written after the first mark lines.
  std::vector<std::string> logSince(std::size_t mark) const {
    auto lines = logLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())));
    return lines;
  }

  CheckBoxRecorder controls;

 private:
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
  SavedValue<BoolParameter> random_{RANDOM};
  SavedValue<CheckBoxParameter> log_{LOG};
  SavedValue<ComboParameter> depth_{MATCHING_DEPTH};
  SavedValue<CheckBoxParameter> light_{LIGHT_AIRCRAFT};
  SavedValue<CheckBoxParameter> helicopters_{HELICOPTERS};
  SavedValue<CheckBoxParameter> highPerf_{HIGH_PERF_AIRCRAFT};
};

inline LiveryData livery(std::string airline, std::string type, std::string title, bool cargo = false,
                         std::string atcId = {}) {
  return {std::move(airline), std::move(type), std::move(title), std::move(atcId), 0, cargo};
}

inline std::vector<std::string> titleTexts(const TitleViews& titles) { return {titles.begin(), titles.end()}; }

inline std::vector<std::string> sortedKeys(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace qhv::test
