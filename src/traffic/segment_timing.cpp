// Segment speed and due ticks of live aircraft.
#include "traffic/segment_timing.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry.h"
#include "traffic/motion_common.h"

namespace qhv {

namespace {

// Works out how long a live aircraft takes from its first to its second queued position and when
// the second is due. The speed from segmentSpeed can be turned into ticks, which setNextDue fits
// to the reported time. With fewer than two positions there is no segment, and fixed minimums are
// returned or nothing changes.
constexpr double MIN_SEGMENT_SPEED_KT = 1.0;
// Ticks beyond this do not fit the due ticks.
constexpr double MAX_SEGMENT_TICKS = 2.0e9;

double lf_segmentNm(const LiveAircraft& a) {
  return gf_distanceNm(gf_positionOf(a.positions[0]), gf_positionOf(a.positions[1]));
}

// An airborne aircraft that neither takes off nor lands: its segments end
// at their reports' due ticks. Down low, on the take-off roll and climb-out,
// the approach and the flare, the reported speed holds: a faster climb-out
// or final would look absurd.
bool lf_timedByTheReports(const LiveAircraft& a) {
  return !a.onGround && !a.takeOffMode && !a.landing && !a.rollout && a.phase != FlightPhase::take_off;
}

}  // namespace

double segmentSpeed(const LiveAircraft& a) {
  if (a.positions.size() < 2) return MIN_SEGMENT_SPEED_KT;
  const PositionReport& first = a.positions[0];
  const PositionReport& second = a.positions[1];
  const double mean = (first.groundSpeed + second.groundSpeed) / 2;
  // One standing end still gives a mean: 0 and 20 kt make 10.
  if (first.groundSpeed != 0 || second.groundSpeed != 0) return std::max(mean, MIN_SEGMENT_SPEED_KT);
  const int32_t interval = std::max(MIN_SEGMENT_TICKS, second.dueTick - first.dueTick);
  return std::max(lf_segmentNm(a) * TICKS_PER_HOUR / interval, MIN_SEGMENT_SPEED_KT);
}

void setNextDue(LiveAircraft& a, int32_t tick, int32_t ticks) {
  if (a.positions.size() < 2) return;
  PositionReport& second = a.positions[1];
  int64_t target = int64_t{tick} + ticks;
  if (!gf_extending(a)) {
    const int64_t lengthTicks = std::max(ticks, 0);
    if (!lf_timedByTheReports(a)) {
      const auto most = static_cast<int64_t>(std::llround(lengthTicks * CATCH_UP_SHARE));
      target += std::clamp<int64_t>(int64_t{second.dueTick} - target, -most, most);
    } else {
      target = std::clamp<int64_t>(second.dueTick, int64_t{tick} + lengthTicks / AIR_MAX_SPEED_UP,
                                   int64_t{tick} + lengthTicks * AIR_MAX_SLOW_DOWN);
    }
    target = std::max<int64_t>(target, int64_t{tick} + std::min(ticks, MIN_SEGMENT_TICKS));
    target = std::clamp<int64_t>(target, int64_t{second.dueTick} - a.earlyMargin, int64_t{second.dueTick} + a.lateMargin);
    target = std::max<int64_t>(target, int64_t{tick} + ticks / (lf_timedByTheReports(a) ? AIR_MAX_SPEED_UP : MAX_SPEED_UP));
  }
  if (!a.onGround) {
    const double fastestTicks = gf_distanceNm(gf_currentPosition(a), gf_positionOf(second)) * TICKS_PER_HOUR / MAX_AIR_SEGMENT_KT;
    target = std::max<int64_t>(target, int64_t{tick} + static_cast<int64_t>(std::ceil(fastestTicks)));
  }
  second.dueTick = static_cast<int32_t>(std::max<int64_t>(target, tick));
}

int32_t gf_airSegmentTicks(const LiveAircraft& a, double speedKt) {
  if (a.positions.size() < 2 || !(speedKt > 0)) return MIN_SEGMENT_TICKS;
  const double ticks = std::round(lf_segmentNm(a) * TICKS_PER_HOUR / speedKt);
  // Written negated so that NaN throws too, before the cast.
  if (!(ticks <= MAX_SEGMENT_TICKS)) throw std::overflow_error("segment ticks do not fit a 32-bit tick count");
  return std::max(MIN_SEGMENT_TICKS, static_cast<int32_t>(ticks));
}

}  // namespace qhv
