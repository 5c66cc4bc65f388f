// The program as a user starts it, headless: the log and its generations, the
// single instance, the close by SIGTERM with the exit line and the saved
// window position, the statuses on standard output, and the error shown when
// it is not started from its own folder.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "support/program_run.h"
#include "support/program_setup.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override { setup = test::gf_makeProgramSetup(dir.path()); }
  std::filesystem::path work() const { return setup.work; }
  std::unique_ptr<ProgramRun> start(const std::string& outputName = "out.txt",
                                    std::filesystem::path folder = {}) {
    return std::make_unique<ProgramRun>(std::vector<std::string>{QHV_PROGRAM}, folder.empty() ? work() : folder,
                                        setup.environment(), dir / outputName);
  }
  // Starts the program, waits until it shows its first statuses, ends it by
  // SIGTERM and returns its exit status.
  int startAndClose() {
    auto run = start();
    EXPECT_TRUE(test::waitFor([&] { return run->output().find("RealTraffic not detected at this PC") != std::string::npos; }, 10s))
        << run->output();
    run->signal(SIGTERM);
    const auto status = run->wait(5s);
    EXPECT_TRUE(status.has_value());
    return status.value_or(-100);
  }
  test::TempDir dir;
  test::ProgramSetup setup;
};

TEST_F(ProgramStart, HeaderLineThenThreeGenerationsAfterFourStarts) {
  const std::regex header(
      R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4} \(utc\) Quillhaven_P3D version 11\.7\.0 for Prepar3D v5/v6\n)");
  std::vector<std::string> logs;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(startAndClose(), 0);
    logs.push_back(readFile(work() / "Log.txt"));
    EXPECT_TRUE(std::regex_search(logs.back(), header)) << logs.back().substr(0, 200);
  }
  EXPECT_EQ(readFile(work() / "Log0.txt"), logs[2]);
  EXPECT_EQ(readFile(work() / "Log00.txt"), logs[1]);
  EXPECT_EQ(readFile(work() / "Log000.txt"), logs[0]);
}

TEST_F(ProgramStart, SigtermClosesWithinTwoSecondsAndSavesThePosition) {
  auto run = start();
  ASSERT_TRUE(test::waitFor([&] { return run->output().find("RealTraffic not detected at this PC") != std::string::npos; }, 10s));
  const auto before = std::chrono::steady_clock::now();
  run->signal(SIGTERM);
  const auto status = run->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(*status, 0);
  const std::string log = readFile(work() / "Log.txt");
  EXPECT_NE(log.find("\nExiting: USER CLOSED SIM\n"), std::string::npos) << log;
  const std::string parameters = readFile(setup.config / "Quillhaven_P3D" / "parameters.xml");
  EXPECT_NE(parameters.find(R"(name="MAIN_WINDOW_X" value="400")"), std::string::npos);
  EXPECT_NE(parameters.find(R"(name="MAIN_WINDOW_Y" value="20")"), std::string::npos);
  // What the status line showed went to standard output.
  const std::string out = run->output();
  EXPECT_NE(out.find("RealTraffic not detected at this PC\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Close window button clicked, closing Quillhaven_P3D ...\n"), std::string::npos) << out;
}

TEST_F(ProgramStart, SecondInstanceLeavesAtOnceWithoutTouchingTheLog) {
  auto first = start();
  ASSERT_TRUE(test::waitFor([&] { return first->output().find("RealTraffic not detected at this PC") != std::string::npos; }, 10s));
  const std::string logBefore = readFile(work() / "Log.txt");
  auto second = start("second.txt");
  const auto status = second->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 255);
  // The first instance goes on writing its log; the second neither truncated
  // it nor moved it on to a generation.
  EXPECT_EQ(readFile(work() / "Log.txt").rfind(logBefore, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(work() / "Log0.txt"));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(5s), 0);
}

TEST_F(ProgramStart, WithoutItsDocsFolderItShowsErrorFortyOneUntilClosed) {
  std::filesystem::create_directories(dir / "elsewhere");
  auto run = start("out.txt", dir / "elsewhere");
  const std::string error = "Error 41: Quillhaven_P3D must be run from the Quillhaven_P3D folder!";
  ASSERT_TRUE(test::waitFor([&] { return run->output().find(error) != std::string::npos; }, 10s)) << run->output();
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(run->running()) << "the window stays until the user closes it";
  run->signal(SIGINT);
  EXPECT_EQ(run->wait(5s), 0);
  const std::string log = readFile(dir / "elsewhere" / "Log.txt");
  EXPECT_NE(log.find("Exiting: SYSTEM ERROR\n"), std::string::npos) << log;
}

TEST_F(ProgramStart, ALogThatCannotBeOpenedIsReportedOnStandardError) {
  // A folder in the log's place cannot be opened as a file, not even by root.
  std::filesystem::create_directories(work() / "Log.txt");
  auto run = start();
  const auto status = run->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(run->output().find("Failed to write file Log.txt"), std::string::npos) << run->output();
}

}  // namespace
}  // namespace qhv
