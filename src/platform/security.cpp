// Elevation query and delete-on-close write test on Linux.
#include "platform/security.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qhv {

namespace {

constexpr const char* WRITE_TEST_NAME = ".write_test.tmp";

bool lf_writeOneByte(int fd) {
  const char byte = 0;
  ssize_t written = 0;
  do {
    written = ::write(fd, &byte, 1);
  } while (written < 0 && errno == EINTR);
  return written == 1;
}

// The errors by which open() says that O_TMPFILE is not available here (not
// that the folder refuses files).
bool lf_tmpfileUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool lf_namedWriteTest(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / WRITE_TEST_NAME;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(file.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by a test that was cut short: replace it.
    ::unlink(file.c_str());
    fd = ::open(file.c_str(), flags, 0600);
  }
  if (fd < 0) return false;
  const bool wrote = lf_writeOneByte(fd);
  ::unlink(file.c_str());
  ::close(fd);
  return wrote;
}

}  // namespace

bool gf_processIsElevated() { return ::geteuid() == 0; }

bool gf_folderIsWritable(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool wrote = lf_writeOneByte(fd);
    ::close(fd);  // an unnamed file vanishes with its last descriptor
    return wrote;
  }
  if (!lf_tmpfileUnsupported(errno)) return false;
  return lf_namedWriteTest(folder);
}

}  // namespace qhv
