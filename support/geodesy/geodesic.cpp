/*
 * Solves the two geodesic problems on an ellipsoid: distance and azimuths between two points, and
 * the point reached from a start along an azimuth. Geod_GeodesicSeries answers the first by a
 * closed series without iterating. Geod_GeodesicInverse and Geod_GeodesicDirect follow Vincenty's
 * iterations and return 1 when these do not settle. Angles are radians; distances are nautical
 * miles at the interface and metres inside. The functions share helpers and tolerances but keep no
 * state between calls.
 */
#include "support/geodesy/geodesic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/rhumb.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
constexpr double kSeriesSamePoint = 1e-15;
// As an angle this is about 0.31 m on the ground (4.8e-8 × 6378245 m). It is also compared with
// the cosine of an azimuth, to detect an east-west course.
constexpr double kSeriesNear = 4.8e-8;
constexpr double kSeriesDefaultA = 6378245.0;
constexpr double kSeriesDefaultE2 = 0.00669342162296594;
// Flattening term of the azimuth correction, fitted with the distance series.
constexpr double kSeriesAzimuthTerm = 0.00334671080001;
constexpr double kInverseSamePoint = 1e-12;
constexpr double kInverseLambdaTolerance = 1e-7;
constexpr double kDirectSigmaTolerance = 1e-6;

// Each result is optional: a null pointer just skips that value.
void setOutputs(double* az1, double* az2, double* distance, double a1, double a2, double d) {
  if (az1) *az1 = a1;
  if (az2) *az2 = a2;
  if (distance) *distance = d;
}

// The azimuth from |atan(tan-like value)| put into the quadrant of (sin, cos).
double quadrant(double l, double sinA, double cosA) {
  // l must lie between 0 and π/2. With l = 0.3, a negative sine and a positive cosine, the course
  // is north-west and the result is 2π − 0.3, about 5.98.
  if (sinA >= 0.0) return cosA >= 0.0 ? l : kPi - l;
  return cosA >= 0.0 ? 2.0 * kPi - l : kPi + l;
}

// Vincenty's A and B for u².
void vincentyAB(double u2, double* a, double* b) {
  *a = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
  *b = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
}

// The difference between the arc on the auxiliary sphere and the distance divided by b·A. The
// inverse problem subtracts it from σ; the direct problem adds it to its first estimate.
double vincentyDeltaSigma(double b, double sinSigma, double cosSigma, double cos2SigmaM) {
  const double c2 = cos2SigmaM * cos2SigmaM;
  return b * sinSigma *
         (cos2SigmaM + b / 4.0 *
                           (cosSigma * (-1.0 + 2.0 * c2) -
                            b / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) * (-3.0 + 4.0 * c2)));
}

// Scales the correction between the longitude difference on the ellipsoid and λ on the auxiliary
// sphere. It is 0 for a course along the equator, where cos²α is 0.
double vincentyC(double f, double cos2Alpha) { return f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha)); }

// The reduced latitudes of the two ends of an inverse problem.
struct ReducedEnds {
  // These depend only on the two latitudes, so they are computed once and stay fixed while λ is
  // iterated.
  double sinU1, cosU1, sinU2, cosU2;
};

// σ and its companions for a longitude difference λ on the auxiliary sphere.
struct SigmaTerms {
  double sinSigma = 0.0, cosSigma = 0.0, sigma = 0.0, sinAlpha = 0.0, cos2Alpha = 0.0, cos2SigmaM = 0.0;
};

// false for antipodal points on the equator, where no azimuth can be found.
bool sigmaTerms(double lambda, const ReducedEnds& u, SigmaTerms* out) {
  const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
  const double t = u.cosU1 * u.sinU2 - u.sinU1 * u.cosU2 * cosLambda;
  // hypot of the two components keeps σ accurate for short arcs, where the cosine alone is nearly
  // 1 and says little.
  out->sinSigma = std::hypot(u.cosU2 * sinLambda, t);
  if (out->sinSigma == 0.0) return false;
  out->cosSigma = u.sinU1 * u.sinU2 + u.cosU1 * u.cosU2 * cosLambda;
  out->sigma = std::atan2(out->sinSigma, out->cosSigma);
  out->sinAlpha = u.cosU1 * u.cosU2 * sinLambda / out->sinSigma;
  out->cos2Alpha = 1.0 - out->sinAlpha * out->sinAlpha;
  // Along the equator cos²α is 0 and the quotient has no value. The 0 put in its place does no
  // harm, because Vincenty's B and C are 0 there too and the terms with it vanish.
  out->cos2SigmaM = out->cos2Alpha != 0.0 ? out->cosSigma - 2.0 * u.sinU1 * u.sinU2 / out->cos2Alpha : 0.0;
  return true;
}

}  // namespace

void Geod_GeodesicSeries(const GeodEllipsoid* ellipsoid, const GeodGeoPoint& p1, const GeodGeoPoint& p2,
                         double* az1, double* az2, double* distanceNm) {
  const double a = ellipsoid ? ellipsoid->a : kSeriesDefaultA;
  const double e2 = ellipsoid ? ellipsoid->e2 : kSeriesDefaultE2;
  const double phi1 = p1.lat, phi2 = p2.lat;
  const double dLon = Geod_AngleDifference(Geod_WrappedLongitude(p2.lon), Geod_WrappedLongitude(p1.lon));

  if (std::fabs(phi2 - phi1) < kSeriesSamePoint && std::fabs(dLon) < kSeriesSamePoint) {
    setOutputs(az1, az2, distanceNm, 0.0, 0.0, 0.0);
    return;
  }
  // Two kinds of opposite points: opposite latitudes half a turn apart in longitude, or one pole
  // to the other, where the longitudes do not matter. No single azimuth follows from the formulas
  // below, so a route along a meridian is chosen.
  if ((std::fabs(phi1 + phi2) < kSeriesNear && std::fabs(kPi - std::fabs(dLon)) < kSeriesNear) ||
      std::fabs(kPi - std::fabs(phi1 - phi2)) < kSeriesNear) {
    // From the equator or the south the route starts northward, from the north it starts
    // southward.
    const double start = (std::fabs(phi1) < kSeriesNear || phi1 < 0.0) ? 0.0 : kPi;
    const double n = e2 / (2.0 - e2);
    const double n2 = n * n;
    // Half the perimeter of the meridian ellipse. The root is the quadratic mean of the two axes
    // divided by a, and n is (a² − b²)/(a² + b²). With e2 = 0 the result is π·a, half a great
    // circle.
    const double metres =
        kPi * a * std::sqrt((2.0 - e2) / 2.0) * (1.0 - n2 / 16.0 - 15.0 * n2 * n2 / 1024.0);
    // Reduced without the wrap switch so the azimuth stays in [0, 2π).
    setOutputs(az1, az2, distanceNm, start, Geod_NormalizeAngle2Pi(start + kPi), metres / kGeodNauticalMile);
    return;
  }

  const double s1 = std::sin(phi1), c1 = std::cos(phi1);
  const double s2 = std::sin(phi2), c2 = std::cos(phi2);
  // Rounding can push the cosine just past 1, for which acos would return NaN.
  const double cosSigma = std::clamp(c2 * c1 * std::cos(dLon) + s2 * s1, -1.0, 1.0);
  const double sigma = std::acos(cosSigma);
  const double sinSigma = std::sin(sigma);
  // Points too close for the cosine to differ from 1 end here and count as the same point; the
  // divisions by sinSigma below depend on this.
  if (sinSigma == 0.0) {
    setOutputs(az1, az2, distanceNm, 0.0, 0.0, 0.0);
    return;
  }
  const double sinA = c2 * std::sin(dLon) / sinSigma;
  const double cosA = (s2 - cosSigma * s1) / (sinSigma * c1);
  // A and B are the spherical azimuths at the two ends. B points from the second point back to the
  // first, hence the minus sign.
  const double sinB = -c1 * std::sin(dLon) / sinSigma;
  const double cosB = (s1 - cosSigma * s2) / (sinSigma * c2);
  // Close to the square of the cosine of the greatest latitude the great circle reaches: 0 along a
  // meridian, 1 along the equator. On a meridian the main term of the distance is thus
  // 6367558.4970123 · sigma.
  const double k = c1 * c1 * sinA * sinA;
  const double u = c1 * c1 * sinA * cosA;
  const double v = c2 * c2 * sinB * cosB;
  const double t1 = c1 * s1 * cosA;
  const double t2 = c2 * s2 * cosB;
  const double q = sigma / sinSigma;
  const double metres =
      (((0.69484626528763 * k - 68.40445223865) * k + 10754.2095936694) * k + 6367558.4970123) * sigma +
      ((0.13075064131756 * k - 40.147284103099) * k + 32005.649261237) * (t1 + t2) +
      (134.6212366336 - 1.0310622001042 * k) * (s1 * s1 * t1 + s2 * s2 * t2) + 35.71968127039 * sigma * q * u * v;

  double start, end;
  // On a meridian the azimuths are exactly north and south, so they are set directly, by which
  // point lies further north.
  if (std::fabs(dLon) < kSeriesNear) {
    start = phi2 > phi1 ? 0.0 : kPi;
    end = phi2 > phi1 ? kPi : 0.0;
  } else if (std::fabs(cosA) < kSeriesNear) {
    start = dLon >= 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    end = dLon >= 0.0 ? 3.0 * kPi / 2.0 : kPi / 2.0;
  } else {
    // fabs drops the sign of the corrected angle, and quadrant restores the direction from the
    // signs of the spherical sine and cosine.
    start = quadrant(std::fabs(std::atan(sinA / cosA + kSeriesAzimuthTerm * (u + q * v))), sinA, cosA);
    end = quadrant(std::fabs(std::atan(sinB / cosB + kSeriesAzimuthTerm * (q * u + v))), sinB, cosB);
  }
  setOutputs(az1, az2, distanceNm, start, end, metres / kGeodNauticalMile);
}

int Geod_GeodesicInverse(const GeodEllipsoid& e, const GeodGeoPoint& p1, const GeodGeoPoint& p2, double* az1,
                         double* az2, double* distanceNm) {
  if (std::hypot(p1.lat - p2.lat, p1.lon - p2.lon) < kInverseSamePoint) {
    setOutputs(az1, az2, distanceNm, 0.0, 0.0, 0.0);
    return 0;
  }
  const double f = e.f;
  // Reduced latitudes: the parallels of the ellipsoid carried over to the auxiliary sphere on
  // which Vincenty's method works.
  const double u1 = std::atan((1.0 - f) * std::tan(p1.lat));
  const double u2 = std::atan((1.0 - f) * std::tan(p2.lat));
  const double sinU1 = std::sin(u1), cosU1 = std::cos(u1);
  const double sinU2 = std::sin(u2), cosU2 = std::cos(u2);
  const ReducedEnds ends{sinU1, cosU1, sinU2, cosU2};
  // Not reduced to half a turn. From 179° to −179° it is −358°, which works like 2° because λ is
  // used only through its sine and cosine and through differences between passes.
  const double l = p2.lon - p1.lon;

  double lambda = l, change = 0.0;
  SigmaTerms s;
  for (int iteration = 0;; ++iteration) {
    // At least three passes run before the change may end the loop. This test stands before the
    // limit, so a change that gets small enough on the last permitted pass still counts as
    // success.
    if (iteration >= 3 && change < kInverseLambdaTolerance) break;
    // The outputs have not been written at this point, so on a result of 1 the caller's values are
    // unchanged.
    if (iteration == kGeodVincentyMaxIterations) return 1;
    if (!sigmaTerms(lambda, ends, &s)) return 1;
    const double c = vincentyC(f, s.cos2Alpha);
    const double m = s.cos2SigmaM;
    // The next λ is the true longitude difference plus the correction from the σ terms of the
    // current λ; the loop looks for the value that reproduces itself.
    const double next =
        l + (1.0 - c) * f * s.sinAlpha * (s.sigma + c * s.sinSigma * (m + c * s.cosSigma * (-1.0 + 2.0 * m * m)));
    change = std::fabs(next - lambda);
    lambda = next;
  }

  // Bring σ and its companions up to the last λ: the loop computed them from
  // the λ before, which with a stop at 1e-7 would cost up to half a metre.
  if (!sigmaTerms(lambda, ends, &s)) return 1;
  // Vincenty's u²: it grows with the flattening and with how far the course leaves the equator,
  // and is 0 along the equator, where A becomes 1 and B becomes 0.
  const double u2Sq = s.cos2Alpha * (e.a * e.a - e.b * e.b) / (e.b * e.b);
  double bigA, bigB;
  vincentyAB(u2Sq, &bigA, &bigB);
  const double deltaSigma = vincentyDeltaSigma(bigB, s.sinSigma, s.cosSigma, s.cos2SigmaM);
  const double metres = e.b * bigA * (s.sigma - deltaSigma);

  const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
  const double start =
      Geod_NormalizeAngle2Pi(std::atan2(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
  double end = Geod_NormalizeAngle2Pi(std::atan2(cosU1 * sinLambda, -sinU1 * cosU2 + cosU1 * sinU2 * cosLambda));
  // Turn the forward azimuth at the end into the one pointing back. The
  // difference is reduced without the wrap switch, so the answer does not
  // depend on whether the workbench has longitude wrapping on.
  double difference = std::fabs(end - start);
  Geod_NormalizeAnglePi(&difference);
  // Due east along the equator both azimuths are π/2, the difference is 0 and the end becomes
  // 3π/2, due west.
  if (difference < kPi / 2.0) end = Geod_NormalizeAngle2Pi(end + kPi);
  setOutputs(az1, az2, distanceNm, start, end, metres / kGeodNauticalMile);
  return 0;
}

int Geod_GeodesicDirect(const GeodEllipsoid& e, const GeodGeoPoint& p1, GeodGeoPoint* p2, double alpha1,
                        double* az2, double distanceNm) {
  if (!p2) return 1;
  const double f = e.f;
  const double s = distanceNm * kGeodNauticalMile;
  const double tanU1 = (1.0 - f) * std::tan(p1.lat);
  // Cosine and sine of the reduced latitude come from its tangent; the positive root is right
  // because the latitude lies between −90° and 90°.
  const double cosU1 = 1.0 / std::sqrt(1.0 + tanU1 * tanU1);
  const double sinU1 = tanU1 * cosU1;
  const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
  // The arc on the auxiliary sphere from the point where the geodesic crosses the equator to the
  // start.
  const double sigma1 = std::atan2(tanU1, cosAlpha1);
  // The sine of the azimuth at the equator crossing. It is the same all along the geodesic, so it
  // also serves at the far end.
  const double sinAlpha = cosU1 * sinAlpha1;
  const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
  const double u2Sq = cos2Alpha * (e.a * e.a - e.b * e.b) / (e.b * e.b);
  double bigA, bigB;
  vincentyAB(u2Sq, &bigA, &bigB);

  // The distance as an arc without Δσ. The loop always adds the new correction to this value, not
  // to the previous σ, so corrections do not pile up.
  const double sigma0 = s / (e.b * bigA);
  double sigma = sigma0, previousDelta = 0.0;
  for (int iteration = 1;; ++iteration) {
    const double cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    const double delta = vincentyDeltaSigma(bigB, std::sin(sigma), std::cos(sigma), cos2SigmaM);
    sigma = sigma0 + delta;
    // Compares successive corrections. For a distance of 0 the first correction is 0 like
    // previousDelta, so the loop ends on its first pass.
    if (std::fabs(delta - previousDelta) <= kDirectSigmaTolerance) break;
    // Checked after the convergence test, so at most kGeodVincentyMaxIterations − 1 passes run. p2
    // and az2 are still untouched when this returns.
    if (iteration + 1 >= kGeodVincentyMaxIterations) return 1;
    previousDelta = delta;
  }

  // σ has changed since the loop last used it, so its sine, cosine and cos2SigmaM are formed again
  // from the final value.
  const double sinSigma = std::sin(sigma), cosSigma = std::cos(sigma);
  const double cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
  const double x = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
  const double lat = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                (1.0 - f) * std::sqrt(sinAlpha * sinAlpha + x * x));
  const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
  const double c = vincentyC(f, cos2Alpha);
  // The same correction as in Geod_GeodesicInverse with the opposite sign, since here λ is known
  // and the longitude difference on the ellipsoid is wanted.
  const double l =
      lambda - (1.0 - c) * f * sinAlpha *
                   (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
  p2->lat = lat;
  // The sum is not reduced: a start at 179° and a step of 2° east give 181°.
  p2->lon = p1.lon + l;
  // The direction of travel at the end point, carried on from the start, without the turn by π
  // that Geod_GeodesicInverse can apply.
  if (az2) *az2 = Geod_NormalizeAngle2Pi(std::atan2(sinAlpha, -x));
  return 0;
}
