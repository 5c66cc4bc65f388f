// xclick: clicks the left mouse button at points of the X screen, as a user
// would, through the XTest extension (loaded at run time, since only its
// shared library is installed).
//
//   xclick X,Y [X,Y ...]
//
// Exit status 0 when every click was sent, 1 otherwise.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xclick: no display\n");
    return 1;
  }
  void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
  auto* motion = xtest ? reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent")) : nullptr;
  auto* button = xtest ? reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent")) : nullptr;
  if (motion == nullptr || button == nullptr) {
    std::fprintf(stderr, "xclick: the XTest library cannot be loaded\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    int x = 0, y = 0;
    if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2) {
      std::fprintf(stderr, "xclick: not a point: %s\n", argv[i]);
      return 1;
    }
    motion(display, -1, x, y, 0);
    button(display, 1, True, 0);
    button(display, 1, False, 0);
    XFlush(display);
    usleep(200000);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
