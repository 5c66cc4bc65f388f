// Elevation (root) and the write test that leaves nothing behind.
#include "platform/security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testsupport.h"

namespace qhv {
namespace {

// Compares the elevation check with the effective user id, and tries the folder check on writable,
// missing, plain-file and read-only paths, each in a temporary folder of its own.
TEST(Security, ElevatedMeansRoot) { EXPECT_EQ(gf_processIsElevated(), ::geteuid() == 0); }

TEST(Security, WritableFolderPassesAndKeepsNoFile) {
  test::TempDir dir;
  EXPECT_TRUE(gf_folderIsWritable(dir.path()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Security, StaleTestFileDoesNotMakeAFolderReadOnly) {
  test::TempDir dir;
  // Named like the check's own test file, so a leftover from an interrupted run must not make the
  // check fail.
  test::writeFile(dir / ".write_test.tmp", "left over");
  EXPECT_TRUE(gf_folderIsWritable(dir.path()));
}

TEST(Security, ReadOnlyOrMissingFolderFails) {
  test::TempDir dir;
  EXPECT_FALSE(gf_folderIsWritable(dir / "absent"));
  EXPECT_FALSE(gf_folderIsWritable(""));
  test::writeFile(dir / "file.txt", "x");
  EXPECT_FALSE(gf_folderIsWritable(dir / "file.txt"));
  const auto locked = dir / "locked";
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  if (::geteuid() != 0) {
    EXPECT_FALSE(gf_folderIsWritable(locked));
  } else {
    // Root writes anywhere: ask as an ordinary user in a child process.
    ::chmod(dir.path().c_str(), 0755);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The group is changed first, since after giving up root the process may no longer do so.
      // Setting real, effective and saved ids together leaves no way back. The child ends with
      // _exit, so it never runs the parent's test teardown.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
      ::_exit(gf_processIsElevated() ? 2 : gf_folderIsWritable(locked) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written as a user, 2: user counted as elevated, 3: no user switch";
  }
  ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace qhv
