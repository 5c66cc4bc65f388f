// Great-circle distance (haversine), initial bearing and destination point.
#include "foundation/geometry.h"

#include <algorithm>
#include <cmath>

namespace qhv {

double gf_distanceNm(const LatLon& a, const LatLon& b) {
  const double p1 = a.lat * DEG_TO_RAD;
  const double p2 = b.lat * DEG_TO_RAD;
  const double sinHalfDp = std::sin((p2 - p1) / 2);
  const double sinHalfDl = std::sin((b.lon - a.lon) * DEG_TO_RAD / 2);
  // Rounding can carry h just past 1 for nearly antipodal points.
  const double h = std::clamp(sinHalfDp * sinHalfDp + std::cos(p1) * std::cos(p2) * sinHalfDl * sinHalfDl, 0.0, 1.0);
  return EARTH_DIAMETER_NM * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double gf_bearing(const LatLon& from, const LatLon& to) {
  const double p1 = from.lat * DEG_TO_RAD;
  const double p2 = to.lat * DEG_TO_RAD;
  const double dl = (to.lon - from.lon) * DEG_TO_RAD;
  double theta = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
  if (theta < 0) theta += FULL_TURN_RAD;
  // A tiny negative angle rounds up to a full turn, which is north.
  return theta < FULL_TURN_RAD ? theta : 0.0;
}

LatLon gf_destinationPoint(const LatLon& start, double bearingRad, double distanceFt) {
  const double p1 = start.lat * DEG_TO_RAD;
  const double l1 = start.lon * DEG_TO_RAD;
  const double d = distanceFt * RAD_PER_FT;
  const double sinP2 = std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(bearingRad);
  const double p2 = std::asin(std::clamp(sinP2, -1.0, 1.0));
  double l2 = l1 + std::atan2(std::sin(bearingRad) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
  l2 = gf_wrapped(l2, FULL_TURN_RAD);
  return {p2 * RAD_TO_DEG, l2 * RAD_TO_DEG};
}

}  // namespace qhv
