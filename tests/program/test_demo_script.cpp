// scripts/demo run on a copy of itself beside stand-ins of the program and
// of the tools it starts: every demo starts from the demo's own settings,
// unless --keep asks to go on with those the previous demo left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void lf_writeScript(const fs::path& path, const std::string& text) {
  test::writeFile(path, "#!/bin/sh\n" + text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

class DemoScript : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "repo";
    fs::create_directories(root / "scripts");
    fs::copy_file(test::sourceDir() / "scripts" / "demo", root / "scripts" / "demo");
    lf_writeScript(root / "scripts" / "demo-setup", "exit 0\n");
    lf_writeScript(root / "bin" / "cmake", "echo cmake \"$@\" >>\"$SEEN.cmake\"\n");
    test::writeFile(root / "build" / "build.ninja", "");
    lf_writeScript(root / "build" / "tools" / "rt-standin" / "rt-standin",
                   "[ \"$1\" = --setup ] && exit 0\ntrap 'exit 0' TERM\nsleep 30 &\nwait\n");
    // The program: notes the settings and learned stand uses it finds, then
    // ticks a box, as a user of the window would, and learns a stand use.
    lf_writeScript(root / "build" / "quillhaven_p3d",
                   "p=\"$XDG_CONFIG_HOME/Quillhaven_P3D/parameters.xml\"\n"
                   "grep -c AEROWINX \"$p\" >>\"$SEEN\"\n"
                   "sed -i 's|</parameters>|  <parameter name=\"AEROWINX\" value=\"true\" />\\n</parameters>|' \"$p\"\n"
                   "grep -c learned airports/learned/stock/KLAS.xml >>\"$SEEN.uses\"\n"
                   "echo learned >>airports/learned/stock/KLAS.xml\n");
    fs::create_directories(root / "input");
    test::writeFile(root / "input" / "dbase.enc", "x");
    // The installation generator: only the folder it makes.
    test::writeFile(root / "tools" / "replay" / "replay_setup.py",
                    "import os, sys\nos.makedirs(os.path.join(sys.argv[2], 'install', 'SimObjects', 'Airplanes'))\n");
    test::writeFile(root / "data" / "demo" / "airports" / "KLAS.xml", "<parkpositions/>\n");
    test::writeFile(root / "data" / "demo" / "airports" / "learned" / "stock" / "KLAS.xml", "<parkpositions/>\n");
  }
  int demo(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{(root / "scripts" / "demo").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    test::ProgramRun run(command, root,
                         {{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}, {"SEEN", (dir / "seen").string()},
                          {"DISPLAY", ""}},
                         dir / "demo-out.txt");
    const auto status = run.wait(20s);
    EXPECT_TRUE(status.has_value()) << run.output();
    output = run.output();
    return status.value_or(-1);
  }
  test::TempDir dir;
  fs::path root;
  std::string output;  // what the last demo printed
};

TEST_F(DemoScript, EachDemoStartsFromItsOwnSettingsAndStandUsesUnlessKeepIsGiven) {
  ASSERT_EQ(demo({}), 0) << output;
  ASSERT_EQ(demo({}), 0) << output;
  EXPECT_EQ(test::readFile(dir / "seen"), "0\n0\n") << "a box ticked in one demo reached the next";
  EXPECT_EQ(test::readFile(dir / "seen.uses"), "0\n0\n") << "a stand use learned in one demo reached the next";
  ASSERT_EQ(demo({"--keep"}), 0) << output;
  EXPECT_EQ(test::readFile(dir / "seen"), "0\n0\n1\n") << "--keep did not keep the settings";
  EXPECT_EQ(test::readFile(dir / "seen.uses"), "0\n0\n1\n") << "--keep did not keep the stand uses";
  // The demo lays out the stands of Las Vegas and names the simulator's map's page.
  EXPECT_TRUE(fs::exists(root / "build" / "demo" / "work" / "airports" / "my_thirdparty" / "KLAS.xml"));
  EXPECT_NE(output.find("map.html"), std::string::npos) << output;
  EXPECT_EQ(demo({"--other"}), 2);
}

TEST_F(DemoScript, BuildsOnlyTheProgramAndTheTwoStandIns) {
  ASSERT_EQ(demo({}), 0) << output;
  const std::string calls = test::readFile(dir / "seen.cmake");
  EXPECT_TRUE(std::regex_match(calls, std::regex("cmake --build build -j [0-9]+ --target quillhaven_p3d sim-standin rt-standin\n")))
      << calls;
}

}  // namespace
}  // namespace qhv
