// Log line forms, the header line, and the generations of saved files.
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Writes through the process-wide log into a temporary folder of its own for each test, then reads
// the files back as text. The usual order is open, write, close, read, so that the content is
// complete when it is checked. TearDown closes once more for tests that stop early, which means
// gf_closeLog has to accept a log that is already closed. The tests of saved generations give each
// file a different text, so the content tells which file went where.
class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { gf_closeLog(); }
  TempDir dir;
};

TEST_F(LogTest, HeaderThenLineFormsEachEndingInOneLineFeed) {
  gf_openLogAt(dir / "Log.txt");
  gf_log("plain");
  gf_logWarning("warned");
  gf_logDetail("detail");
  gf_log("ends in lf\n");
  gf_closeLog();
  const std::string text = readFile(dir / "Log.txt");
  const std::regex header(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4} \(utc\) Quillhaven_P3D version 11\.7\.0 for Prepar3D v5/v6\n)");
  EXPECT_TRUE(std::regex_search(text, header)) << text;
  // The time in the header changes with each run and needs the pattern; what follows the first
  // line feed is fixed and compared exactly, blanks before the detail included.
  const auto body = text.substr(text.find('\n') + 1);
  EXPECT_EQ(body, "plain\n==> warned\n          detail\nends in lf\n\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogTest, LinesBeforeOpenAndAfterCloseAreDropped) {
  gf_log("lost");
  EXPECT_FALSE(gf_logIsOpen());
  gf_openLogAt(dir / "Log.txt");
  gf_closeLog();
  gf_log("lost too");
  // Both dropped messages begin with "lost", so one search covers them.
  EXPECT_EQ(readFile(dir / "Log.txt").find("lost"), std::string::npos);
}

TEST_F(LogTest, UnlessStoppingWritesNothingOnceAFlagIsSet) {
  gf_openLogAt(dir / "Log.txt");
  gf_logUnlessStopping("one");
  stopRequested = true;
  gf_logUnlessStopping("two");
  // Lowered before the other flag is raised, so "three" is held back by closeRequested alone.
  stopRequested = false;
  closeRequested = true;
  gf_logUnlessStopping("three");
  gf_closeLog();
  const std::string text = readFile(dir / "Log.txt");
  EXPECT_NE(text.find("\none\n"), std::string::npos);
  EXPECT_EQ(text.find("two"), std::string::npos);
  EXPECT_EQ(text.find("three"), std::string::npos);
}

TEST_F(LogTest, FourOpensKeepThreePreviousGenerations) {
  for (int start = 1; start <= 4; ++start) {
    gf_openLogAt(dir / "Log.txt");
    // The number marks the run: after the fourth open, start 3 is in Log0.txt, start 2 in
    // Log00.txt and start 1 in Log000.txt.
    gf_log(fmt::format("start {}", start));
    gf_closeLog();
  }
  EXPECT_NE(readFile(dir / "Log.txt").find("start 4"), std::string::npos);
  EXPECT_NE(readFile(dir / "Log0.txt").find("start 3"), std::string::npos);
  EXPECT_NE(readFile(dir / "Log00.txt").find("start 2"), std::string::npos);
  EXPECT_NE(readFile(dir / "Log000.txt").find("start 1"), std::string::npos);
}

TEST_F(LogTest, GenerationDigitsGoBeforeTheLastDotEvenInAFolderName) {
  gf_openLogAt(dir / "Log.txt");
  const auto folder = dir / "my.folder";
  writeFile(folder / "stands", "v1");
  // The last dot of my.folder/stands is in the folder name, so the copy goes to my0.folder/stands,
  // and that folder has to exist beforehand.
  std::filesystem::create_directories(dir / "my0.folder");
  EXPECT_TRUE(gf_save1GenerationOf(folder / "stands"));
  EXPECT_EQ(readFile(dir / "my0.folder/stands"), "v1");

  // Without a dot there is no place for the digit, so the call returns false and logs a warning
  // with the name; an empty name is treated alike.
  EXPECT_FALSE(gf_saveUpto3GenerationsOf("nodot"));
  EXPECT_FALSE(gf_save1GenerationOf(""));
  EXPECT_TRUE(gf_save1GenerationOf(dir / "missing.xml"));  // nothing to keep is no failure
  gf_closeLog();
  const std::string text = readFile(dir / "Log.txt");
  EXPECT_NE(text.find("==> gf_saveUpto3GenerationsOf: no dot in filename: nodot\n"), std::string::npos);
  EXPECT_NE(text.find("==> gf_save1GenerationOf: no dot in filename: \n"), std::string::npos);
}

TEST_F(LogTest, FailedCopyIsWarnedAndLaterStepsStillRun) {
  gf_openLogAt(dir / "Log.txt");
  writeFile(dir / "a.xml", "current");
  writeFile(dir / "a0.xml", "first");
  std::filesystem::create_directories(dir / "a000.xml");  // a directory cannot be overwritten by a copy
  writeFile(dir / "a00.xml", "second");
  EXPECT_FALSE(gf_saveUpto3GenerationsOf(dir / "a.xml"));
  // The steps run from the oldest file down: a00 to a000 fails, a0 still goes to a00, and a to a0.
  // "second" is overwritten although its own copy failed.
  EXPECT_EQ(readFile(dir / "a00.xml"), "first");
  EXPECT_EQ(readFile(dir / "a0.xml"), "current");
  gf_closeLog();
  EXPECT_NE(readFile(dir / "Log.txt").find("==> copy "), std::string::npos);
}

TEST_F(LogTest, OpenFailureThrowsWithThePath) {
  const auto path = dir / "no-such-folder" / "Log.txt";
  try {
    gf_openLogAt(path);
    // Reached only when the open succeeds; an exception of another type passes the handler and
    // gtest reports it as a failure.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to write file " + path.string());
  }
}

}  // namespace
}  // namespace qhv
