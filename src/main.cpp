// Process entry of Quillhaven_P3D.
#include <cstdio>
#include <exception>

#include "foundation/log.h"
#include "platform/single_instance.h"

int main() {
  using namespace qhv;
  // Another instance in this logon: leave at once, touching nothing.
  static SingleInstance instance(gf_singleInstanceLockPath());
  if (!instance.acquired()) return -1;

  try {
    gf_openLog();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quillhaven_P3D: %s\n", e.what());
    return 2;
  }
  gf_flushLog();
  return 0;
}
