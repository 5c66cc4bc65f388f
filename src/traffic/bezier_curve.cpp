// Building and evaluating the taxi curves in their flat local frame.
#include "traffic/bezier_curve.h"

#include <cmath>

namespace qhv {

namespace {

// The cosine of a latitude brought into -180..180 degrees first.
double lf_longitudeScale(double latitudeDeg) { return std::cos(gf_wrapped(latitudeDeg, 360.0) * DEG_TO_RAD); }

}  // namespace

CurveOffset gf_curveOffset(const LatLon& origin, const LatLon& point) {
  // The shorter way round: across the date line the points lie metres apart,
  // not 360 degrees.
  return {(point.lat - origin.lat) * CURVE_METERS_PER_DEG,
          gf_wrapped(point.lon - origin.lon, 360.0) * CURVE_METERS_PER_DEG * lf_longitudeScale(origin.lat)};
}

GroundCurve gf_makeCurve(const LatLon& start, const LatLon& control, const LatLon& end) {
  GroundCurve curve;
  curve.startLatitude = start.lat;
  curve.startLongitude = start.lon;
  curve.paramStart = 0;
  curve.paramEnd = 1.0;
  const CurveOffset c = gf_curveOffset(start, control);
  const CurveOffset e = gf_curveOffset(start, end);
  curve.controlNorth_M = c.northM;
  curve.controlEast_M = c.eastM;
  curve.endNorth_M = e.northM;
  curve.endEast_M = e.eastM;
  return curve;
}

std::optional<CurvePoint> gf_evaluateCurve(const GroundCurve& curve, double x) {
  if (!curve.exists()) return std::nullopt;
  const double span = curve.paramEnd - curve.paramStart;
  if (!(span > 0) || x < curve.paramStart || x > curve.paramEnd) return std::nullopt;
  const double u = (x - curve.paramStart) / span;
  const double north = 2 * u * (1 - u) * curve.controlNorth_M + u * u * curve.endNorth_M;
  const double east = 2 * u * (1 - u) * curve.controlEast_M + u * u * curve.endEast_M;
  const double scale = lf_longitudeScale(curve.startLatitude);
  CurvePoint point;
  point.latitude = curve.startLatitude + north / CURVE_METERS_PER_DEG;
  // At a pole a degree of longitude has no length; the longitude stays.
  point.longitude = gf_wrapped(
      curve.startLongitude + (std::abs(scale) > 1e-12 ? east / (CURVE_METERS_PER_DEG * scale) : 0.0), 360.0);
  double tangent = std::atan2(2 * u * (curve.endEast_M - curve.controlEast_M) + 2 * (1 - u) * curve.controlEast_M,
                              2 * u * (curve.endNorth_M - curve.controlNorth_M) + 2 * (1 - u) * curve.controlNorth_M);
  if (tangent < 0) tangent += FULL_TURN_RAD;
  point.tangentHeading = tangent < FULL_TURN_RAD ? tangent : 0.0;
  return point;
}

}  // namespace qhv
