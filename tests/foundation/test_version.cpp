// Version numbers from texts: the three-number form with any separator, the
// JSON form, what is logged for a text that is neither, the same split as a
// backtracking matcher of the pattern finds, and texts of 1 MiB that must
// neither crash nor take long.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/version.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

class VersionTest : public ::testing::Test {
 protected:
  VersionTest() { gf_openLogAt(dir / "Log.txt"); }
  ~VersionTest() override { gf_closeLog(); }
  std::string logBody() const {
    gf_flushLog();
    const std::string text = test::readFile(dir / "Log.txt");
    return text.substr(text.find('\n') + 1);
  }
  test::TempDir dir;
};

struct VersionCase {
  std::string text;
  VersionData version;
  bool logged;
};

TEST_F(VersionTest, ReadsThreeNumbersOrAJsonObject) {
  const std::vector<VersionCase> cases = {
      {"11.7.0", {11, 7, 0}, false},
      {"11x7y0", {11, 7, 0}, false},
      {"1234567", {123, 5, 7}, false},  // digits serve as separators too
      {"", {0, 0, 0}, false},
      {"11.7", {0, 0, 0}, false},  // JSON, not an object
      {"v11.7.0", {0, 0, 0}, true},
      {"11\n7.0", {0, 0, 0}, true},  // a line end is no separator
      {"11.7.0 ", {0, 0, 0}, true},
      {R"({"major": 12})", {12, 0, 0}, false},
      {R"({"major": 12, "minor": 3, "patch": 4})", {12, 3, 4}, false},
      {"[12, 3, 4]", {0, 0, 0}, false},
      {"99999999999.1.2", {0, 0, 0}, true},   // the first number does not fit
      {"1.99999999999.2", {1, 0, 0}, true},   // what was read before stays
  };
  for (const auto& c : cases) {
    const std::string before = logBody();
    EXPECT_EQ(VersionData(c.text), c.version) << c.text;
    EXPECT_EQ(logBody().size() > before.size(), c.logged) << c.text << "\n" << logBody();
  }
  EXPECT_NE(logBody().find("VersionData exception: parse error in version string\n"), std::string::npos) << logBody();
}

// The matcher splits every text as the pattern's backtracking matcher does;
// short texts of digits, dots, letters and line ends cover its choices.
TEST_F(VersionTest, SplitsAsThePatternDoes) {
  const std::regex pattern(R"((\d+).(\d+).(\d+))");
  const std::string alphabet = "0123456789..x\n";
  std::mt19937 random(20);
  for (int round = 0; round < 20000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(1, 9)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) continue;
    const VersionData expected(std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]));
    EXPECT_EQ(VersionData(text), expected) << text;
  }
}

TEST_F(VersionTest, TextsOf1MiBEndQuicklyWithoutACrash) {
  const size_t MIB = 1 << 20;
  const std::vector<std::pair<std::string, VersionData>> cases = {
      {std::string(MIB, '7'), {0, 0, 0}},                                       // fits no 32 bits
      {std::string(MIB - 4, '0') + "1.2.3", {1, 2, 3}},                        // leading zeros
      {"1." + std::string(MIB, '2') + "x", {0, 0, 0}},                         // not a version, not JSON
      {std::string(MIB / 2, '1') + "." + std::string(MIB / 2, '2') + ".", {0, 0, 0}},
      {std::string(MIB, '['), {0, 0, 0}},
      {R"({"major": ")" + std::string(MIB, 'x') + R"("})", {0, 0, 0}},
  };
  for (const auto& [text, version] : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VersionData(text), version) << text.substr(0, 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << text.substr(0, 20);
  }
  // Each logged line echoes the text in part only.
  const std::string body = logBody();
  for (size_t start = 0, end = 0; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LT(end - start, 500u);
}

}  // namespace
}  // namespace qhv
