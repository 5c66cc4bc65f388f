// The default feed hooks and their installation.
#include "feed/feed_hooks.h"

#include <atomic>

#include "shell/run_state.h"

namespace qhv {

namespace {

FeedHooks defaultHooks;
// Never holds null, because gf_setFeedHooks stores the defaults in place of nullptr; gf_feedHooks
// can therefore dereference it without a check.
std::atomic<FeedHooks*> installedHooks{&defaultHooks};

}  // namespace

UserSample FeedHooks::userSample() const {
  const UserPosition user = gf_run().userPosition();
  UserSample sample;
  sample.latitude_DEG = user.latitude_DEG;
  sample.longitude_DEG = user.longitude_DEG;
  sample.altitude_FT = user.altitude_FT;
  return sample;
}

// A caller that keeps this reference goes on using the former hooks after a new installation.
FeedHooks& gf_feedHooks() { return *installedHooks.load(); }

void gf_setFeedHooks(FeedHooks* hooks) { installedHooks = hooks ? hooks : &defaultHooks; }

}  // namespace qhv
