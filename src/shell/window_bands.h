// The five horizontal bands of the main window (880 x 476 client area) and the
// two lamps, and the thread-safe request to repaint one of them. Whoever
// changes a display value invalidates the band that shows it; the window
// installs the function that reaches the GUI loop.
#pragma once

#include <functional>

namespace qhv {

struct BandRect {
  int left, top, right, bottom;
};

enum class Band { header, infoPanel, controlPanel, statistics, status, simLamp, rtLamp, whole };

inline constexpr int clientWidth_PX = 880;
inline constexpr int clientHeight_PX = 476;

BandRect gf_bandRect(Band band);

// Repaints band soon; callable from any thread, does nothing before the window
// installed its handler.
void gf_invalidateBand(Band band);
void gf_setInvalidateHandler(std::function<void(const BandRect&)> handler);

}  // namespace qhv
