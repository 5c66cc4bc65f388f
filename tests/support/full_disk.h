// A full disk for the calling test process: while the object lives, no file
// may grow past the given size, and a write beyond it fails (EFBIG) instead
// of raising SIGXFSZ. Every CTest case runs in a process of its own.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qhv::test {

class FullDisk {
 public:
  explicit FullDisk(rlim_t limitBytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = limitBytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

}  // namespace qhv::test
