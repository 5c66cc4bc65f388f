// flock-based single-instance guard.
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

namespace qhv {

SingleInstance::SingleInstance(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would hold the
  // flock on after this process had ended.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    failure_ = errno;
    return;
  }
  acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  // EWOULDBLOCK means that another holder has the lock, so failure_ stays 0 and acquired_ alone
  // reports it.
  if (!acquired_ && errno != EWOULDBLOCK) failure_ = errno;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::filesystem::path gf_singleInstanceLockPath() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir && std::filesystem::is_directory(runtimeDir))
    return std::filesystem::path(runtimeDir) / "QLHV_P3D.lock";
  return fmt::format("/tmp/QLHV_P3D-{}.lock", ::getuid());
}

}  // namespace qhv
