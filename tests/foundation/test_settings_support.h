// Shared by the settings tests: a fresh per-user data folder with the log in
// it, a recording stand-in for the main window's controls, and readers of
// parameters.xml.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/setting_classes.h"
#include "foundation/settings_store.h"
#include "support/testsupport.h"

namespace qhv::test {

// Remembers what the settings did to each control.
class RecordingControls : public SettingControls {
 public:
  std::set<uint16_t> created;
  std::map<uint16_t, bool> checked;
  std::map<uint16_t, std::string> texts;
  std::map<uint16_t, std::vector<std::string>> entries;
  std::map<uint16_t, int> selected;

  bool hasControl(uint16_t id) const override { return created.count(id) > 0; }
  void setChecked(uint16_t id, bool newChecked) override { checked[id] = newChecked; }
  void setText(uint16_t id, const std::string& text) override { texts[id] = text; }
  void setEntries(uint16_t id, const std::vector<std::string>& newEntries, int newSelected) override {
    entries[id] = newEntries;
    selected[id] = newSelected;
  }
  void select(uint16_t id, int index) override { selected[id] = index; }
  void setEnabled(uint16_t, bool) override {}
};

// A per-user data folder of its own for every test, and the log beside it.
class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dataFolder());
    gf_setDataFolder(dataFolder());
    gf_openLogAt(dir / "Log.txt");
  }
  void TearDown() override {
    gf_closeLog();
    gf_setSettingControls(nullptr);
  }

  std::filesystem::path dataFolder() const { return dir.path() / "Quillhaven_P3D"; }
  std::filesystem::path parametersFile() const { return dataFolder() / "parameters.xml"; }
  void writeParameters(const std::string& xml) const { writeFile(parametersFile(), xml); }

  std::string logText() const {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  bool logHasLine(const std::string& line) const { return ("\n" + logText()).find("\n" + line + "\n") != std::string::npos; }

  // The value attribute of the parameter name in parameters.xml; nullopt
  // when the file does not load or holds no such parameter.
  std::optional<std::string> fileValue(const std::string& name) const {
    pugi::xml_document document;
    if (!document.load_file(parametersFile().c_str())) return std::nullopt;
    const auto element = document.child("parameters").find_child_by_attribute("parameter", "name", name.c_str());
    if (!element) return std::nullopt;
    return std::string(element.attribute("value").as_string());
  }

  // The names of the parameters in the file, in file order.
  std::vector<std::string> fileNames() const {
    pugi::xml_document document;
    std::vector<std::string> names;
    if (!document.load_file(parametersFile().c_str())) return names;
    for (const auto element : document.child("parameters").children("parameter"))
      names.emplace_back(element.attribute("name").as_string());
    return names;
  }

  TempDir dir;
};

// A parameters.xml holding the given name/value pairs, in order.
inline std::string parametersXml(const std::vector<std::pair<std::string, std::string>>& newEntries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n";
  for (const auto& [name, value] : newEntries) xml += "  <parameter name=\"" + name + "\" value=\"" + value + "\" />\n";
  return xml + "</parameters>\n";
}

}  // namespace qhv::test
