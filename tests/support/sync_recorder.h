// Records which files and folders a save flushes to the disk: installs a
// sync call that notes the path of each descriptor (and then flushes it) for
// the object's life.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/text_files.h"

namespace qhv::test {

class SyncRecorder {
 public:
  SyncRecorder() {
    paths().clear();
    gf_setSyncCall(&lf_record);
  }
  ~SyncRecorder() { gf_setSyncCall(nullptr); }
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  // The canonical paths flushed so far, in order.
  std::vector<std::filesystem::path> synced() const {
    std::lock_guard lock(mutex());
    return paths();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::filesystem::path>& paths() {
    static std::vector<std::filesystem::path> p;
    return p;
  }
  static int lf_record(int fd) {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    {
      std::lock_guard lock(mutex());
      paths().push_back(path);
    }
    return ::fsync(fd);
  }
};

// The canonical form of PATH, for comparing with what was synced.
inline std::filesystem::path canonicalPath(const std::filesystem::path& path) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

}  // namespace qhv::test
