// The taxi curves: points and tangents of quadratic Bezier curves in their
// flat local frame, the frame's scale of longitude by latitude, and the
// answers for a missing curve or a parameter outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "traffic/bezier_curve.h"

namespace qhv {
namespace {

struct CurveCase {
  const char* name;
  CurveOffset control;
  CurveOffset end;
  double x;
  double northM;
  double eastM;
  double tangentDeg;
};

GroundCurve lf_curve(double latitude, const CurveOffset& control, const CurveOffset& end) {
  GroundCurve c;
  c.startLatitude = latitude;
  c.startLongitude = 10.0;
  c.controlNorth_M = control.northM;
  c.controlEast_M = control.eastM;
  c.endNorth_M = end.northM;
  c.endEast_M = end.eastM;
  return c;
}

TEST(BezierCurve, PointsAndTangentsInTheLocalFrame) {
  // north = 2u(1-u) control + u^2 end, east likewise; the tangent follows
  // the derivative, clockwise from north.
  const CurveCase cases[] = {
      {"right turn, start", {100, 0}, {100, 100}, 0.0, 0, 0, 0},
      {"right turn, middle", {100, 0}, {100, 100}, 0.5, 75, 25, 45},
      {"right turn, end", {100, 0}, {100, 100}, 1.0, 100, 100, 90},
      {"left turn, quarter", {0, -80}, {-80, -80}, 0.25, -5, -35, 251.56505117707798},
      {"straight south", {-50, 0}, {-100, 0}, 0.5, -50, 0, 180},
      {"backwards to the west", {0, -40}, {0, -100}, 0.5, 0, -45, 270},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (double latitude : {0.0, 33.94, 60.0}) {
      const auto point = gf_evaluateCurve(lf_curve(latitude, c.control, c.end), c.x);
      ASSERT_TRUE(point);
      const double metresPerLonDeg = CURVE_METERS_PER_DEG * std::cos(latitude * M_PI / 180);
      EXPECT_NEAR((point->latitude - latitude) * CURVE_METERS_PER_DEG, c.northM, 1e-6);
      EXPECT_NEAR((point->longitude - 10.0) * metresPerLonDeg, c.eastM, 1e-6);
      EXPECT_NEAR(point->tangentHeading * 180 / M_PI, c.tangentDeg, 1e-9);
    }
  }
}

TEST(BezierCurve, FrameOfAPositionRoundTripsThroughTheCurve) {
  // A curve built from three positions passes through the first and the
  // last, and its frame scales longitude by the start latitude.
  const LatLon start{60.0, 10.0};
  const LatLon control{60.001, 10.0};
  const LatLon end{60.001, 10.004};
  const GroundCurve curve = gf_makeCurve(start, control, end);
  EXPECT_NEAR(curve.controlNorth_M, 0.001 * CURVE_METERS_PER_DEG, 1e-6);
  EXPECT_NEAR(curve.endEast_M, 0.004 * CURVE_METERS_PER_DEG * 0.5, 1e-6);
  const auto atEnd = gf_evaluateCurve(curve, 1.0);
  ASSERT_TRUE(atEnd);
  EXPECT_NEAR(atEnd->latitude, end.lat, 1e-12);
  EXPECT_NEAR(atEnd->longitude, end.lon, 1e-12);
  // A start latitude beyond 180 degrees is taken into -180..180 first.
  EXPECT_NEAR(gf_curveOffset({420.0, 10.0}, {420.0, 10.001}).eastM, 0.001 * CURVE_METERS_PER_DEG * 0.5, 1e-6);
}

// Taxiing across the date line (Fiji, Kamchatka) the points lie metres
// apart: the curve bends the short way and its points stay in -180..180.
TEST(BezierCurve, ACurveAcrossTheDateLineStaysShortAndWrapped) {
  const LatLon start{-16.8, 179.9995};
  const LatLon control{-16.8, -179.9995};
  const LatLon end{-16.799, -179.9995};
  const GroundCurve curve = gf_makeCurve(start, control, end);
  const double metresPerLonDeg = CURVE_METERS_PER_DEG * std::cos(16.8 * M_PI / 180);
  EXPECT_NEAR(curve.controlEast_M, 0.001 * metresPerLonDeg, 1e-6);
  EXPECT_NEAR(curve.endEast_M, 0.001 * metresPerLonDeg, 1e-6);
  for (double x : {0.25, 0.5, 1.0}) {
    const auto point = gf_evaluateCurve(curve, x);
    ASSERT_TRUE(point);
    EXPECT_GE(point->longitude, -180.0);
    EXPECT_LE(point->longitude, 180.0);
    EXPECT_LT(std::abs(std::remainder(point->longitude - start.lon, 360.0)), 0.0011) << x;
  }
  const auto atEnd = gf_evaluateCurve(curve, 1.0);
  EXPECT_NEAR(atEnd->longitude, end.lon, 1e-9);
  EXPECT_NEAR(atEnd->tangentHeading * 180 / M_PI, 0, 1e-6) << "it ends heading north";
}

TEST(BezierCurve, NoAnswerWithoutControlPointOrOutsideTheParameters) {
  const GroundCurve none;
  EXPECT_FALSE(none.exists());
  EXPECT_FALSE(gf_evaluateCurve(none, 0.5));
  GroundCurve halfNaN = lf_curve(0, {10, 10}, {20, 20});
  halfNaN.controlEast_M = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(gf_evaluateCurve(halfNaN, 0.5));
  const GroundCurve c = lf_curve(0, {10, 0}, {10, 10});
  EXPECT_FALSE(gf_evaluateCurve(c, -0.01));
  EXPECT_FALSE(gf_evaluateCurve(c, 1.01));
  EXPECT_TRUE(gf_evaluateCurve(c, 0.999999));
  // A curve of no parameter span gives nothing rather than a division by 0.
  GroundCurve flat = c;
  flat.paramEnd = flat.paramStart;
  EXPECT_FALSE(gf_evaluateCurve(flat, 0.0));
}

}  // namespace
}  // namespace qhv
