// The two flags that stop everything: `stopRequested` (set together with an
// exit reason by whoever ends the run) and `closeRequested` (set when the user
// closes the window). Every loop of every thread tests both. They live here,
// below the shell, because the log and the lower layers test them too.
#pragma once

#include <atomic>

namespace qhv {

inline std::atomic<bool> stopRequested{false};
inline std::atomic<bool> closeRequested{false};

// True once either flag is set: the run is on its way down.
inline bool gf_stopping() { return stopRequested.load() || closeRequested.load(); }

}  // namespace qhv
