#pragma once
// Ellipsoid formulas shared by the conic, Cassini and stereographic
// projections: the isometric latitude by series and the meridian arc (the
// prime-vertical radius N(φ) is Geod_PrimeVerticalRadius of geocentric.h).

#include "support/geodesy/geocentric.h"

// ½·ln((1 + sin φ)/(1 − sin φ)) − sin φ·(e² + sin²φ·(e⁶·sin²φ/5 + e⁴/3)): the
// series to e⁶ of the isometric latitude, which the stored conic and
// stereographic constants were made with.
double Geod_IsometricLatitude(double lat, double e2);

// M(φ) = M0·φ − cos φ·sin φ·(M1 + s²·(M2 + M3·s²)), s = sin φ.
struct GeodMeridianArc {
  double m0 = 0.0;
  double m1 = 0.0;
  double m2 = 0.0;
  double m3 = 0.0;
};

GeodMeridianArc Geod_MeridianArcCoefficients(double a, double e);
double Geod_MeridianArc(double lat, const GeodMeridianArc& arc);
