// Krüger's series of the transverse Mercator, and the 6° zones.

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/gauss_kruger.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// sin and cos of 2θ, 4θ and 6θ from those of 2θ by the addition formulas.
struct Multiples {
  // The same fields hold sines and cosines from circularMultiples, but sinh and cosh from
  // hyperbolicMultiples.
  double s2, c2, s4, c4, s6, c6;
};

// The last two fields start at 0 because they need s4 and c4, which the initialiser forms first.
// For 2θ = 30°, s4 = 0.866 and c4 = 0.5, so s6 = 0.866 · 0.866 + 0.5 · 0.5 = 1, the sine of 90°.
Multiples circularMultiples(double s2, double c2) {
  Multiples m{s2, c2, 2.0 * s2 * c2, c2 * c2 - s2 * s2, 0.0, 0.0};
  m.s6 = m.s4 * c2 + m.c4 * s2;
  m.c6 = m.c4 * c2 - m.s4 * s2;
  return m;
}

// sinh and cosh of 2η, 4η and 6η.
Multiples hyperbolicMultiples(double sh2, double ch2) {
  // The hyperbolic formulas differ from the circular ones in sign: both products in a cosh are
  // added.
  Multiples m{sh2, ch2, 2.0 * sh2 * ch2, ch2 * ch2 + sh2 * sh2, 0.0, 0.0};
  m.s6 = m.s4 * ch2 + m.c4 * sh2;
  m.c6 = m.c4 * ch2 + m.s4 * sh2;
  return m;
}

}  // namespace

void Geod_GaussKrugerSeries(int ellipsoidIndex, GeodKrugerCoefficients* series, double a,
                            double inverseFlattening) {
  if (!series) return;
  // An index inside the table replaces both a and inverseFlattening, so the arguments count only
  // for an index outside it.
  if (ellipsoidIndex >= 0 && ellipsoidIndex < kGeodEllipsoidCount) {
    const GeodEllipsoidEntry& e = Geod_GetEllipsoidTable()[ellipsoidIndex];
    a = e.a;
    inverseFlattening = e.inverseFlattening;
  }
  const double f = 1.0 / inverseFlattening;
  const double n = f / (2.0 - f);
  const double n2 = n * n;
  const double n3 = n2 * n;
  GeodKrugerCoefficients& s = *series;
  s.rectifyingRadius = a * (1.0 + n2 / 4.0) / (1.0 + n);
  s.polarRadius = a / (1.0 - f);
  s.secondEccentricity2 = 4.0 * n / ((1.0 - n) * (1.0 - n));
  s.conformal[0] = 2.0 * n * (1.0 - (n + 2.0 * n2) / 3.0);
  s.conformal[1] = n2 * (75.0 - 48.0 * n) / 45.0;
  s.conformal[2] = n3 * 1.7333333333333334;
  s.forward[0] = n / 2.0 - n2 * (0.6666666666666666 - 5.0 * n / 16.0);
  s.forward[1] = n2 * (0.2708333333333333 - 3.0 * n / 5.0);
  s.forward[2] = n3 * 0.25416666666666665;
  s.latitude[0] = 2.0 * n * (1.0 - n / 3.0 - n2);
  s.latitude[1] = n2 * (35.0 - 24.0 * n) / 15.0;
  s.latitude[2] = n3 * 3.7333333333333334;
  s.inverse[0] = n / 2.0 + n2 * (37.0 * n / 96.0 - 0.6666666666666666);
  s.inverse[1] = n2 * (n / 15.0 + 0.020833333333333332);
  s.inverse[2] = n3 * 0.035416666666666666;
  const double* d = s.latitude;
  // Rewrites d1·sin 2χ + d2·sin 4χ + d3·sin 6χ as sin χ · cos χ times a polynomial in sin²χ. It
  // rests on sin 4χ = sin χ cos χ (4 − 8 sin²χ) and sin 6χ = sin χ cos χ (6 − 32 sin²χ + 32
  // sin⁴χ), which give the factors here. It must follow the latitude coefficients.
  s.polynomial[0] = 4.0 * d[1] + 2.0 * d[0] + 6.0 * d[2];
  s.polynomial[1] = -8.0 * d[1] - 32.0 * d[2];
  s.polynomial[2] = 32.0 * d[2];
}

void Geod_GeoToGaussKruger(const GeodGeoPoint& geo, GeodXY* out, double centralMeridian, double falseEasting,
                           const GeodKrugerCoefficients& s) {
  if (!out) return;
  const double phi = geo.lat;
  const double dLon = Geod_WrappedLongitude(geo.lon - centralMeridian);
  // The projection is symmetrical about the central meridian, so the series run on the absolute
  // difference and the sign returns in the last line.
  const double L = std::fabs(dLon);

  const double chi = phi - s.conformal[0] * std::sin(2.0 * phi) + s.conformal[1] * std::sin(4.0 * phi) -
                     s.conformal[2] * std::sin(6.0 * phi);
  // atan answers between −π/2 and π/2, which fits points less than 90° from the central meridian,
  // where cos L is positive.
  const double xiP = std::atan(std::tan(chi) / std::cos(L));
  const double h = std::cos(chi) * std::sin(L);  // tanh η'
  // This is the inverse hyperbolic tangent of h; it needs h below 1.
  const double etaP = 0.5 * std::log((1.0 + h) / (1.0 - h));

  const double t = std::tan(xiP);
  // With t = tan ξ', sin 2ξ' is 2t/(1 + t²) and cos 2ξ' is (1 − t²)/(1 + t²). The next line does
  // the same for the hyperbolic functions from h = tanh η'.
  const Multiples c = circularMultiples(2.0 * t / (1.0 + t * t), (1.0 - t * t) / (1.0 + t * t));
  const Multiples y = hyperbolicMultiples(2.0 * h / (1.0 - h * h), (1.0 + h * h) / (1.0 - h * h));
  const double* a = s.forward;
  const double x = s.rectifyingRadius * (xiP + a[0] * c.s2 * y.c2 + a[1] * c.s4 * y.c4 + a[2] * c.s6 * y.c6);
  const double e = s.rectifyingRadius * (etaP + a[0] * c.c2 * y.s2 + a[1] * c.c4 * y.s4 + a[2] * c.c6 * y.s6);

  out->x = x;
  // On the meridian itself h and e are 0, so it makes no difference which branch a dLon of 0
  // takes.
  out->y = dLon > 0.0 ? falseEasting + e : falseEasting - e;
}

void Geod_GaussKrugerToGeo(const GeodXY& in, GeodGeoPoint* geo, double centralMeridian, double falseEasting,
                           const GeodKrugerCoefficients& s) {
  if (!geo) return;
  const double xi = in.x / s.rectifyingRadius;
  const double eta = (in.y - falseEasting) / s.rectifyingRadius;

  const double sh2 = std::sinh(2.0 * eta);
  const Multiples c = circularMultiples(std::sin(2.0 * xi), std::cos(2.0 * xi));
  // cosh follows from cosh² = sinh² + 1, and the positive root is right because cosh is never
  // negative.
  const Multiples y = hyperbolicMultiples(sh2, std::sqrt(sh2 * sh2 + 1.0));
  const double* b = s.inverse;
  const double xiP = xi - b[0] * c.s2 * y.c2 - b[1] * c.s4 * y.c4 - b[2] * c.s6 * y.c6;
  const double etaP = eta - b[0] * c.c2 * y.s2 - b[1] * c.c4 * y.s4 - b[2] * c.c6 * y.s6;

  const double lon = Geod_WrappedLongitude(centralMeridian + std::atan(std::sinh(etaP) / std::cos(xiP)));
  // Back from the transverse position to the sphere. The positive root for cosChi below keeps the
  // conformal latitude between −90° and 90°.
  const double sinChi = std::sin(xiP) / std::cosh(etaP);
  const double cosChi = std::sqrt(1.0 - sinChi * sinChi);
  const double chi = std::atan(sinChi / cosChi);
  const double s2 = sinChi * sinChi;
  const double* k = s.polynomial;
  // Adds the step from conformal to geodetic latitude, using the polynomial form so that no
  // further sines of multiples are needed.
  geo->lat = chi + sinChi * cosChi * (k[0] + k[1] * s2 + k[2] * s2 * s2);
  geo->lon = lon;
}

int Geod_ZoneOfLongitude(double lonRad) {
  // The reduction to a full turn makes western longitudes count on from 180°: −1° becomes 359°,
  // and 359 / 6 + 1 is zone 60 in whole numbers.
  const double degrees = Geod_NormalizeAngle2Pi(lonRad) / kDeg;
  return static_cast<int>(degrees) / 6 + 1;
}

double Geod_UtmCentralMeridian(int zone) { return Geod_WrappedLongitude((6.0 * zone - 3.0) * kDeg); }

double Geod_ZoneCentralMeridian(int zone, int widthDeg) {
  return Geod_WrappedLongitude((static_cast<double>(zone) * widthDeg - widthDeg / 2) * kDeg);
}
