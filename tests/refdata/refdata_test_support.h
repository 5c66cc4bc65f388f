// Helpers of the reference-data tests: a log opened in a temp folder whose
// lines the test can read back, and the paths of the fixtures.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "support/testsupport.h"

namespace qhv::test {

class LogCapture {
 public:
  LogCapture() { gf_openLogAt(dir_ / "Log.txt"); }
  ~LogCapture() { gf_closeLog(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    gf_flushLog();
    std::vector<std::string> result;
    std::istringstream in(readFile(dir_ / "Log.txt"));
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  bool has(std::string_view line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool hasWarning(std::string_view text) const { return has("==> " + std::string(text)); }
  std::size_t countContaining(std::string_view part) const {
    const auto all = lines();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }

 private:
  TempDir dir_;
};

inline std::filesystem::path refdataFixture(const std::string& name) {
  return sourceDir() / "tests" / "fixtures" / "refdata" / name;
}

}  // namespace qhv::test
