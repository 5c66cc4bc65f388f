// Great-circle geometry on a spherical earth whose radius makes one nautical
// mile one minute of arc: distances, initial bearings and destination points.
// These run for every live aircraft on every tick, so they are plain inline-
// able functions without allocation.
#pragma once

#include <cmath>

namespace qhv {

// Latitude and longitude in degrees; north and east are positive.
struct LatLon {
  double lat = 0.0;
  double lon = 0.0;

  friend bool operator==(const LatLon&, const LatLon&) = default;
};

inline constexpr double DEG_TO_RAD = 0.017453292519943295;  // pi / 180
inline constexpr double RAD_TO_DEG = 57.29577951308232;
// Twice the earth radius (10800 / pi nautical miles).
inline constexpr double EARTH_DIAMETER_NM = 6875.493541569878;
// Radians of arc per foot along the surface (radius about 20888146 feet).
inline constexpr double RAD_PER_FT = 4.787404208238998e-8;
inline constexpr double FULL_TURN_RAD = 6.283185307179586;  // 2 pi

// value brought into [-period / 2, period / 2] as std::remainder does. Most
// values are there already and come back unchanged, without the remainder's
// costly exact division: this runs several times per aircraft and tick.
inline double gf_wrapped(double value, double period) {
  const double half = period / 2;
  return (value >= -half && value <= half) ? value : std::remainder(value, period);
}

// Great-circle distance from a to b in nautical miles (haversine).
double gf_distanceNm(const LatLon& a, const LatLon& b);
// Initial great-circle bearing from from to to in radians, in [0, 2 pi),
// clockwise from true north.
double gf_bearing(const LatLon& from, const LatLon& to);
// The point reached from start along bearingRad over distanceFt; its
// longitude is in [-180, 180] degrees.
LatLon gf_destinationPoint(const LatLon& start, double bearingRad, double distanceFt);

}  // namespace qhv
