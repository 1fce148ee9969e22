#pragma once
// Records of the codes the library has no initialiser for (Sc, Sl, Ca, 2d),
// filled as their producers fill them, and helpers for the projection tests.

#include <cmath>

#include "support/geodesy/cassini.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_slots.h"

namespace geodesy_test {

inline double eccentricityOf(const GeodEllipsoidEntry& e) {
  const double f = 1.0 / e.inverseFlattening;
  return std::sqrt(f * (2.0 - f));
}

// Cassini-Soldner about (lat0, lon0) with the standard footpoint series.
inline GeodProjection cassiniRecord(double a, double e, double lat0, double lon0, double scale, double units) {
  GeodProjection r;
  r.code = r.initCode = kGeodCodeSc;
  r.scale = r.initScale = scale;
  r.unitsPerMm = units;
  r.centreLat = r.initCentreLat = lat0;
  r.centreLon = r.initCentreLon = lon0;
  const double e2 = e * e;
  const GeodMeridianArc arc = Geod_MeridianArcCoefficients(a, e);
  const double m[4] = {arc.m0, arc.m1, arc.m2, arc.m3};
  for (int i = 0; i < 4; ++i) r.params.setF64(geod_slot::kArcCoefficients + 8 * i, m[i]);
  r.params.setF64(geod_slot::kCassiniCentralMeridian, lon0);
  r.params.setF64(geod_slot::kCassiniAxis, a);
  r.params.setF64(geod_slot::kCassiniEccentricity, e);
  r.params.setF64(geod_slot::kCassiniSecondE2, e2 / (1.0 - e2));
  r.params.setF64(geod_slot::kCassiniOriginArc, Geod_MeridianArc(lat0, arc));
  r.params.setF64(geod_slot::kCassiniFootpointDivisor, a * (1.0 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
  const double root = std::sqrt(1.0 - e2);
  const double e1 = (1.0 - root) / (1.0 + root);
  const double f[4] = {1.5 * e1 - 27.0 / 32 * e1 * e1 * e1, 21.0 / 16 * e1 * e1 - 55.0 / 32 * e1 * e1 * e1 * e1,
                       151.0 / 96 * e1 * e1 * e1, 1097.0 / 512 * e1 * e1 * e1 * e1};
  for (int i = 0; i < 4; ++i) r.params.setF64(geod_slot::kCassiniFootpoint + 8 * i, f[i]);
  GeodXY centre;
  Geod_CassiniForward({lat0, lon0}, &centre, r);
  r.originA = centre.x * 1000.0;
  r.originB = centre.y * 1000.0;
  return r;
}

// Lambert azimuthal equal-area about (lat1, lon0) on a sphere of radius R;
// the plane's origin is the projection's centre unless a window is given.
inline GeodProjection azimuthalRecord(double radius, double lat1, double lon0, double scale, double units) {
  GeodProjection r;
  r.code = r.initCode = kGeodCodeSl;
  r.scale = r.initScale = scale;
  r.unitsPerMm = units;
  r.centreLat = r.initCentreLat = lat1;
  r.centreLon = r.initCentreLon = lon0;
  r.params.setF64(geod_slot::kAzimuthalSinLatitude, std::sin(lat1));
  r.params.setF64(geod_slot::kAzimuthalCosLatitude, std::cos(lat1));
  r.params.setF64(geod_slot::kAzimuthalCentralLongitude, lon0);
  r.params.setF64(geod_slot::kAzimuthalRadius, radius);
  return r;
}

// A plain-degree grid (Sd, Ca or 2d) with the four factors.
inline GeodProjection gridRecord(std::uint32_t code, double lat, double lon, double latMul, double latDiv,
                                 double lonMul, double lonDiv) {
  GeodProjection r;
  r.code = r.initCode = code;
  r.centreLat = r.initCentreLat = lat;
  r.centreLon = r.initCentreLon = lon;
  r.initScale = latMul;
  r.unitsPerMm = latDiv;
  r.originA = lonMul;
  r.originB = lonDiv;
  r.scale = 1.0;
  return r;
}

}  // namespace geodesy_test
