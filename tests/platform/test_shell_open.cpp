// Opening a file's folder through xdg-open (a fake one first on PATH), and the
// bounded wait for a spawned program.
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform_test_helpers.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;

// Checks that opening a file's folder hands xdg-open one absolute folder path, and that success
// needs both an existing file and an opener that exits with 0. A fake opener placed first on PATH
// records its arguments, so no real file manager starts. Each test has its own temporary folder,
// which holds the fake, its record and the sample files.
class OpenFolder : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(OpenFolder, OpensTheParentFolderOfAnExistingFile) {
  test::FakeOpener opener(dir_.path());
  // Characters a shell would act on reach xdg-open untouched, as one argument.
  const auto folder = dir_ / "my docs $(touch pwned); x";
  test::writeFile(folder / "Manual.pdf", "%PDF");
  EXPECT_TRUE(gf_openFolderOf(folder / "Manual.pdf"));
  // One recorded line means one argument, as the fake writes each argument on its own line.
  EXPECT_EQ(opener.recordedArgs(), folder.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(OpenFolder, RelativePathsAreMadeAbsolute) {
  test::FakeOpener opener(dir_.path());
  // Passed on as it stands, a folder name with a leading dash could be taken for an option; the
  // absolute path rules that out.
  test::writeFile(dir_ / "-docs" / "Manual.pdf", "%PDF");
  test::ScopedCwd cwd(dir_.path());
  EXPECT_TRUE(gf_openFolderOf("-docs/Manual.pdf"));
  EXPECT_EQ(opener.recordedArgs(), (dir_ / "-docs").string() + "\n");
}

TEST_F(OpenFolder, FailsWhenTheOpenerFails) {
  test::FakeOpener opener(dir_.path(), 4);
  test::writeFile(dir_ / "parameters.xml", "<parameters/>");
  EXPECT_FALSE(gf_openFolderOf(dir_ / "parameters.xml"));
  // The opener did run, so the failure comes from its exit status 4.
  EXPECT_EQ(opener.recordedArgs(), dir_.path().string() + "\n");
}

TEST_F(OpenFolder, MissingFileOrParentOpensNothing) {
  test::FakeOpener opener(dir_.path());
  EXPECT_FALSE(gf_openFolderOf(dir_ / "absent" / "Manual.pdf"));
  EXPECT_FALSE(gf_openFolderOf(""));
  test::writeFile(dir_ / "alone.txt", "x");
  test::ScopedCwd cwd(dir_.path());
  EXPECT_FALSE(gf_openFolderOf("alone.txt"));  // no parent folder named
  EXPECT_EQ(opener.recordedArgs(), "(not run)");
}

TEST_F(OpenFolder, FailsWithoutAnOpenerOnPath) {
  // Names a folder that was never made, so the search for xdg-open finds nothing.
  test::ScopedEnv path("PATH", (dir_ / "empty-bin").string());
  test::writeFile(dir_ / "parameters.xml", "<parameters/>");
  EXPECT_FALSE(gf_openFolderOf(dir_ / "parameters.xml"));
}

TEST(RunProgram, WaitIsBounded) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gf_runProgram({"sleep", "5"}, 200ms));
  // The limit lies well above the 200 ms wait, for slow machines, yet below the 5 s sleep, so
  // waiting for the program to end would be noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(gf_runProgram({"true"}, 5s));
  EXPECT_FALSE(gf_runProgram({"false"}, 5s));
  // An empty command has no program to start and must simply fail.
  EXPECT_FALSE(gf_runProgram({}, 5s));
}

}  // namespace
}  // namespace qhv
