// What the program, started headless, tells a user whose installation or
// settings are broken: the error names the file or folder at fault, and the
// "What to do" line says how to get out of it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

#include <fmt/format.h>

#include "support/program_run.h"
#include "support/program_setup.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::ProgramRun;
namespace fs = std::filesystem;

// Starts the built program headless on a set-up folder with one thing broken, and compares its
// exit status and printed text with what a user should read. The table test makes a fresh set-up
// for each case, applies the damage, runs the program to its end, and only then asks the case for
// its expected texts, because these contain paths of that set-up. The last test covers a fault the
// program survives, so there it has to be ended by SIGTERM. Damage must be done before the start,
// as the program may read the files at once.
class StartMessages : public ::testing::Test {
 protected:
  // The name becomes the output file in the shared temp folder, so two runs in one test need
  // different names. The caller owns the run.
  std::unique_ptr<ProgramRun> start(const test::ProgramSetup& setup, const std::string& name) {
    return std::make_unique<ProgramRun>(std::vector<std::string>{QHV_PROGRAM}, setup.work, setup.environment(),
                                        dir / (name + ".txt"));
  }
  // Being a fixture member, the folder outlives the set-ups and runs, which are locals of the test
  // bodies.
  test::TempDir dir;
};

// Parentheses are needed here: braces would pick the constructor that takes a list of characters
// instead of 200 copies of one.
const std::string damagedCipher(200, 'x');

TEST_F(StartMessages, AnErrorAtTheStartNamesTheFileOrFolderAndTheWayOut) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> parameters;
    // May be null when the parameters alone cause the error, as in the livery folder case.
    std::function<void(const test::ProgramSetup&)> damage;
    std::function<std::vector<std::string>(const test::ProgramSetup&)> printed;  // in the output
  };
  const Case cases[] = {
      {"parameters.xml that does not parse", {}, [](const test::ProgramSetup& s) {
         test::writeFile(s.config / "Quillhaven_P3D" / "parameters.xml",
                         fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n"
                                     "  <parameter name=\"lfolder0\" value=\"{}\" >\n"
                                     "  <parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n</parameters>\n",
                                     (s.simulator / "SimObjects" / "Airplanes").string()));
         // Last written 2027-01-15 08:00:00 UTC: the time in the copy's name.
         fs::last_write_time(s.config / "Quillhaven_P3D" / "parameters.xml",
                             std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1800000000))));
       },
       [](const test::ProgramSetup& s) -> std::vector<std::string> {
         const fs::path folder = s.config / "Quillhaven_P3D";
         // The copy is named after the file's last write in UTC, not the moment of the run, which
         // is why the test can expect a fixed name.
         const fs::path kept = folder / "parameters_unreadable_20270115-080000.xml";
         return {fmt::format("{} could not be read (Start-end tags mismatch at line 5), default values taken; your "
                             "file is kept as {}",
                             (folder / "parameters.xml").string(), kept.string()),
                 "Error 48: ",
                 fmt::format("What to do: your settings are kept in {}, since {} could not be read", kept.string(),
                             (folder / "parameters.xml").string())};
       }},
      {"a livery folder that does not exist", {{"lfolder1", (dir / "no-such-folder").string()}}, nullptr,
       [this](const test::ProgramSetup&) -> std::vector<std::string> {
         // The advice is matched only up to "in ", which leaves the path that follows it open.
         return {fmt::format("Error 243: the folder '{}' that parameter lfolder1 names does not exist",
                             (dir / "no-such-folder").string()),
                 "What to do: create that folder, or set that lfolder parameter in "};
       }},
      {"no aircraft database", {}, [](const test::ProgramSetup& s) { fs::remove(s.work / "input" / "dbase.enc"); },
       [](const test::ProgramSetup& s) -> std::vector<std::string> {
         return {fmt::format("Error 60: {} is missing", (s.work / "input" / "dbase.enc").string()),
                 "What to do: bring the data files back: run scripts/make-data-files"};
       }},
      {"a damaged airport list", {},
       [](const test::ProgramSetup& s) { test::writeFile(s.work / "input" / "airports.enc", damagedCipher); },
       [](const test::ProgramSetup& s) -> std::vector<std::string> {
         return {fmt::format("Error 88: {} could not be decrypted", (s.work / "input" / "airports.enc").string()),
                 "What to do: bring the data files back: run scripts/make-data-files"};
       }},
      {"a LiveriesScanned.xml that does not parse", {{"SCAN_LIVERIES", "false"}},
       [](const test::ProgramSetup& s) {
         // The text breaks off inside a tag, so parsing itself fails.
         test::writeFile(s.work / "output" / "LiveriesScanned.xml", "<liveries><livery");
       },
       [](const test::ProgramSetup&) -> std::vector<std::string> {
         return {"Error 51: File output/LiveriesScanned.xml not found",
                 "What to do: scan the liveries again: set SCAN_LIVERIES in "};
       }},
      {"a livery without its title in LiveriesScanned.xml", {{"SCAN_LIVERIES", "false"}},
       [](const test::ProgramSetup& s) {
         // This one is well-formed XML. It gets past the parser and fails only when the title is
         // asked for, hence another error number than in the case before.
         test::writeFile(s.work / "output" / "LiveriesScanned.xml", "<liveries><liv airl=\"AAL\"/></liveries>");
       },
       [](const test::ProgramSetup&) -> std::vector<std::string> {
         return {"Error 999: Missing required attribute", "What to do: scan the liveries again: set SCAN_LIVERIES in "};
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter moves on here, so the first case uses folder case0 and output run1.txt. Separate
    // folders keep the damage of one case out of the next.
    const test::ProgramSetup setup = test::gf_makeProgramSetup(dir / fmt::format("case{}", n++), c.parameters);
    // Calling an empty std::function would throw std::bad_function_call.
    if (c.damage) c.damage(setup);
    auto run = start(setup, fmt::format("run{}", n));
    const auto status = run->wait(20s);
    // A run that is still going after 20 seconds has no status to read, and the assertion then
    // ends the whole test, including the cases not yet run.
    ASSERT_TRUE(status.has_value()) << run->output();
    EXPECT_EQ(*status, 1);
    for (const std::string& text : c.printed(setup))
      EXPECT_NE(run->output().find(text), std::string::npos) << text << "\n" << run->output();
  }
}

// Without AIG-regcodes.enc the run goes on, and the status line says which
// file is missing and how it comes back.
TEST_F(StartMessages, AMissingRegistrationCodeFileIsNamedAndTheRunGoesOn) {
  const test::ProgramSetup setup = test::gf_makeProgramSetup(dir.path());
  fs::remove(setup.work / "input" / "AIG-regcodes.enc");
  auto run = start(setup, "run");
  const std::string expected =
      fmt::format("{} is missing: the AIG liveries are chosen without their registration codes; "
                  "scripts/make-data-files in the source folder (or a reinstall) brings it back",
                  (setup.work / "input" / "AIG-regcodes.enc").string());
  // An expectation rather than an assertion, so that the program is still told to close when the
  // message does not come.
  EXPECT_TRUE(test::waitFor([&] { return run->output().find(expected) != std::string::npos; }, 15s))
      << run->output();
  run->signal(SIGTERM);
  // Status 0 sets this apart from the start errors above, which end with 1. A run that does not
  // end in time gives an empty status, which is unequal to 0 and fails as well.
  EXPECT_EQ(run->wait(5s), 0);
}

}  // namespace
}  // namespace qhv
