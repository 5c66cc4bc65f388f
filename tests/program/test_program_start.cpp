// The program as a user starts it, headless: the log and its generations, the
// single instance, the close by SIGTERM with the exit line and the saved
// window position, the statuses on standard output, and the error shown when
// it is not started from its own folder.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include <fmt/format.h>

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
  EXPECT_NE(out.find("SIGTERM received, closing Quillhaven_P3D ...\n"), std::string::npos) << out;
}

TEST_F(ProgramStart, SecondInstanceLeavesAtOnceWithoutTouchingTheLog) {
  auto first = start();
  ASSERT_TRUE(test::waitFor([&] { return first->output().find("RealTraffic not detected at this PC") != std::string::npos; }, 10s));
  const std::string logBefore = readFile(work() / "Log.txt");
  auto second = start("second.txt");
  const auto status = second->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 255);
  EXPECT_NE(second->output().find("Quillhaven_P3D is already running"), std::string::npos) << second->output();
  // The first instance goes on writing its log; the second neither truncated
  // it nor moved it on to a generation.
  EXPECT_EQ(readFile(work() / "Log.txt").rfind(logBefore, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(work() / "Log0.txt"));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(5s), 0);
}

// A lock file that cannot be opened is no second instance: the program says
// what failed and ends with status 2.
TEST_F(ProgramStart, ALockFileThatCannotBeOpenedEndsWithStatus2AndSaysWhy) {
  const auto lock = setup.config.parent_path() / "QLHV_P3D.lock";
  std::filesystem::create_directory(lock);
  auto run = start();
  const auto status = run->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 2);
  EXPECT_NE(run->output().find("Quillhaven_P3D cannot use its lock file " + lock.string() + ": Is a directory\n"),
            std::string::npos)
      << run->output();
  EXPECT_FALSE(std::filesystem::exists(work() / "Log.txt"));
}

// Headless there is nothing to type into or close: an error that waits for
// the user with a window is printed with what to do, and the program ends
// with a non-zero status.
TEST_F(ProgramStart, HeadlessAnErrorThatWaitsForTheUserEndsWithWhatToDo) {
  struct Case {
    const char* what;
    std::filesystem::path folder;
    std::string error;
    std::string advice;
    std::string log;
  };
  std::filesystem::create_directories(dir / "elsewhere");
  test::writeFile(setup.config / "registry.ini", "");
  const Case cases[] = {
      {"not started from its own folder", dir / "elsewhere",
       "Error 41: Quillhaven_P3D must be run from the Quillhaven_P3D folder!",
       "What to do: start Quillhaven_P3D in its own folder", dir / "elsewhere" / "Log.txt"},
      {"no simulator and no folders", work(), "Error 151: No P3D install path detected",
       "What to do: set SIM_INSTALL_PATH in", work() / "Log.txt"},
  };
  // No simulator in the registry and no folder settings.
  test::writeFile(setup.config / "Quillhaven_P3D" / "parameters.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n</parameters>\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = start(std::string(c.what) + ".txt", c.folder);
    const auto status = run->wait(15s);
    ASSERT_TRUE(status.has_value()) << "it waits for a user who is not there\n" << run->output();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(run->output().find(c.error), std::string::npos) << run->output();
    EXPECT_NE(run->output().find(c.advice), std::string::npos) << run->output();
    const std::string log = readFile(c.log);
    EXPECT_NE(log.find("Exiting: SYSTEM ERROR\n"), std::string::npos) << log;
  }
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

// The two options every Linux program answers, and nothing else: the program
// does not start (no log) for any of them.
TEST_F(ProgramStart, HelpAndVersionAnswerAndAnyOtherArgumentIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{"--help"}, 0, {"usage: quillhaven_p3d [--help | --version]\n", "--version  the program's version\n"}},
      {{"--version"}, 0, {"Quillhaven_P3D 11.7.0\n"}},
      {{"--verbose"}, 2, {"unknown argument '--verbose'", "usage: quillhaven_p3d"}},
      {{"--help", "now"}, 2, {"unknown argument '--help'", "usage: quillhaven_p3d"}},
      {{"-h"}, 2, {"unknown argument '-h'"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> command{QHV_PROGRAM};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    ProgramRun run(command, work(), setup.environment(), dir / fmt::format("args{}.txt", n++));
    EXPECT_EQ(run.wait(5s), c.status);
    for (const std::string& text : c.printed) EXPECT_NE(run.output().find(text), std::string::npos) << run.output();
  }
  EXPECT_FALSE(std::filesystem::exists(work() / "Log.txt")) << "the program started";
}

}  // namespace
}  // namespace qhv
