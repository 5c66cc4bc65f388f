// The answers of the stand learning and static parking until they are
// wired: nothing learned, nothing waiting.
#include "parking/parking_pending.h"

namespace qhv {

void checkMaxPark(bool /*liveArrived*/) {}

bool gf_hasParkCandidates() { return false; }

void allocateStatic() {}

void gf_reserveParkingVectors() {}

}  // namespace qhv
