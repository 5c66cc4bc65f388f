// The single-instance lock: a second holder in another process fails while
// the first one holds it, and succeeds once it is gone.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "platform_test_helpers.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

// Exit status of a forked child that tries to take the lock: 0 acquired, 1 not.
int lf_childTries(const std::filesystem::path& lock) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstance second(lock);
    ::_exit(second.acquired() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
  test::TempDir dir;
  const auto lock = dir / "QLHV_P3D.lock";
  {
    SingleInstance first(lock);
    ASSERT_TRUE(first.acquired());
    EXPECT_EQ(lf_childTries(lock), 1);
  }
  EXPECT_EQ(lf_childTries(lock), 0);
}

TEST(SingleInstance, UnopenableLockFileIsAFailureNotAnotherInstance) {
  test::TempDir dir;
  SingleInstance absent(dir / "absent" / "QLHV_P3D.lock");
  EXPECT_FALSE(absent.acquired());
  EXPECT_EQ(absent.failure(), ENOENT);
  std::filesystem::create_directory(dir / "QLHV_P3D.lock");
  SingleInstance folder(dir / "QLHV_P3D.lock");
  EXPECT_FALSE(folder.acquired());
  EXPECT_EQ(folder.failure(), EISDIR);

  SingleInstance first(dir / "free.lock");
  EXPECT_TRUE(first.acquired());
  EXPECT_EQ(first.failure(), 0);
}

TEST(SingleInstance, LockPathPrefersTheRuntimeFolder) {
  test::TempDir dir;
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_EQ(gf_singleInstanceLockPath(), dir / "QLHV_P3D.lock");
  }
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(gf_singleInstanceLockPath(), "/tmp/QLHV_P3D-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace
}  // namespace qhv
