// Great-circle distance (haversine), initial bearing and destination point.
#include "foundation/geometry.h"

#include <algorithm>
#include <cmath>

namespace qhv {

double gf_distanceNm(const LatLon& A, const LatLon& B) {
  const double p1 = A.lat * DEG_TO_RAD;
  const double p2 = B.lat * DEG_TO_RAD;
  const double sinHalfDp = std::sin((p2 - p1) / 2);
  const double sinHalfDl = std::sin((B.lon - A.lon) * DEG_TO_RAD / 2);
  // Rounding can carry h just past 1 for nearly antipodal points.
  const double h = std::clamp(sinHalfDp * sinHalfDp + std::cos(p1) * std::cos(p2) * sinHalfDl * sinHalfDl, 0.0, 1.0);
  return EARTH_DIAMETER_NM * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double gf_bearing(const LatLon& FROM, const LatLon& TO) {
  const double p1 = FROM.lat * DEG_TO_RAD;
  const double p2 = TO.lat * DEG_TO_RAD;
  const double dl = (TO.lon - FROM.lon) * DEG_TO_RAD;
  double theta = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
  if (theta < 0) theta += FULL_TURN_RAD;
  // A tiny negative angle rounds up to a full turn, which is north.
  return theta < FULL_TURN_RAD ? theta : 0.0;
}

LatLon gf_destinationPoint(const LatLon& START, double BEARING_RAD, double DISTANCE_FT) {
  const double p1 = START.lat * DEG_TO_RAD;
  const double l1 = START.lon * DEG_TO_RAD;
  const double d = DISTANCE_FT * RAD_PER_FT;
  const double sinP2 = std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(BEARING_RAD);
  const double p2 = std::asin(std::clamp(sinP2, -1.0, 1.0));
  double l2 = l1 + std::atan2(std::sin(BEARING_RAD) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
  l2 = std::remainder(l2, FULL_TURN_RAD);
  return {p2 * RAD_TO_DEG, l2 * RAD_TO_DEG};
}

}  // namespace qhv
