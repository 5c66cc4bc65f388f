// Counting files and emptying folders, with the warnings that failures leave
// in the log.
#include "foundation/folder_cleanup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/log.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

// The log has a folder of its own, apart from the one under test, so Log.txt is neither counted
// nor deleted by the functions being tested.
class FolderCleanup : public ::testing::Test {
 protected:
  void SetUp() override { gf_openLogAt(log_ / "Log.txt"); }
  void TearDown() override { gf_closeLog(); }
  // The log lines after the header.
  std::string logBody() {
    gf_flushLog();
    const std::string text = test::readFile(log_ / "Log.txt");
    // Skips the header, which holds the changing date. Without any line feed, npos + 1 wraps to 0
    // and the whole text is returned.
    return text.substr(text.find('\n') + 1);
  }
  test::TempDir log_;
  test::TempDir dir_;
};

TEST_F(FolderCleanup, CountsRegularFilesDirectlyInTheFolder) {
  // A folder that does not exist counts as 0 and raises no exception.
  EXPECT_EQ(gf_countFiles(dir_ / "absent"), 0u);
  test::writeFile(dir_ / "a.xml", "x");
  test::writeFile(dir_ / "b.txt", "x");
  test::writeFile(dir_ / "sub" / "deeper.xml", "x");
  fs::create_symlink(dir_ / "a.xml", dir_ / "link-to-file");
  fs::create_symlink(dir_ / "sub", dir_ / "link-to-folder");
  fs::create_symlink(dir_ / "gone", dir_ / "broken-link");
  // The three are a.xml, b.txt and the link to a.xml: links are followed, and count when they lead
  // to a regular file. The subfolder, the file inside it, the link to the folder and the broken
  // link are left out.
  EXPECT_EQ(gf_countFiles(dir_.path()), 3u);
}

TEST_F(FolderCleanup, RemovesOnlyTheXmlFilesOfTblo) {
  // The ending is matched in any letter case and must be the last one: "d.xml.bak" ends in .bak,
  // and "xml" has no dot, so both stay.
  for (const char* name : {"a.xml", "B.XML", "c.Xml", "d.xml.bak", "e.txt", "xml"}) test::writeFile(dir_ / "tblo" / name, "x");
  test::writeFile(dir_ / "other.xml", "x");
  // The function takes no path and looks for "tblo" under the current directory, so the test moves
  // there for its duration.
  test::ScopedCwd cwd(dir_.path());
  gf_removeXMLFilesFromDirectory();
  // A directory is listed in no fixed order; the set makes the comparison independent of it.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ / "tblo")) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"d.xml.bak", "e.txt", "xml"}));
  EXPECT_TRUE(fs::exists(dir_ / "other.xml"));
  fs::remove_all(dir_ / "tblo");
  gf_removeXMLFilesFromDirectory();  // no folder: nothing to do
  EXPECT_EQ(logBody(), "");
}

TEST_F(FolderCleanup, EmptiesAFolderOfFilesAndEmptySubfolders) {
  test::writeFile(dir_ / "new_version" / "install_new_version.exe", "MZ");
  test::writeFile(dir_ / "new_version" / "README.txt", "x");
  fs::create_directories(dir_ / "new_version" / "empty");
  gf_removeFilesFromDirectory(dir_ / "new_version");
  // The folder itself must survive; its files and the empty subfolder go. An absent folder, tried
  // next, leaves no warning.
  EXPECT_TRUE(fs::is_directory(dir_ / "new_version"));
  EXPECT_TRUE(fs::is_empty(dir_ / "new_version"));
  gf_removeFilesFromDirectory(dir_ / "absent");
  EXPECT_EQ(logBody(), "");
}

// The emptying does not descend: a subfolder with a file in it cannot be removed, its content
// stays, and the error ends up in the log instead of reaching the caller. The system's wording
// follows the colon, so the test compares just the start.
TEST_F(FolderCleanup, AFullSubfolderStopsTheEmptyingWithAWarning) {
  test::writeFile(dir_ / "tblo" / "full" / "x.xml", "x");
  gf_removeFilesFromDirectory(dir_ / "tblo");
  EXPECT_TRUE(fs::exists(dir_ / "tblo" / "full" / "x.xml"));
  EXPECT_TRUE(logBody().starts_with("==> gf_removeFilesFromDirectory exception: ")) << logBody();
}

TEST_F(FolderCleanup, RemoveIfExists) {
  test::writeFile(dir_ / "AirportsScanLog.txt", "x");
  gf_removeIfExists(dir_ / "AirportsScanLog.txt");
  EXPECT_FALSE(fs::exists(dir_ / "AirportsScanLog.txt"));
  // The second call finds nothing to remove, which is no failure and logs nothing.
  gf_removeIfExists(dir_ / "AirportsScanLog.txt");
  EXPECT_EQ(logBody(), "");

  // A folder with a file in it refuses removal, which gives a failure without playing with
  // permissions.
  test::writeFile(dir_ / "busy" / "inside.txt", "x");
  gf_removeIfExists(dir_ / "busy");
  EXPECT_TRUE(fs::exists(dir_ / "busy" / "inside.txt"));
  EXPECT_TRUE(logBody().starts_with("==> Warning: could not remove " + (dir_ / "busy").string() + ", errorcode: "))
      << logBody();
}

}  // namespace
}  // namespace qhv
