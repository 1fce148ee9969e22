/*
 * Evaluates two truncated series in the eccentricity, with latitudes in radians; one set of arc
 * coefficients serves any latitude on its ellipsoid.
 */
#include "support/geodesy/projection_formulas.h"

#include <cmath>

double Geod_IsometricLatitude(double lat, double e2) {
  const double s = std::sin(lat);
  const double s2 = s * s;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  // At a pole one logarithm takes 0 and the result is infinite.
  return 0.5 * (std::log(1.0 + s) - std::log(1.0 - s)) - s * (e2 + s2 * (e6 * s2 * 0.2 + e4 * 0.33333333333333));
}

// Takes e itself, not its square as Geod_IsometricLatitude does; the arc comes out in the unit of
// a.
GeodMeridianArc Geod_MeridianArcCoefficients(double a, double e) {
  const double e2 = e * e;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double w = a * (1.0 - e2);
  const double h = 0.75 * e2 + 0.703125 * e4 + 0.68359375 * e6;
  return {w * (1.0 + h), w * h, w * (0.455729166 * e6 + 0.46875 * e4), w * 0.36458333333 * e6};
}

double Geod_MeridianArc(double lat, const GeodMeridianArc& arc) {
  const double s = std::sin(lat);
  const double s2 = s * s;
  return arc.m0 * lat - std::cos(lat) * s * (arc.m1 + s2 * (arc.m2 + arc.m3 * s2));
}
