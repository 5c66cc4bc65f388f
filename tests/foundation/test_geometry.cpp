// Great-circle distances, bearings and destination points between real
// airports, checked against reference values and against an independent
// vector computation on the same sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/geometry.h"

namespace qhv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FT_PER_NM = 6076.11549;  // the sphere's nautical mile in feet

const LatLon KLAX{33.9425, -118.408056};
const LatLon KJFK{40.639722, -73.778889};
const LatLon EGLL{51.4775, -0.461389};
const LatLon YSSY{-33.946111, 151.177222};
const LatLon PHNL{21.318611, -157.9225};
const LatLon NZAA{-37.008056, 174.791667};

// The same sphere done with unit vectors in long double: distance from the
// angle between the vectors, bearing from the local north and east axes,
// destination by turning the start vector towards the bearing.
struct Vec {
  long double x, y, z;
};
Vec lf_vec(const LatLon& p) {
  const long double la = p.lat * PI / 180, lo = p.lon * PI / 180;
  return {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}
long double lf_dot(const Vec& aIn, const Vec& bIn) { return aIn.x * bIn.x + aIn.y * bIn.y + aIn.z * bIn.z; }
Vec lf_north(const LatLon& p) {
  const long double la = p.lat * PI / 180, lo = p.lon * PI / 180;
  return {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)};
}
Vec lf_east(const LatLon& p) {
  const long double lo = p.lon * PI / 180;
  return {-std::sin(lo), std::cos(lo), 0};
}
double lf_vectorDistanceNm(const LatLon& aIn, const LatLon& bIn) {
  const Vec a = lf_vec(aIn), b = lf_vec(bIn);
  const Vec c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return static_cast<double>(std::atan2(std::sqrt(lf_dot(c, c)), lf_dot(a, b)) * 10800 / PI);
}
double lf_vectorBearing(const LatLon& aIn, const LatLon& bIn) {
  const Vec b = lf_vec(bIn);
  long double t = std::atan2(lf_dot(b, lf_east(aIn)), lf_dot(b, lf_north(aIn)));
  if (t < 0) t += 2 * PI;
  return static_cast<double>(t);
}
LatLon lf_vectorDestination(const LatLon& aIn, double bearing, double distanceNm) {
  const Vec a = lf_vec(aIn), n = lf_north(aIn), e = lf_east(aIn);
  const long double d = distanceNm * PI / 10800, c = std::cos(d), s = std::sin(d);
  const long double cb = std::cos(bearing), sb = std::sin(bearing);
  const Vec p{a.x * c + (n.x * cb + e.x * sb) * s, a.y * c + (n.y * cb + e.y * sb) * s,
              a.z * c + (n.z * cb + e.z * sb) * s};
  return {static_cast<double>(std::atan2(p.z, std::hypot(p.x, p.y)) * 180 / PI),
          static_cast<double>(std::atan2(p.y, p.x) * 180 / PI)};
}

// The difference of two longitudes in degrees, across the date line too.
double lf_lonDiff(double aIn, double bIn) { return std::remainder(aIn - bIn, 360.0); }

struct Route {
  const char* name;
  LatLon from, to;
  double distanceNm, bearingDeg;  // computed at high precision on the same sphere
};
const Route routes[] = {
    {"KLAX-KJFK", KLAX, KJFK, 2144.45210729833, 65.8706474288},
    {"KJFK-EGLL", KJFK, EGLL, 2989.04766916073, 51.3437226621},
    {"EGLL-YSSY", EGLL, YSSY, 9184.01077132241, 60.4589973118},
    {"YSSY-PHNL", YSSY, PHNL, 4408.73040876822, 48.9449772383},
    {"KLAX-EGLL", KLAX, EGLL, 4726.39048940904, 34.1197811183},
    {"NZAA-PHNL", NZAA, PHNL, 3824.9514756934, 28.435556534},
};

// The shortcut for values already in range must give the remainder's own
// result bit for bit, at the bounds too, for degrees and for radians.
TEST(GeometryTest, WrappedIsTheRemainderExactly) {
  for (const double period : {360.0, FULL_TURN_RAD}) {
    const double half = period / 2;
    for (const double value : {0.0, -0.0, 1e-300, half, -half, std::nextafter(half, 1e9), std::nextafter(-half, -1e9),
                               0.75 * period, -0.75 * period, 3.5 * period, -7.25 * period, 1e6}) {
      SCOPED_TRACE(testing::Message() << value << " in " << period);
      const double expected = std::remainder(value, period);
      EXPECT_EQ(gf_wrapped(value, period), expected);
      EXPECT_EQ(std::signbit(gf_wrapped(value, period)), std::signbit(expected));
    }
    EXPECT_TRUE(std::isnan(gf_wrapped(std::nan(""), period)));
  }
}

TEST(GeometryTest, DistancesAndBearingsBetweenAirports) {
  for (const Route& r : routes) {
    EXPECT_NEAR(gf_distanceNm(r.from, r.to), r.distanceNm, 1e-6) << r.name;
    EXPECT_NEAR(gf_distanceNm(r.to, r.from), r.distanceNm, 1e-6) << r.name << " back";
    EXPECT_NEAR(gf_bearing(r.from, r.to), r.bearingDeg * PI / 180, 1e-9) << r.name;
    EXPECT_NEAR(gf_bearing(r.from, r.to), lf_vectorBearing(r.from, r.to), 1e-9) << r.name;
    EXPECT_NEAR(gf_bearing(r.to, r.from), lf_vectorBearing(r.to, r.from), 1e-9) << r.name << " back";
  }
}

TEST(GeometryTest, PublishedLosAngelesToNewYorkExample) {
  // The classic textbook case on the sphere of one minute per mile: LAX
  // 33d57'N 118d24'W to JFK 40d38'N 73d47'W is 2144 nm on an initial course of
  // 66 degrees; 100 nm out on the 066 radial lies 34d37'N 116d33'W.
  const LatLon lax{33 + 57 / 60.0, -(118 + 24 / 60.0)};
  const LatLon jfk{40 + 38 / 60.0, -(73 + 47 / 60.0)};
  EXPECT_NEAR(gf_distanceNm(lax, jfk), 2144, 0.5);
  EXPECT_NEAR(gf_bearing(lax, jfk) * 180 / PI, 66, 0.5);
  const LatLon p = gf_destinationPoint(lax, 66 * PI / 180, 100 * FT_PER_NM);
  EXPECT_NEAR(p.lat, 34 + 37 / 60.0, 0.01);
  EXPECT_NEAR(p.lon, -(116 + 33 / 60.0), 0.01);
}

TEST(GeometryTest, SimpleCasesOnTheEquatorAndMeridian) {
  EXPECT_EQ(gf_distanceNm(EGLL, EGLL), 0.0);
  EXPECT_NEAR(gf_distanceNm({0, 0}, {0, 1}), 60.0, 1e-9);
  EXPECT_NEAR(gf_distanceNm({0, 0}, {1, 0}), 60.0, 1e-9);
  EXPECT_NEAR(gf_distanceNm({0, 0}, {0, 180}), 10800.0, 1e-6);
  EXPECT_NEAR(gf_distanceNm({90, 0}, {-90, 0}), 10800.0, 1e-6);
  EXPECT_NEAR(gf_distanceNm({0, 179.5}, {0, -179.5}), 60.0, 1e-6);  // across the date line
  for (const LatLon& p : {KLAX, KJFK, EGLL, YSSY, PHNL, NZAA}) {
    const LatLon antipode{-p.lat, p.lon > 0 ? p.lon - 180 : p.lon + 180};
    EXPECT_NEAR(gf_distanceNm(p, antipode), 10800.0, 1e-4) << p.lat << "," << p.lon;
  }

  const struct {
    LatLon to;
    double expected;
  } bearings[] = {
      {{1, 0}, 0}, {{0, 1}, PI / 2}, {{-1, 0}, PI}, {{0, -1}, 3 * PI / 2},
  };
  for (const auto& b : bearings) {
    const double bearing = gf_bearing({0, 0}, b.to);
    EXPECT_NEAR(bearing, b.expected, 1e-9) << b.to.lat << "," << b.to.lon;
    EXPECT_GE(bearing, 0.0);
    EXPECT_LT(bearing, 2 * PI);
  }
  EXPECT_NEAR(gf_bearing({0, 179.5}, {0, -179.5}), PI / 2, 1e-9);  // east across the date line
}

TEST(GeometryTest, BearingNeverReachesAFullTurn) {
  // Points a hair west of due north give angles just below zero.
  for (const double dLon : {-1e-12, -1e-15, -1e-17, -5e-324}) {
    const double bearing = gf_bearing({10, 20}, {11, 20 + dLon});
    EXPECT_GE(bearing, 0.0) << dLon;
    EXPECT_LT(bearing, 2 * PI) << dLon;
  }
}

TEST(GeometryTest, DestinationPointsMatchTheVectorComputation) {
  for (const Route& r : routes) {
    const double bearing = gf_bearing(r.from, r.to);
    const LatLon there = gf_destinationPoint(r.from, bearing, r.distanceNm * FT_PER_NM);
    EXPECT_NEAR(there.lat, r.to.lat, 1e-6) << r.name;
    EXPECT_NEAR(lf_lonDiff(there.lon, r.to.lon), 0, 1e-6) << r.name;
    EXPECT_GE(there.lon, -180.0) << r.name;
    EXPECT_LE(there.lon, 180.0) << r.name;
    for (const double nm : {0.5, 12.0, 250.0, 1000.0}) {
      const LatLon p = gf_destinationPoint(r.from, bearing, nm * FT_PER_NM);
      const LatLon q = lf_vectorDestination(r.from, bearing, nm);
      EXPECT_NEAR(p.lat, q.lat, 1e-9) << r.name << " " << nm;
      EXPECT_NEAR(lf_lonDiff(p.lon, q.lon), 0, 1e-9) << r.name << " " << nm;
      EXPECT_NEAR(gf_distanceNm(r.from, p), nm, 1e-6) << r.name << " " << nm;
      EXPECT_NEAR(gf_distanceNm(r.from, p), lf_vectorDistanceNm(r.from, p), 1e-6) << r.name << " " << nm;
    }
  }
}

TEST(GeometryTest, DestinationPointEdgeCases) {
  const LatLon north = gf_destinationPoint({0, 0}, 0, 6076.115);
  EXPECT_NEAR(north.lat, 1 / 60.0, 1e-8);
  EXPECT_NEAR(north.lon, 0, 1e-12);

  const LatLon stay = gf_destinationPoint(YSSY, 1.0, 0);
  EXPECT_NEAR(stay.lat, YSSY.lat, 1e-12);
  EXPECT_NEAR(stay.lon, YSSY.lon, 1e-12);

  const LatLon east = gf_destinationPoint({0, 179.5}, PI / 2, 60 * FT_PER_NM);
  EXPECT_NEAR(east.lon, -179.5, 1e-9);
  const LatLon west = gf_destinationPoint({0, -179.5}, 3 * PI / 2, 60 * FT_PER_NM);
  EXPECT_NEAR(west.lon, 179.5, 1e-9);

  // From Auckland towards Honolulu: the path crosses the date line.
  const LatLon honolulu = gf_destinationPoint(NZAA, gf_bearing(NZAA, PHNL), 3824.9514756934 * FT_PER_NM);
  EXPECT_NEAR(honolulu.lon, PHNL.lon, 1e-6);

  // Over the pole: latitude stays within 90 and the longitude flips half a turn.
  const LatLon overPole = gf_destinationPoint({89.5, 10}, 0, 60 * FT_PER_NM);
  EXPECT_NEAR(overPole.lat, 89.5, 1e-9);
  EXPECT_NEAR(std::abs(lf_lonDiff(overPole.lon, 10)), 180, 1e-6);
  const LatLon toPole = gf_destinationPoint({89.5, 10}, 0, 30 * FT_PER_NM);
  EXPECT_NEAR(toPole.lat, 90, 1e-6);
  EXPECT_LE(toPole.lat, 90.0);
}

}  // namespace
}  // namespace qhv
