// Band geometry and the invalidation hook.
#include "shell/window_bands.h"

#include <mutex>

namespace qhv {

namespace {

// Translates a band into its fixed rectangle and passes that to the installed handler, which
// handlerMutex guards against being replaced during the copy.
std::mutex handlerMutex;
std::function<void(const BandRect&)> invalidateHandler;

}  // namespace

BandRect gf_bandRect(Band band) {
  switch (band) {
    // The five bands abut: each top equals the bottom before it, so changing one height moves its
    // neighbours.
    case Band::header: return {0, 0, 880, 28};
    case Band::infoPanel: return {0, 28, 880, 112};
    case Band::controlPanel: return {0, 112, 880, 392};
    case Band::statistics: return {0, 392, 880, 448};
    case Band::status: return {0, 448, 880, 476};
    case Band::simLamp: return {397, 30, 425, 112};
    case Band::rtLamp: return {425, 30, 453, 112};
    case Band::whole: break;
  }
  return {0, 0, clientWidth_PX, clientHeight_PX};
}

void gf_invalidateBand(Band band) {
  std::function<void(const BandRect&)> handler;
  {
    std::lock_guard lock(handlerMutex);
    // Calling a copy outside the lock lets the handler itself use these functions.
    handler = invalidateHandler;
  }
  if (handler) handler(gf_bandRect(band));
}

void gf_setInvalidateHandler(std::function<void(const BandRect&)> handler) {
  std::lock_guard lock(handlerMutex);
  invalidateHandler = std::move(handler);
}

}  // namespace qhv
