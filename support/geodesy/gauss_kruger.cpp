// Gauss-Krüger and UTM records: initialisers and stage functions.

#include <cmath>

#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

namespace {

constexpr int kSeriesIndexGiven = 25;  // any index past the table: use a and 1/f

// The order of the values is the record layout: eighteen doubles, 8 bytes apart, starting at
// kTmSeries. conformal[0] has index 3 and so lies 24 bytes in. seriesOf reads the same positions
// back, so a change of order has to be made in both functions.
void storeSeries(GeodProjection* r, const GeodKrugerCoefficients& s) {
  const double values[18] = {s.rectifyingRadius, s.polarRadius,   s.secondEccentricity2, s.conformal[0],
                             s.conformal[1],     s.conformal[2],  s.forward[0],          s.forward[1],
                             s.forward[2],       s.latitude[0],   s.latitude[1],         s.latitude[2],
                             s.inverse[0],       s.inverse[1],    s.inverse[2],          s.polynomial[0],
                             s.polynomial[1],    s.polynomial[2]};
  for (int i = 0; i < 18; ++i) r->params.setF64(geod_slot::kTmSeries + 8 * i, values[i]);
}

// Rebuilds the coefficients from the slots that storeSeries filled. transverse and untransverse
// call it on each use, so the record alone is enough to convert a point.
GeodKrugerCoefficients seriesOf(const GeodProjection& r) {
  double v[18];
  for (int i = 0; i < 18; ++i) v[i] = r.params.f64(geod_slot::kTmSeries + 8 * i);
  GeodKrugerCoefficients s;
  s.rectifyingRadius = v[0];
  s.polarRadius = v[1];
  s.secondEccentricity2 = v[2];
  // The groups of three follow each other from index 3, so i = 1 takes v[4], v[7], v[10], v[13]
  // and v[16].
  for (int i = 0; i < 3; ++i) {
    s.conformal[i] = v[3 + i];
    s.forward[i] = v[6 + i];
    s.latitude[i] = v[9 + i];
    s.inverse[i] = v[12 + i];
    s.polynomial[i] = v[15 + i];
  }
  return s;
}

// Northing (without false northing) and easting of a point on the record.
GeodXY transverse(const GeodGeoPoint& geo, const GeodProjection& r) {
  // Geod_RemoveOffset changes the point in place, so it works on a copy and the caller's point
  // stays as it was.
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  GeodXY out;
  // The false easting goes in here and is already part of out.y. The false northing is left to the
  // stage functions, because UTM has to add it after its scaling.
  Geod_GeoToGaussKruger(p, &out, r.params.f64(geod_slot::kTmCentralMeridian),
                        r.params.f64(geod_slot::kTmFalseEasting), seriesOf(r));
  return out;
}

// The reverse of transverse: the offset taken off before projecting is put back after the inverse.
// The input must be at scale 1 with the false northing already removed, but with the false easting
// still in it.
GeodGeoPoint untransverse(const GeodXY& in, const GeodProjection& r) {
  GeodGeoPoint geo;
  Geod_GaussKrugerToGeo(in, &geo, r.params.f64(geod_slot::kTmCentralMeridian),
                        r.params.f64(geod_slot::kTmFalseEasting), seriesOf(r));
  Geod_AddOffset(&geo, r);
  return geo;
}

double falseNorthingOf(const GeodProjection& r) { return r.params.f64(geod_slot::kTmFalseNorthing); }

// The hemisphere variants: a southern record gets the southern false
// northing, in its slot and in the origin.
void setHemisphere(GeodProjection* out, int northFlag) {
  // Just the value 0 means south; any other flag gives a false northing of 0.
  const double falseNorthing = northFlag == 0 ? kGeodSouthFalseNorthing : 0.0;
  out->params.setF64(geod_slot::kTmFalseNorthing, falseNorthing);
  // The origin is held in thousandths of a metre, so a southern record has 10000000 × 1000 = 1e10
  // added. The addition is relative, so this must run once per initialised record.
  out->originA += falseNorthing * 1000.0;
}

}  // namespace

int Geod_InitGaussKruger(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                         const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                         double inverseFlattening, GeodProjection* out) {
  // startRecord gets a and inverseFlattening by address, so the series below must be computed
  // after it, from the values it leaves there.
  const int started = geod_detail::startRecord(out, centreLat, centreLon, datum, &a, &inverseFlattening);
  if (started != 0) return started;
  GeodProjection& r = *out;

  GeodKrugerCoefficients series;
  Geod_GaussKrugerSeries(kSeriesIndexGiven, &series, a, inverseFlattening);
  storeSeries(&r, series);

  geod_detail::setRecordHeader(r, kGeodCodeSg, datum, scale, unitsPerMm, centreLat, centreLon);

  // Without a given meridian the 6° zone of the centre decides: a centre at 10° E lies in zone 2,
  // whose meridian is 6 · 2 − 3 = 9°.
  const double meridian =
      centralMeridian ? *centralMeridian : Geod_UtmCentralMeridian(Geod_ZoneOfLongitude(centreLon));
  r.params.setF64(geod_slot::kTmCentralMeridian, meridian);
  r.initParam = meridian;
  r.params.setU32(geod_slot::kTmZoneWidth,
                  static_cast<std::uint32_t>(zoneWidth ? *zoneWidth : kGeodDefaultZoneWidth));
  r.params.setF64(geod_slot::kTmFalseEasting, falseEasting ? *falseEasting : kGeodDefaultFalseEasting);
  r.params.setF64(geod_slot::kTmFalseNorthing, 0.0);

  // transverse reads the series, the central meridian and the false easting back from the record,
  // so those slots must be filled before this call. The false northing is not part of its result.
  const GeodXY centre = transverse({centreLat, centreLon}, r);
  r.originA = centre.x * 1000.0;
  r.originB = centre.y * 1000.0;
  return 0;
}

int Geod_InitGaussKrugerHemisphere(double centreLat, double centreLon, const double* centralMeridian,
                                   const int* zoneWidth, const double* falseEasting, double scale,
                                   double unitsPerMm, const char* datum, double a, double inverseFlattening,
                                   int northFlag, GeodProjection* out) {
  // The plain initialiser stores a false northing of 0 and an origin without one, so the
  // hemisphere can be applied only after it has succeeded.
  const int result = Geod_InitGaussKruger(centreLat, centreLon, centralMeridian, zoneWidth, falseEasting, scale,
                                          unitsPerMm, datum, a, inverseFlattening, out);
  if (result != 0) return result;
  setHemisphere(out, northFlag);
  return 0;
}

int Geod_InitUTM(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                 const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                 double inverseFlattening, GeodProjection* out) {
  // Tested here because both the clearing below and the changes after the initialiser write
  // through out.
  if (!out) return 1;
  // A missing false easting leaves a cleared record behind, so no values from an earlier use
  // remain in it.
  if (!falseEasting) {
    *out = GeodProjection{};
    return 1;
  }
  // The series run at scale 1, so the false easting is held at that scale too.
  const double unscaledEasting = *falseEasting / kGeodUtmScale;
  const int result = Geod_InitGaussKruger(centreLat, centreLon, centralMeridian, zoneWidth, &unscaledEasting,
                                          scale, unitsPerMm, datum, a, inverseFlattening, out);
  if (result != 0) return result;
  // Geod_InitGaussKruger has marked the record Sg. Without the new code the UTM stage functions
  // would refuse it and the Gauss-Krüger ones would accept it.
  out->code = out->initCode = kGeodCodeMU;
  // The origin was computed at scale 1, with the enlarged false easting in it. Scaling both parts
  // makes it agree with what Geod_UtmForward gives for the centre.
  out->originA *= kGeodUtmScale;
  out->originB *= kGeodUtmScale;
  return 0;
}

int Geod_InitUTMHemisphere(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                           const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                           double inverseFlattening, int northFlag, GeodProjection* out) {
  const int result = Geod_InitUTM(centreLat, centreLon, centralMeridian, zoneWidth, falseEasting, scale,
                                  unitsPerMm, datum, a, inverseFlattening, out);
  if (result != 0) return result;
  // Applied after Geod_InitUTM has scaled the origin; before it, the 10000000 m would shrink to
  // 9996000 m and no longer match Geod_UtmForward.
  setHemisphere(out, northFlag);
  return 0;
}

int Geod_GaussKrugerForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeSg) return 1;
  GeodXY p = transverse(geo, r);
  // transverse has already included the false easting, so only the northing still needs its
  // offset.
  p.x += falseNorthingOf(r);
  *out = p;
  return 0;
}

int Geod_GaussKrugerInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeSg) return 1;
  *geo = untransverse({in.x - falseNorthingOf(r), in.y}, r);
  return 0;
}

int Geod_UtmForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeMU) return 1;
  const GeodXY p = transverse(geo, r);
  // The scale comes first and the false northing after it, at full size. Geod_UtmInverse undoes
  // the two in the opposite order: a southern x of 9000400 gives −999600, then −1000000 at scale
  // 1.
  out->x = p.x * kGeodUtmScale + falseNorthingOf(r);
  out->y = p.y * kGeodUtmScale;
  return 0;
}

int Geod_UtmInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeMU) return 1;
  *geo = untransverse({(in.x - falseNorthingOf(r)) / kGeodUtmScale, in.y / kGeodUtmScale}, r);
  return 0;
}
