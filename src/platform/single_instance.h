// The single-instance guard: an exclusive lock on a per-user lock file, held
// for the life of the process (the named mutex of the Windows program).
#pragma once

#include <filesystem>

namespace qhv {

class SingleInstance {
 public:
  // Takes the lock at path; `acquired()` tells whether this process is the
  // only instance.
  explicit SingleInstance(const std::filesystem::path& path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool acquired() const { return acquired_; }
  // The system's error code when the lock file could not be opened (or
  // locked for a reason other than another holder); 0 otherwise. Then no
  // other instance is known to run: the lock itself failed.
  int failure() const { return failure_; }

 private:
  int fd_ = -1;
  bool acquired_ = false;
  int failure_ = 0;
};

// $XDG_RUNTIME_DIR/QLHV_P3D.lock, else /tmp/QLHV_P3D-<uid>.lock.
std::filesystem::path gf_singleInstanceLockPath();

}  // namespace qhv
