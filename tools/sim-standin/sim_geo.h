// Great-circle helpers of the stand-in: distance between two positions and
// the position reached along a true course.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qhv::simstandin {

inline constexpr double EARTH_RADIUS_M = 6371008.8;
inline constexpr double METERS_PER_NM = 1852.0;
inline constexpr double RAD_PER_DEG = std::numbers::pi / 180.0;

inline double gf_distanceM(double lat1Deg, double lon1Deg, double lat2Deg, double lon2Deg) {
  const double lat1 = lat1Deg * RAD_PER_DEG, lat2 = lat2Deg * RAD_PER_DEG;
  const double dLat = lat2 - lat1, dLon = (lon2Deg - lon1Deg) * RAD_PER_DEG;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * EARTH_RADIUS_M * std::asin(std::min(1.0, std::sqrt(a)));
}

// Moves LAT/LON (degrees) by distanceM along the true course courseRad.
inline void gf_moveAlong(double& latDeg, double& lonDeg, double courseRad, double distanceM) {
  const double d = distanceM / EARTH_RADIUS_M;
  const double lat1 = latDeg * RAD_PER_DEG, lon1 = lonDeg * RAD_PER_DEG;
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(courseRad));
  const double lon2 =
      lon1 + std::atan2(std::sin(courseRad) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  latDeg = lat2 / RAD_PER_DEG;
  lonDeg = std::remainder(lon2 / RAD_PER_DEG, 360.0);
}

}  // namespace qhv::simstandin
