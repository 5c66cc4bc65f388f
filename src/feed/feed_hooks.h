// What the feed needs from the subsystems above it: the engine's tick count
// (the due tick of a queued report), the withdrawal of the live aircraft when
// RealTraffic goes away, and the user aircraft's latest sample for the
// position line sent to RealTraffic. The engine and the simulator link install
// an implementation; until then the defaults answer (tick 0, nothing to
// withdraw, the run's user position without attitude or speed).
#pragma once

#include <cstdint>

namespace qhv {

// The user aircraft as RealTraffic is told about it.
struct UserSample {
  double pitch_RAD = 0;
  double bank_RAD = 0;
  double heading_RAD = 0;  // true
  double altitude_FT = 0;
  double groundSpeed_KT = 0;
  double latitude_DEG = 0;
  double longitude_DEG = 0;
};

class FeedHooks {
 public:
  virtual ~FeedHooks() = default;
  // The engine's tickCount (10 ms ticks), read by the traffic reader thread.
  virtual int32_t tickCount() const { return 0; }
  // RealTraffic has gone: every live aircraft in the simulator is removed and
  // every creation not yet sent is taken back (control thread).
  virtual void withdrawLiveAircraft() {}
  // The user aircraft's latest sample (control thread).
  virtual UserSample userSample() const;
};

// The installed hooks (the defaults until gf_setFeedHooks).
FeedHooks& gf_feedHooks();
// Installs hooks (nullptr: the defaults again); the object must outlive its
// installation. Install before the readers start.
void gf_setFeedHooks(FeedHooks* hooks);

}  // namespace qhv
