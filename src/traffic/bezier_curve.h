// The quadratic Bezier curves along which live aircraft taxi: a curve is laid
// in a flat frame of metres north and east of its start point, through a
// control point that the aircraft does not visit, to its end point. This file
// builds the frame from positions and evaluates a curve at a parameter,
// giving the point and the heading of the tangent there.
#pragma once

#include <optional>

#include "aircraft/aircraft_records.h"
#include "foundation/geometry.h"

namespace qhv {

// Metres per degree of latitude in the curve frame; a degree of longitude is
// this times the cosine of the start latitude.
inline constexpr double CURVE_METERS_PER_DEG = 111132.95;

// A point of the flat frame of a curve.
struct CurveOffset {
  double northM = 0;
  double eastM = 0;
};

// The point of a curve at one parameter and the heading of its tangent
// there, radians in 0..2 pi.
struct CurvePoint {
  double latitude = 0;
  double longitude = 0;
  double tangentHeading = 0;
};

// POINT in the flat frame of a curve that starts at ORIGIN.
CurveOffset gf_curveOffset(const LatLon& origin, const LatLon& point);

// The curve from START through CONTROL to END.
GroundCurve gf_makeCurve(const LatLon& start, const LatLon& control, const LatLon& end);

// The curve at parameter X; nothing when it has no control point or X lies
// outside its parameter range.
std::optional<CurvePoint> gf_evaluateCurve(const GroundCurve& curve, double x);

}  // namespace qhv
