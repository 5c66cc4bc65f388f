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

inline double gf_distanceM(double LAT1_DEG, double LON1_DEG, double LAT2_DEG, double LON2_DEG) {
  const double lat1 = LAT1_DEG * RAD_PER_DEG, lat2 = LAT2_DEG * RAD_PER_DEG;
  const double dLat = lat2 - lat1, dLon = (LON2_DEG - LON1_DEG) * RAD_PER_DEG;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * EARTH_RADIUS_M * std::asin(std::min(1.0, std::sqrt(a)));
}

// Moves LAT/LON (degrees) by DISTANCE_M along the true course COURSE_RAD.
inline void gf_moveAlong(double& LAT_DEG, double& LON_DEG, double COURSE_RAD, double DISTANCE_M) {
  const double d = DISTANCE_M / EARTH_RADIUS_M;
  const double lat1 = LAT_DEG * RAD_PER_DEG, lon1 = LON_DEG * RAD_PER_DEG;
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(COURSE_RAD));
  const double lon2 =
      lon1 + std::atan2(std::sin(COURSE_RAD) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  LAT_DEG = lat2 / RAD_PER_DEG;
  LON_DEG = std::remainder(lon2 / RAD_PER_DEG, 360.0);
}

}  // namespace qhv::simstandin
